/*
 * Works out how strongly each partial of a string drives a magnetic pickup: the mode shape at the
 * coils, times an aperture window, times the partial's frequency ratio. The pickup's geometry is
 * resolved once into a PickupTurns, its angles are turned into harmonic sines, and the sines
 * become couplings. The single-partial function calls std::sin itself, while the batch function
 * takes its sines from harmonicSinesSideBySide; both end in couplingFromShapes. Code that uses the
 * two halves separately must supply the sines of the very angles pickupTurns returned.
 */
#include "engine/PickupCoupling.h"

#include "engine/AngleTrig.h"
#include "engine/MathConstants.h"
#include "engine/PickupElectrics.h"
#include "engine/SetUpClones.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double couplingScale = 0.73;
// Side lobes of the coil's magnetic window (a Hann-like taper of the aperture).
constexpr double windowSideLobe = 23.0 / 54.0;
// Sizes the stack buffers of pickupModeCouplings and caps every batch; couplings past this index
// are left unwritten.
constexpr int32_t maxPartials = 128;

// sin(y) / y from a given sin(y).
double sinc(double y, double sine) { return std::abs(y) < 1e-9 ? 1.0 : sine / y; }

// The window at theta from sin(theta); sin(theta +- pi) is -sin(theta), so one sine serves all
// three lobes.
double apertureWindow(double theta, double sineOfTheta)
{
    // At theta = 0 both side lobes vanish and the window is 1. At theta = pi the main lobe
    // vanishes and the theta - pi lobe meets sinc's zero guard, leaving 23/54, about 0.43.
    return sinc(theta, sineOfTheta)
           + windowSideLobe * (sinc(theta + pi, -sineOfTheta) + sinc(theta - pi, -sineOfTheta));
}

// Whether a coil at xMetres from the bridge lies on the vibrating part; outside it picks up nothing.
bool coilOnString(double xMetres, double lengthMetres) { return xMetres > 0.0 && xMetres < lengthMetres; }

// Coil shift of split and slanted single coils for a string (other types: 0).
double coilOffsetMetres(int32_t type, int32_t string, int32_t count)
{
    // Needs count >= 1, which pickupGeometry ensures by clamping the string count to 1..8.
    const int32_t i = std::clamp(string, 0, count - 1);
    // An odd string count gives the extra string to the bridge side: of 5 strings, 0 to 2 shift
    // towards the bridge and 3 and 4 away from it.
    if (type == pickupTypeSplit)
        return i < (count + 1) / 2 ? -splitCoilOffsetMetres : splitCoilOffsetMetres;
    // With 4 strings the shifts are 6, 4, 2 and 0 mm. A lone string takes the middle, 3 mm, which
    // also avoids dividing by zero.
    if (type == pickupTypeSlanted)
        return count > 1 ? (1.0 - static_cast<double>(i) / (count - 1)) * slantOffsetMetres : 0.5 * slantOffsetMetres;
    return 0.0;
}

// Where a pickup's coils sit on the string, and how its aperture narrows with the partial number.
PickupTurns pickupGeometry(const EngineSettings& settings, int32_t string, int32_t type, double lengthMetres,
                           double position)
{
    PickupTurns g;
    const int32_t t = std::clamp(type, 0, pickupTypeOff);
    if (t == pickupTypeOff)
        return g;
    g.off = false;
    // Measured along the full scale length, not lengthMetres, so the pickup stays put when the
    // vibrating length changes.
    const double x = position * settings.scaleLength * metresPerInch;
    // Half the phase the first mode covers across the aperture: 7.5 mm on a 0.75 m string gives
    // about 0.0157, so partial 100 reaches pi / 2.
    g.windowStep = couplingApertureMetres[t] * pi / (2.0 * lengthMetres);
    if (t == pickupTypeHumbucker || t == pickupTypeHumbuckerMM)
    {
        const double d = t == pickupTypeHumbucker ? humbuckerCoilOffsetMetres : humbuckerMMCoilOffsetMetres;
        g.coils = 2;
        g.coilMetres[0] = x - d;
        g.coilMetres[1] = x + d;
        // Averages the two coils, so a humbucker with one coil off the string keeps only that
        // half.
        g.scale = 0.5;
        return g;
    }
    const int32_t count = std::clamp(settings.stringCount, 1, 8);
    g.coils = 1;
    g.coilMetres[0] = x + coilOffsetMetres(t, string, count);
    g.scale = 1.0;
    return g;
}

// The coil count is a template argument, so a loop over partials has no inner loop and vectorises.
template <int32_t Coils>
double couplingFromShapes(const PickupTurns& g, double theta, double sineOfTheta, const double* coilSines,
                          double modeFrequencyHz, double fundamentalHz)
{
    const double window = apertureWindow(theta, sineOfTheta);
    // For exact harmonics this is couplingScale times n, so partial 3 gets 2.19. fundamentalHz
    // must not be zero.
    const double harmonicGain = couplingScale * modeFrequencyHz / fundamentalHz;
    double shape = 0.0;
    for (int32_t c = 0; c < Coils; ++c)
        shape += coilSines[c] * window;
    return shape * g.scale * harmonicGain;
}

template <int32_t Coils>
void couplingsFromShapes(const PickupTurns& g, int32_t count, const double* windowSines,
                         const double* const (&coilSines)[2], const double* modeFrequencyHz, double fundamentalHz,
                         double* couplings)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Both arrays are read even when Coils is 1, so the second must hold valid values too.
        const double sines[2] = { coilSines[0][i], coilSines[1][i] };
        couplings[i] = couplingFromShapes<Coils>(g, g.windowStep * (i + 1), windowSines[i], sines, modeFrequencyHz[i],
                                                 fundamentalHz);
    }
}
} // namespace

double pickupModeCoupling(const EngineSettings& settings, int32_t string, int32_t type, int32_t n,
                          double modeFrequencyHz, double lengthMetres, double fundamentalHz, double position)
{
    const PickupTurns g = pickupGeometry(settings, string, type, lengthMetres, position);
    if (g.off)
        return 0.0;
    const double L = lengthMetres;
    const double theta = g.windowStep * n;
    double coilSines[2] = { 0.0, 0.0 };
    for (int32_t c = 0; c < g.coils; ++c)
        coilSines[c] = coilOnString(g.coilMetres[c], L) ? std::sin(n * pi * g.coilMetres[c] / L) : 0.0;
    const double sineOfTheta = std::sin(theta);
    return g.coils == 2 ? couplingFromShapes<2>(g, theta, sineOfTheta, coilSines, modeFrequencyHz, fundamentalHz)
                        : couplingFromShapes<1>(g, theta, sineOfTheta, coilSines, modeFrequencyHz, fundamentalHz);
}

PickupTurns pickupTurns(const EngineSettings& settings, int32_t string, int32_t type, double lengthMetres,
                        double position)
{
    PickupTurns g = pickupGeometry(settings, string, type, lengthMetres, position);
    if (g.off)
        return g;
    // The order, window first and then the coils, must match the output buffers
    // pickupModeCouplings hands to harmonicSinesSideBySide.
    g.angles[0] = g.windowStep;
    for (int32_t c = 0; c < g.coils; ++c)
    {
        g.coilHeard[c] = coilOnString(g.coilMetres[c], lengthMetres);
        if (g.coilHeard[c])
            g.angles[1 + c] = pi * g.coilMetres[c] / lengthMetres;
    }
    return g;
}

TVG_SET_UP_CLONES void pickupCouplingsFromSines(const PickupTurns& turns, int32_t count, const double* windowSines,
                                                double* const (&coilSines)[2], const double* modeFrequencyHz,
                                                double fundamentalHz, double* couplings)
{
    const int32_t n = std::clamp(count, 0, maxPartials);
    if (turns.off)
    {
        std::fill(couplings, couplings + n, 0.0);
        return;
    }
    // An unheard coil's angle stays 0. Zeroing its sines here means the result doesn't depend on
    // what the caller computed for it.
    for (int32_t c = 0; c < 2; ++c)
        if (!turns.coilHeard[c])
            std::fill(coilSines[c], coilSines[c] + n, 0.0);
    if (turns.coils == 2)
        couplingsFromShapes<2>(turns, n, windowSines, coilSines, modeFrequencyHz, fundamentalHz, couplings);
    else
        couplingsFromShapes<1>(turns, n, windowSines, coilSines, modeFrequencyHz, fundamentalHz, couplings);
}

void pickupModeCouplings(const EngineSettings& settings, int32_t string, int32_t type, int32_t count,
                         const double* modeFrequencyHz, double lengthMetres, double fundamentalHz, double position,
                         double* couplings)
{
    const PickupTurns turns = pickupTurns(settings, string, type, lengthMetres, position);
    const int32_t n = std::clamp(count, 0, maxPartials);
    double windowSines[maxPartials];
    double coilSines[2][maxPartials];
    // For an off pickup the buffers stay uninitialised; pickupCouplingsFromSines writes zeros and
    // returns before reading them.
    if (!turns.off)
        harmonicSinesSideBySide(turns.angles, n, { windowSines, coilSines[0], coilSines[1] });
    pickupCouplingsFromSines(turns, n, windowSines, { coilSines[0], coilSines[1] }, modeFrequencyHz, fundamentalHz,
                             couplings);
}

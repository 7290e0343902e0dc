#include "engine/PickupCoupling.h"

#include "engine/PickupTypes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double metresPerInch = 0.0254;
constexpr double couplingScale = 0.73;
// Side lobes of the coil's magnetic window (a Hann-like taper of the aperture).
constexpr double windowSideLobe = 23.0 / 54.0;

double sinc(double y) { return std::abs(y) < 1e-9 ? 1.0 : std::sin(y) / y; }

double apertureWindow(double theta)
{
    return sinc(theta) + windowSideLobe * (sinc(theta + pi) + sinc(theta - pi));
}

// One coil's pick-up of mode n at xMetres from the bridge; nothing outside the vibrating part.
double coilShape(int32_t n, double xMetres, double lengthMetres, double window)
{
    if (xMetres <= 0.0 || xMetres >= lengthMetres)
        return 0.0;
    return std::sin(n * pi * xMetres / lengthMetres) * window;
}

// Coil shift of split and slanted single coils for a string (other types: 0).
double coilOffsetMetres(int32_t type, int32_t string, int32_t count)
{
    const int32_t i = std::clamp(string, 0, count - 1);
    if (type == pickupTypeSplit)
        return i < (count + 1) / 2 ? -splitCoilOffsetMetres : splitCoilOffsetMetres;
    if (type == pickupTypeSlanted)
        return count > 1 ? (1.0 - static_cast<double>(i) / (count - 1)) * slantOffsetMetres : 0.5 * slantOffsetMetres;
    return 0.0;
}
} // namespace

double pickupModeCoupling(const EngineSettings& settings, int32_t string, int32_t type, int32_t n,
                          double modeFrequencyHz, double lengthMetres, double fundamentalHz, double position)
{
    const int32_t t = std::clamp(type, 0, pickupTypeOff);
    if (t == pickupTypeOff)
        return 0.0;

    const double x = position * settings.scaleLength * metresPerInch;
    const double L = lengthMetres;
    const double theta = couplingApertureMetres[t] * n * pi / (2.0 * L);
    const double window = apertureWindow(theta);
    const double harmonicGain = couplingScale * modeFrequencyHz / fundamentalHz;

    if (t == pickupTypeHumbucker || t == pickupTypeHumbuckerMM)
    {
        const double d = t == pickupTypeHumbucker ? humbuckerCoilOffsetMetres : humbuckerMMCoilOffsetMetres;
        return (coilShape(n, x - d, L, window) + coilShape(n, x + d, L, window)) * 0.5 * harmonicGain;
    }
    const int32_t count = std::clamp(settings.stringCount, 1, 8);
    return coilShape(n, x + coilOffsetMetres(t, string, count), L, window) * harmonicGain;
}

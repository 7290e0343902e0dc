#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

// How strongly partial n (1-based) of an ordinary voice drives one magnetic pickup of the given
// type at position (fraction of the scale length, from the bridge), on a string vibrating over
// lengthMetres. string and the settings' string count place split and slanted coils.
double pickupModeCoupling(const EngineSettings& settings, int32_t string, int32_t type, int32_t n,
                          double modeFrequencyHz, double lengthMetres, double fundamentalHz, double position);

// The same for partials 1..count at once, couplings[i] for partial i + 1 at modeFrequencyHz[i]
// (count at most 128): the sines of all partials come from one rotation each, so a whole voice
// costs a few library calls.
void pickupModeCouplings(const EngineSettings& settings, int32_t string, int32_t type, int32_t count,
                         const double* modeFrequencyHz, double lengthMetres, double fundamentalHz, double position,
                         double* couplings);

// pickupModeCouplings in two halves, so a voice start can turn the pickups' angles alongside its
// other chains of partials: the angles whose harmonic sines, sin(n a) for n = 1..count, a
// pickup's couplings are made of (its window's, then each coil's), and the couplings from those
// sines.
struct PickupTurns
{
    bool off = true;
    int32_t coils = 0;
    bool coilHeard[2] = { false, false }; // a coil absent or off the string turns a dummy angle
    double coilMetres[2] = { 0.0, 0.0 };
    double windowStep = 0.0; // the window's angle of partial n is n times this
    double scale = 0.0;      // the coil sum's factor; the partial's frequency ratio is applied per partial
    double angles[3] = { 0.0, 0.0, 0.0 };
};

PickupTurns pickupTurns(const EngineSettings& settings, int32_t string, int32_t type, double lengthMetres,
                        double position);

// coilSines of a coil that is not heard are overwritten with zeros.
void pickupCouplingsFromSines(const PickupTurns& turns, int32_t count, const double* windowSines,
                              double* const (&coilSines)[2], const double* modeFrequencyHz, double fundamentalHz,
                              double* couplings);

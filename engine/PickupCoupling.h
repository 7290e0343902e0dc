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

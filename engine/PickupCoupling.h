#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

// How strongly partial n (1-based) of an ordinary voice drives one magnetic pickup of the given
// type at position (fraction of the scale length, from the bridge), on a string vibrating over
// lengthMetres. string and the settings' string count place split and slanted coils.
double pickupModeCoupling(const EngineSettings& settings, int32_t string, int32_t type, int32_t n,
                          double modeFrequencyHz, double lengthMetres, double fundamentalHz, double position);

#pragma once

#include "engine/ParameterTable.h"

#include <cmath>
#include <cstdint>

// Parameter values reach the audio objects on a fixed grid, rounded in double precision with
// halves away from zero, so the same saved value always gives the same sound.
inline float roundToGrid(float value, double stepsPerUnit)
{
    return static_cast<float>(std::round(static_cast<double>(value) * stepsPerUnit) / stepsPerUnit);
}

// Choice and integer parameters truncate toward zero. A non-finite raw value would make the
// conversion undefined, so it takes the fallback instead.
inline int32_t truncateParameter(float value, int32_t fallback)
{
    if (!std::isfinite(value))
        return fallback;
    const double clamped = std::fmax(-2147483648.0, std::fmin(2147483647.0, static_cast<double>(value)));
    return static_cast<int32_t>(clamped);
}

inline bool switchIsOn(float value) { return value > 0.5f; }

// A host or device rate outside what the audio objects are built for is clamped; a
// non-finite one takes the caller's default.
inline double clampedSampleRate(double sampleRate, double fallback)
{
    return std::isfinite(sampleRate) ? std::fmin(384000.0, std::fmax(8000.0, sampleRate)) : fallback;
}

inline constexpr double defaultPrePickMs = TVG_PARAMETER_SPEC("prePickMs").defaultValue;
inline constexpr double maximumPrePickMs = TVG_PARAMETER_SPEC("prePickMs").maximum;

// Pre-pick look-ahead in samples: the lead rounds up; a non-finite lead takes the 20 ms default.
inline int32_t lookaheadSamples(float prePickMs, double sampleRate)
{
    const double ms = std::isfinite(prePickMs)
                          ? std::fmin(maximumPrePickMs, std::fmax(0.0, static_cast<double>(prePickMs)))
                          : defaultPrePickMs;
    return static_cast<int32_t>(std::ceil(ms * sampleRate * 0.001));
}

// The engine always runs at this level; the user's output level is applied after the effects.
inline constexpr float engineOutputDb = -9.0f;
inline constexpr double outputGainRampSeconds = 0.02;
inline constexpr double maximumOutputDb = TVG_PARAMETER_SPEC("outputDb").maximum;

// Gain applied after the effect chain for an "outputDb" value. A level at or below -109 dB is
// silence. A non-finite level is silence too (an infinite gain would turn silence into NaN),
// and a level above the parameter's range is held at its top.
inline float outputGainForDb(float outputDb)
{
    if (!std::isfinite(outputDb))
        return 0.0f;
    const double g = std::fmin(maximumOutputDb, static_cast<double>(outputDb)) - static_cast<double>(engineOutputDb);
    return g > -100.0 ? static_cast<float>(std::pow(10.0, g / 20.0)) : 0.0f;
}

#pragma once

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
    if (! std::isfinite(value))
        return fallback;
    const double clamped = std::fmax(-2147483648.0, std::fmin(2147483647.0, static_cast<double>(value)));
    return static_cast<int32_t>(clamped);
}

inline bool switchIsOn(float value) { return value > 0.5f; }

// Pre-pick look-ahead in samples: the lead rounds up; NaN takes the 20 ms default.
inline int32_t lookaheadSamples(float prePickMs, double sampleRate)
{
    double ms = std::isnan(prePickMs) ? 20.0 : std::fmin(80.0, std::fmax(0.0, static_cast<double>(prePickMs)));
    return static_cast<int32_t>(std::ceil(ms * sampleRate * 0.001));
}

// The engine always runs at -9 dB; this is the gain applied after the effect chain.
inline float outputGainForDb(float outputDb)
{
    const double g = static_cast<double>(outputDb) + 9.0;
    return g > -100.0 ? static_cast<float>(std::pow(10.0, g / 20.0)) : 0.0f;
}

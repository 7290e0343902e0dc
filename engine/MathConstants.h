#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Constants and small helpers shared by the engine, the effects and the drawing.
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double twoPi = 2.0 * pi;
inline constexpr double ln1000 = 6.907755278982137; // a 60 dB decay: exp(-ln1000) = 1/1000
inline constexpr double metresPerInch = 0.0254;
// Decaying states (filters, tails, followers) are set to 0 below this.
inline constexpr double denormalFloor = 1e-24;

// x clamped to 0..1; NaN counts as 0.
inline double clamp01(double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }

inline double flushTiny(double x) { return std::abs(x) < denormalFloor ? 0.0 : x; }

// A length in samples, truncated, and never below minimum.
inline int32_t samplesFor(double seconds, double rate, int32_t minimum)
{
    return std::max(minimum, static_cast<int32_t>(seconds * rate));
}

inline int32_t roundHalfAway(double x) { return static_cast<int32_t>(std::round(x)); }

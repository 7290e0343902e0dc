#pragma once

#include "engine/MathConstants.h"

#include <cstdint>

// The engine's random functions. Every random choice of the instrument goes through these, so a
// given seed and event sequence always render the same samples on every platform.

// One xorshift32 step; returns the new state.
inline uint32_t xorshift32Step(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// A state as a draw in [0, 1): its top 24 bits.
inline double randomUnit(uint32_t state)
{
    constexpr double twoToMinus24 = 1.0 / 16777216.0;
    return static_cast<double>(state >> 8) * twoToMinus24;
}

// Step the generator, then draw.
inline double nextRandomUnit(uint32_t& state) { return randomUnit(xorshift32Step(state)); }

// 32-bit avalanche hash (a bijection with hash(0) = 0).
constexpr uint32_t mixBits(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Hash of a value with a salt. A value equal to the salt would hash to 0, which would stall an
// xorshift generator seeded from it, so it gets a fixed non-zero word instead.
inline uint32_t saltedMix(uint32_t value, uint32_t salt)
{
    constexpr uint32_t zeroInputReplacement = 0xA341316Cu;
    return value == salt ? zeroInputReplacement : mixBits(value ^ salt);
}

// The engine's fade shape: x^2 (3 - 2x) on x clamped to 0..1 (NaN counts as 0).
inline double smoothFade(double x)
{
    x = clamp01(x);
    return x * x * (3.0 - 2.0 * x);
}

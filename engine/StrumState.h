#pragma once

#include "engine/EngineRandom.h"

#include <cstdint>

// Jitter generator state for a re-seed input x: the 32-bit integer hash of x, or a fixed non-zero
// state for x = 0, where xorshift would be stuck.
constexpr uint32_t strumRngStateFor(uint32_t x) { return x == 0 ? 0x6D2B79F5u : mixBits(x); }

// Strum settings and jitter generator. Kept beside the scheduler's tables but survives its
// reset, except the capture counter, which restarts with the capture stamps.
struct StrumState
{
    static constexpr int32_t defaultSeed = 4242;
    static constexpr uint32_t defaultRngState = strumRngStateFor(static_cast<uint32_t>(defaultSeed)); // lock on: z = 0

    uint8_t enabled = 0;
    uint8_t seedLock = 1;
    float strumTime = 40.0f; // ms, 8..160
    float strumDynamics = 0.5f;
    int32_t seed = defaultSeed;
    uint32_t rngState = defaultRngState;
    int32_t reseedCounter = 0; // re-seeds made with the lock off
    uint64_t captureStampCounter = 0;
};

// The MIDI note each string slot plays in a channel's next strum, -1 = silent.
struct StrumChord
{
    int32_t notes[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
};

// The last strum note sounded on one string slot of one channel.
struct StrumRecord
{
    uint64_t sourceKey = 0; // 0 = empty
    uint64_t pluckTime = 0; // scheduled time of its StrumPluck
    int32_t note = -1;
};

#pragma once

#include <cstdint>

// Stand-in until the event heap lands: holds the settings processBlock copies in.
class PerformanceScheduler
{
public:
    void reset() { sampleClock = 0; }

    double sampleRate = 48000.0;
    int32_t lookahead = 960;
    int32_t guitarRange = 0;
    int32_t stringCount = 6;
    int32_t openNotes[8] = { 40, 45, 50, 55, 59, 64, -1, -1 };
    uint8_t articulationEnabled = 0;
    uint8_t techniqueEnabled = 1;
    int32_t articulationMode = 0;
    int32_t articulationSplit = 48;
    int32_t slapVelocity = 90;
    int32_t popVelocity = 115;
    int32_t techniqueKeyCount[16][10] = {};
    uint64_t techniqueKeyStamp[16][10] = {};
    uint64_t sampleClock = 0;
};

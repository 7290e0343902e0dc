#pragma once

#include <cstdint>

// How notes find their string ("allocationMode").
enum class StringAllocationMode : int32_t
{
    AutoStrings = 0,    // the engine picks the cheapest string
    ManualNextNote = 1, // a key switch picks the string of the channel's next note
    FreeVoices = 2,     // no strings: plain voices
};

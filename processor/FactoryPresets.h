#pragma once

#include <array>

inline constexpr int factoryPresetCount = 19;

// The English names of the factory presets, indexed by preset number: the host's program names
// and the preset identity a factory preset leaves behind.
inline constexpr std::array<const char*, factoryPresetCount> factoryPresetNames = {
    "S / Clean Steel",
    "S / Soft Fingers",
    "T / Bridge Pick",
    "LP / Bridge Dynamics",
    "Palm Muted",
    "Free / Layered Strings",
    "P / Fingered Bass",
    "J / Bridge Fingers",
    "MM / Slap & Pop",
    "MM / Five String",
    "Short Scale / Muted Bass",
    "Baritone / Clean",
    "S / Middle Pickup",
    "J / Dual Pickup Dynamics",
    "Bass / Bright Slap & Pop",
    "Bass / Vintage Slap & Pop",
    "S / Open Strums",
    "LP / Warm Rhythm",
    "Baritone / Wide Strums",
};

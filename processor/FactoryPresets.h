#pragma once

#include <array>
#include <cstddef>

inline constexpr int factoryPresetCount = 19;

// The English names of the factory presets, indexed by preset number: the host's program names
// and the preset identity a factory preset leaves behind.
inline constexpr std::array<const char*, factoryPresetCount> factoryPresetNames = {
    "S / Clean Steel",   "S / Soft Fingers",         "T / Bridge Pick",          "LP / Bridge Dynamics",
    "Palm Muted",        "Free / Layered Strings",   "P / Fingered Bass",        "J / Bridge Fingers",
    "MM / Slap & Pop",   "MM / Five String",         "Short Scale / Muted Bass", "Baritone / Clean",
    "S / Middle Pickup", "J / Dual Pickup Dynamics", "Bass / Bright Slap & Pop", "Bass / Vintage Slap & Pop",
    "S / Open Strums",   "LP / Warm Rhythm",         "Baritone / Wide Strums",
};

// One parameter write of a factory preset, in the parameter's own units.
struct FactoryPresetWrite
{
    const char* id;
    float value;
};

struct FactoryPresetWrites
{
    const FactoryPresetWrite* data = nullptr;
    size_t count = 0;
    const FactoryPresetWrite* begin() const { return data; }
    const FactoryPresetWrite* end() const { return data + count; }
};

// What a factory preset does once every parameter is back at its default and the built-in
// cabinet is loaded: an optional guitar range, its own writes, then the profile's pickup types
// and physics, then the writes that must come after the profile (the slap presets' pickups and,
// for the vintage one, its strings and pluck).
struct FactoryPresetRecipe
{
    int index = 0;        // the preset chosen, clamped into range
    int guitarRange = -1; // -1 keeps the standard guitar the defaults give
    FactoryPresetWrites writes;
    std::array<FactoryPresetWrites, 2> afterProfile;
};

int clampPresetIndex(int index);
FactoryPresetRecipe factoryPresetRecipe(int index);

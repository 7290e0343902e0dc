#pragma once

#include <array>
#include <cstddef>

// One parameter write of a factory preset, in the parameter's own units.
struct FactoryPresetWrite
{
    const char* id;
    float value;
};

// A factory preset: every parameter at its default and the built-in cabinet, then an optional
// guitar range, then its own writes in order.
struct FactoryPreset
{
    const char* name;
    int guitarRange; // -1 keeps the standard guitar
    const FactoryPresetWrite* writes;
    size_t writeCount;
};

inline constexpr int factoryPresetCount = 19;

const std::array<FactoryPreset, factoryPresetCount>& factoryPresets();

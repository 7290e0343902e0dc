#include "processor/PresetBaseline.h"

#include <cstdint>
#include <cstdio>

namespace
{
constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;
} // namespace

juce::String makeCabinetHash(const void* data, size_t size, const juce::String& name)
{
    uint64_t hash = fnvOffsetBasis;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    char hex[17] {};
    std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(hash));
    return juce::String(hex) + ":" + name;
}

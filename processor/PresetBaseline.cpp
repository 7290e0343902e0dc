/*
 * Keeps a record of the current preset and tells whether the live instrument has moved away from
 * it. The record holds the parameter values, eight key-switch notes and the cabinet's identity
 * string, guarded together by stateMutex. It is taken from the live state by
 * capturePresetBaseline, from the caller by adoptSavedPreset, and from a saved tree by
 * restorePresetBaseline; isPresetEdited compares against it. Restoring starts from the record as
 * it stands, so the restored state has to be captured first.
 */
#include "processor/PresetBaseline.h"

#include "processor/ModelDefaultSettings.h"
#include "processor/ParameterStateMigration.h"
#include "processor/ReadFiniteNumber.h"
#include "processor/TavoProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace
{
// The constants of 64-bit FNV-1a. Hashes are saved and later compared as text, so other constants
// would make an unchanged cabinet look edited.
constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;

// Parameters that the panel edits in 0.001 steps differ by less than this when unchanged; the
// relative part covers large values such as cut-offs in hertz.
constexpr float absoluteEditTolerance = 0.00001f;
// Takes over from the absolute tolerance above a magnitude of about 42: at 10000 it allows a
// difference of about 0.0024, while at 1 the absolute 0.00001 applies.
constexpr float relativeEditTolerance = 2.384185791015625e-7f; // 2^-22

constexpr int highestBaselineKeySwitch = 39;

constexpr float fillStrumDynamics = 0.5f;
constexpr float fillPolyphony = 4.0f;
// A version 8 state must carry 65 parameters, indexes 0 to 64, so this is the first index it may
// lack.
constexpr int firstFilledAtVersion9 = 65;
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
    // A 64-bit value takes at most 16 hex digits, plus the terminator; leading zeros are not
    // written. The name is part of the identity, so the same data under another name counts as a
    // different cabinet.
    char hex[17] {};
    std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(hash));
    return juce::String(hex) + ":" + name;
}

void TavoProcessor::capturePresetBaseline()
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
        presetBaselineValues[static_cast<size_t>(i)] = rawValue(i);
    // One atomic load gives all eight notes from the same moment. Each takes six bits, so slot 2
    // sits in bits 12 to 17, and notes up to 39 fit.
    const uint64_t word = publishedState.packedKeySwitches.load();
    for (int slot = 0; slot < 8; ++slot)
        presetBaselineKeySwitches[static_cast<size_t>(slot)] = static_cast<int32_t>((word >> (6 * slot)) & 63u);
    presetBaselineCabinetHash = cabinet.hash();
}

void TavoProcessor::adoptSavedPreset(const std::array<float, parameterCount>& values,
                                     const std::array<int32_t, 8>& keySwitches, const juce::String& savedCabinetHash,
                                     const juce::String& name)
{
    const juce::ScopedLock lock(stateMutex);
    // The values come from the caller, not from the live parameters, so a control that has moved
    // since they were gathered shows as an edit.
    presetBaselineValues = values;
    presetBaselineKeySwitches = keySwitches;
    presetBaselineCabinetHash = savedCabinetHash;
    publishedState.presetIndex.store(-1);
    presetName = name;
}

bool TavoProcessor::isPresetEdited() const
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
    {
        const float a = rawValue(i);
        const float b = presetBaselineValues[static_cast<size_t>(i)];
        const float tolerance = std::max(std::max(std::abs(a), std::abs(b)) * relativeEditTolerance, absoluteEditTolerance);
        if (std::abs(b - a) > tolerance) // a NaN difference compares false and does not count
            return true;
    }

    const uint64_t word = publishedState.packedKeySwitches.load();
    for (int slot = 0; slot < 8; ++slot)
        if (static_cast<int32_t>((word >> (6 * slot)) & 63u) != presetBaselineKeySwitches[static_cast<size_t>(slot)])
            return true;

    return cabinet.hash() != presetBaselineCabinetHash;
}

// Older baselines lack the parameters added since they were saved; those take the values the
// restored state itself migrated to, or the same fills the state migration uses. Any value that
// is present but unreadable or out of range abandons the whole value and key-switch override,
// leaving the baseline equal to the restored state; the cabinet identity is taken regardless.
void TavoProcessor::restorePresetBaseline(const juce::ValueTree& baselineChild, int version)
{
    const juce::ScopedLock lock(stateMutex);
    const auto& b = baselineChild;

    // The work is done on copies, so a bad value halfway through cannot leave the baseline partly
    // overwritten.
    auto values = presetBaselineValues;
    auto keySwitches = presetBaselineKeySwitches;
    const auto intProperty = [&b](const char* id, int missing) {
        return b.hasProperty(id) ? static_cast<int>(b.getProperty(id)) : missing;
    };
    const auto at = [](const char* id) { return static_cast<size_t>(parameterIndex(id)); };

    int range = intProperty("guitarRange", 0);
    if (version <= 6 && range != 2)
        range = 0;
    const int model = juce::jlimit(0, 5, intProperty("guitarModel", 0));
    const auto context = modelDefaultSettings(model, range == 2);

    // These fills come before the loop, whose last rule leaves absent parameters as they stand
    // here: from index 23 up to version 5, and from index 36 in version 6.
    if (version <= 6 && ! b.hasProperty("scaleLength"))
        values[at("scaleLength")] = fillScaleLengthInches(intProperty("guitarRange", 1), intProperty("guitarModel", 0));
    if (version <= 5)
    {
        const int gaugeSet = intProperty("gaugeSet", 1);
        if (! b.hasProperty("gaugeLow"))
            values[at("gaugeLow")] = fillGaugeLowInches(gaugeSet);
        if (! b.hasProperty("gaugeHigh"))
            values[at("gaugeHigh")] = fillGaugeHighInches(gaugeSet);
    }

    const auto fillValue = [this, &context, model](int index) {
        const juce::String id(parameterIds[static_cast<size_t>(index)]);
        if (id == "pickupTypeBridge" || id == "pickupTypeNeck")
            return static_cast<float>(model);
        if (id == "ordinaryPassiveContact")
            return context.ordinaryPassiveContact ? 1.0f : 0.0f;
        if (index >= firstAdvancedParameterIndex && index < firstAdvancedParameterIndex + advancedParameterCount)
            return context.*advancedParameterSpecs[index - firstAdvancedParameterIndex].field;
        const auto* parameter = valueTreeState.getParameter(id);
        return parameter != nullptr ? parameter->convertFrom0to1(parameter->getDefaultValue()) : 0.0f;
    };

    bool overrideValid = true;
    for (int k = 0; k < parameterCount && overrideValid; ++k)
    {
        const juce::Identifier id(parameterIds[static_cast<size_t>(k)]);
        const bool present = b.hasProperty(id);
        auto& w = values[static_cast<size_t>(k)];

        // The first matching rule decides. The strumDynamics and stringCharacter rules stand
        // before the index rule, which could otherwise give them its general fill in versions
        // below 9. An absent parameter that no rule covers falls through to the read below.
        if (! present)
        {
            if (id.toString() == "strumDynamics" && version != 11)
            {
                w = fillStrumDynamics;
                continue;
            }
            if (id.toString() == "stringCharacter" && version < 10)
            {
                w = 0.0f;
                continue;
            }
            if (k >= firstFilledAtVersion9 && version < 9)
            {
                w = fillValue(k);
                continue;
            }
            if (id.toString() == "polyphony" && version < 8)
            {
                w = fillPolyphony;
                continue;
            }
            if ((version <= 5 && k >= 23) || (version <= 6 && k >= 36))
                continue;
        }

        double v = 0.0;
        const auto* parameter = valueTreeState.getParameter(id.toString());
        if (parameter == nullptr || ! readFiniteNumber(b.getProperty(id), v))
        {
            overrideValid = false;
            break;
        }
        const auto& normalisable = parameter->getNormalisableRange();
        if (v < static_cast<double>(normalisable.start) || v > static_cast<double>(normalisable.end))
        {
            overrideValid = false;
            break;
        }
        w = static_cast<float>(v);
        // Folds the range as the state migration does; if only one of them did, an untouched
        // preset could show as edited.
        if (version <= 6 && values[at("guitarRange")] != 2.0f)
            values[at("guitarRange")] = 0.0f;
    }

    for (int slot = 0; slot < 8 && overrideValid; ++slot)
    {
        const juce::Identifier name("keySwitch" + juce::String(slot));
        // The last two slots, when an early baseline lacks them, keep the notes already in the
        // record.
        if (version <= 5 && slot >= 6 && ! b.hasProperty(name))
            continue;
        double v = 0.0;
        if (! readFiniteNumber(b.getProperty(name), v) || v < 0.0 || v > highestBaselineKeySwitch || v != std::floor(v))
        {
            overrideValid = false;
            break;
        }
        keySwitches[static_cast<size_t>(slot)] = static_cast<int32_t>(v);
    }

    if (overrideValid)
    {
        presetBaselineValues = values;
        presetBaselineKeySwitches = keySwitches;
    }

    // Otherwise the identity already in the record stays, so a baseline without one does not by
    // itself mark the preset as edited.
    if (version >= 7 && b.getProperty("cabinetHash").isString())
        presetBaselineCabinetHash = b.getProperty("cabinetHash").toString();
}

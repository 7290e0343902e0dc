// Stand-in for the preset baseline and the cabinet loader until the effect chain's cabinet work
// lands: keeps the cabinet's bytes and name without decoding them.
#include "processor/ParameterStateMigration.h"
#include "processor/TavoProcessor.h"

#if TVG_HAS_RESOURCES
    #include "TAVOFonts.h"
#endif

namespace
{
// XORs each byte in before multiplying, and the unsigned product wraps at 64 bits, so both the
// order and the values of the bytes matter.
juce::String makeCabinetHash(const void* data, size_t size, const juce::String& name)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    // The cast to a signed type keeps the bits, so a hash with its top bit set still prints as
    // plain hex digits. Zero bytes give "cbf29ce484222325:" followed by the name.
    return juce::String::toHexString(static_cast<juce::int64>(hash)) + ":" + name;
}
} // namespace

// Returns an empty string on success and an error text otherwise. The size check comes before the
// first assignment, so a refused file leaves the present cabinet, its name and its hash untouched.
juce::String TavoProcessor::loadCabinetImpulseResponse(const juce::MemoryBlock& fileBytes, const juce::String& name)
{
    const juce::ScopedLock lock(stateMutex);
    if (fileBytes.isEmpty() || fileBytes.getSize() > 8388608)
        return "IR must be a WAV or AIFF file of at most 8 MiB.";
    cabinetData = fileBytes;
    cabinetName = name.substring(0, 256);
    // Hashes the name as stored, after the cut to 256 characters, so the same bytes under names
    // that differ only beyond that point count as one cabinet.
    cabinetHash = makeCabinetHash(cabinetData.getData(), cabinetData.getSize(), cabinetName);
    return {};
}

void TavoProcessor::loadDefaultCabinet()
{
#if TVG_HAS_RESOURCES
    int size = 0;
    if (const auto* data = TAVOFonts::getNamedResource("TestCabinetIR_wav", size))
        loadCabinetImpulseResponse(juce::MemoryBlock(data, static_cast<size_t>(size)), "KLT / Peavey Basic 60 / E609");
#endif
}

// Takes the snapshot that isPresetEdited compares against and that restorePresetBaseline falls
// back on for values a saved baseline lacks.
void TavoProcessor::capturePresetBaseline()
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
        presetBaselineValues[static_cast<size_t>(i)] = rawValue(i);
    for (int slot = 0; slot < 8; ++slot)
        presetBaselineKeySwitches[static_cast<size_t>(slot)] = keySwitchNote(slot);
    presetBaselineCabinetHash = cabinetHash;
}

bool TavoProcessor::isPresetEdited() const
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
    {
        const double a = rawValue(i);
        const double b = presetBaselineValues[static_cast<size_t>(i)];
        // The larger of a relative and an absolute margin: at 1.0 the floor of 0.00001 applies, at
        // 20000 the relative part allows about 0.0048. Without it, rounding alone could mark a
        // preset as edited.
        const double tolerance = juce::jmax(juce::jmax(std::abs(a), std::abs(b)) * 2.384185791015625e-7, 0.00001);
        if (std::abs(b - a) > tolerance)
            return true;
    }
    for (int slot = 0; slot < 8; ++slot)
        if (keySwitchNote(slot) != presetBaselineKeySwitches[static_cast<size_t>(slot)])
            return true;
    return cabinetHash != presetBaselineCabinetHash;
}

// Writes the property names that restorePresetBaseline looks up. The tree holds no version, so the
// caller has to pass that in when restoring.
juce::ValueTree TavoProcessor::makePresetBaselineTree() const
{
    juce::ValueTree baseline("PRESET_BASELINE");
    for (int i = 0; i < parameterCount; ++i)
        baseline.setProperty(parameterIds[static_cast<size_t>(i)], static_cast<double>(presetBaselineValues[static_cast<size_t>(i)]), nullptr);
    for (int slot = 0; slot < 8; ++slot)
        baseline.setProperty("keySwitch" + juce::String(slot), presetBaselineKeySwitches[static_cast<size_t>(slot)], nullptr);
    baseline.setProperty("cabinetHash", presetBaselineCabinetHash, nullptr);
    return baseline;
}

// Works on copies of the current baseline and overrides them from the saved one. Values it may
// skip stay as they were, so the baseline should already match the restored state when this runs.
void TavoProcessor::restorePresetBaseline(const juce::ValueTree& baselineChild, int version)
{
    auto values = presetBaselineValues;
    auto keySwitches = presetBaselineKeySwitches;
    const auto& b = baselineChild;
    const auto intOf = [&b](const char* id, int missing) { return b.hasProperty(id) ? static_cast<int>(b.getProperty(id)) : missing; };
    const auto index = [](const char* id) { return static_cast<size_t>(parameterIndex(id)); };

    // Up to version 6 a range other than 2 counts as 0, so a saved 1 selects the same defaults as
    // 0.
    int range = intOf("guitarRange", 0);
    if (version <= 6 && range != 2)
        range = 0;
    // The defaults follow the guitar saved in the baseline, not the one now loaded; the model is
    // limited to 0..5 first.
    const auto context = modelDefaultSettings(juce::jlimit(0, 5, intOf("guitarModel", 0)), range == 2);

    if (version <= 6 && ! b.hasProperty("scaleLength"))
        values[index("scaleLength")] = fillScaleLengthInches(intOf("guitarRange", 1), intOf("guitarModel", 0));
    // Up to version 5 missing gauges are derived from the saved gauge set, limited to 0..3, with 1
    // when there is none. The loop below leaves them alone if absent.
    if (version <= 5)
    {
        const int g = juce::jlimit(0, 3, intOf("gaugeSet", 1));
        if (! b.hasProperty("gaugeLow"))
            values[index("gaugeLow")] = fillGaugeLowInches(g);
        if (! b.hasProperty("gaugeHigh"))
            values[index("gaugeHigh")] = fillGaugeHighInches(g);
    }

    // Returns false at the first bad value, possibly after changing some of the copies, which are
    // then discarded. The version fills apply only to absent properties; one that is present is
    // always read and checked.
    const auto overrideValues = [&]() -> bool {
        for (int k = 0; k < parameterCount; ++k)
        {
            const juce::String id(parameterIds[static_cast<size_t>(k)]);
            const bool has = b.hasProperty(juce::Identifier(id));
            auto& w = values[static_cast<size_t>(k)];
            if (id == "strumDynamics" && version != 11 && ! has)
                w = 0.5f;
            else if (id == "stringCharacter" && version < 10 && ! has)
                w = 0.0f;
            else if (k >= 65 && version < 9 && ! has)
            {
                if (id == "pickupTypeBridge")
                    w = static_cast<float>(context.pickupTypeBridge);
                else if (id == "pickupTypeNeck")
                    w = static_cast<float>(context.pickupTypeNeck);
                else if (k >= firstAdvancedParameterIndex && k < firstAdvancedParameterIndex + advancedParameterCount)
                    w = context.*advancedParameterSpecs[k - firstAdvancedParameterIndex].field;
                else if (id == "ordinaryPassiveContact")
                    w = context.ordinaryPassiveContact ? 1.0f : 0.0f;
                else if (const auto* parameter = valueTreeState.getParameter(id))
                    w = parameter->convertFrom0to1(parameter->getDefaultValue());
            }
            else if (id == "polyphony" && version < 8 && ! has)
                w = 4.0f;
            else if ((version <= 5 && k >= 23 && ! has) || (version <= 6 && k >= 36 && ! has))
                continue;
            else
            {
                double v = 0.0;
                const auto* parameter = valueTreeState.getParameter(id);
                // An absent property that no earlier branch covers reads as no number, so it
                // rejects the whole override just as an out-of-range one does.
                if (parameter == nullptr || ! readFiniteNumber(b.getProperty(juce::Identifier(id)), v)
                    || ! isWithinSavedRange(v, parameter->getNormalisableRange()))
                    return false;
                // The range check may let a value through slightly beyond an end, so it is pulled
                // back to that end here.
                w = juce::jlimit(parameter->getNormalisableRange().start, parameter->getNormalisableRange().end, static_cast<float>(v));
                // Applies the same rule as above to the stored value: a saved range of 1 becomes
                // 0, while 2 is kept.
                if (version <= 6 && values[index("guitarRange")] != 2.0f)
                    values[index("guitarRange")] = 0.0f;
            }
        }
        for (int slot = 0; slot < 8; ++slot)
        {
            const juce::Identifier key("keySwitch" + juce::String(slot));
            if (! b.hasProperty(key))
            {
                // Baselines up to version 5 may lack slots 6 and 7, which then keep their captured
                // notes; any other missing slot rejects the override.
                if (version <= 5 && slot >= 6)
                    continue;
                return false;
            }
            double v = 0.0;
            if (! readFiniteNumber(b.getProperty(key), v) || v < 0.0 || v > 39.0 || v != std::floor(v))
                return false;
            keySwitches[static_cast<size_t>(slot)] = static_cast<int32_t>(v);
        }
        return true;
    };

    // Values and key switches are replaced together or not at all.
    if (overrideValues())
    {
        presetBaselineValues = values;
        presetBaselineKeySwitches = keySwitches;
    }
    // Taken even when the values above were rejected, since the cabinet identity does not depend
    // on them.
    if (version >= 7 && b.getProperty("cabinetHash").isString())
        presetBaselineCabinetHash = b.getProperty("cabinetHash").toString();
}

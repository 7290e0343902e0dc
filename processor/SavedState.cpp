#include "processor/SavedState.h"

#include "engine/InstrumentVocabulary.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/CabinetLoader.h"
#include "processor/FactoryPresets.h"
#include "processor/InstrumentServices.h"
#include "processor/KeySwitchWord.h"
#include "processor/ParameterStateMigration.h"
#include "processor/PublishedState.h"
#include "processor/ReadFiniteNumber.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int maximumStateBytes = 16 * 1024 * 1024;

// JUCE's XML state block: magic "VC2!", 32-bit length n, n bytes of XML text, a zero byte.
constexpr uint32_t xmlBlockMagic = 0x21324356;
constexpr size_t xmlBlockHeaderBytes = 8;

// JUCE's XML parser recurses once per nested element. A state written here is two levels deep
// and content it does not know is ignored at any depth, so the guard sits far above anything a
// state holds and far below what would overflow the stack.
constexpr int deepestParsedElement = 64;

constexpr int maximumPresetNameCharacters = 256;
constexpr int keySwitchSlots = KeySwitchWord::slotCount;

const char* const restoredPresetName = "Custom / Restored";

size_t findFrom(const char* text, size_t length, size_t from, const char* pattern)
{
    const size_t patternLength = std::strlen(pattern);
    for (size_t i = from; i + patternLength <= length; ++i)
        if (std::memcmp(text + i, pattern, patternLength) == 0)
            return i;
    return length;
}

bool startsWith(const char* text, size_t length, size_t at, const char* pattern)
{
    const size_t patternLength = std::strlen(pattern);
    return at + patternLength <= length && std::memcmp(text + at, pattern, patternLength) == 0;
}

// JUCE's XML parser recurses once per nested element, so a few hundred kilobytes of nesting
// overflow the stack. This linear scan counts element depth the way the parser would meet it
// (skipping declarations, comments, CDATA and the document type) and stops at the first
// element deeper than `maximumDepth`.
bool xmlNestingWithin(const char* text, size_t length, int maximumDepth)
{
    int depth = 0;
    size_t i = 0;
    while (i < length)
    {
        if (text[i] == '\0')
            return true; // JUCE reads the text only up to its first zero byte
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith(text, length, i, "<!--"))
            i = findFrom(text, length, i + 4, "-->") + 3;
        else if (startsWith(text, length, i, "<![CDATA["))
            i = findFrom(text, length, i + 9, "]]>") + 3;
        else if (startsWith(text, length, i, "<?"))
            i = findFrom(text, length, i + 2, "?>") + 2;
        else if (startsWith(text, length, i, "<!"))
        {
            int open = 1;
            for (++i; i < length && open > 0; ++i)
                open += text[i] == '<' ? 1 : text[i] == '>' ? -1 : 0;
        }
        else if (startsWith(text, length, i, "</"))
        {
            --depth;
            i = findFrom(text, length, i + 2, ">") + 1;
        }
        else
        {
            char quote = 0;
            bool selfClosing = false;
            for (++i; i < length; ++i)
            {
                const char c = text[i];
                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    selfClosing = text[i - 1] == '/';
                    break;
                }
            }
            ++i;
            if (!selfClosing && ++depth > maximumDepth)
                return false;
        }
    }
    return true;
}

// JUCE's number text does not give every float back exactly, so a baseline value saved at a
// range end (0.02, 0.24, ...) can read back a hair outside its range. Within the tolerance the
// state migration allows, such a value is the range end; anything further out is left for the
// baseline restore to refuse.
juce::ValueTree withBaselineValuesInRange(const juce::ValueTree& baseline,
                                          const juce::AudioProcessorValueTreeState& parameters)
{
    auto adjusted = baseline.createCopy();
    for (const auto* id : parameterIds)
    {
        const auto* parameter = parameters.getParameter(id);
        double value = 0.0;
        if (parameter == nullptr || !readFiniteNumber(adjusted.getProperty(id), value))
            continue;
        const auto& range = parameter->getNormalisableRange();
        if (!isWithinSavedRange(value, range))
            continue;
        const double inRange = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), value);
        if (inRange != value)
            adjusted.setProperty(id, inRange, nullptr);
    }
    return adjusted;
}

// Parameters that the panel edits in 0.001 steps differ by less than this when unchanged; the
// relative part covers large values such as cut-offs in hertz.
constexpr float absoluteEditTolerance = 0.00001f;
constexpr float relativeEditTolerance = 2.384185791015625e-7f; // 2^-22

// A parameter a baseline lacks that arrived after this version takes the fill; one that arrived
// by then keeps the value the restored state migrated to.
constexpr int lastVersionKeepingRestoredValues = firstVersionWithBaritone;
} // namespace

SavedState::SavedState(juce::CriticalSection& stateMutexToUse, InstrumentServices& instrumentToUse,
                       CabinetLoader& cabinetToUse, PublishedState& publishedToWrite,
                       std::atomic<bool>& resetRequestFlag, const ParameterSettings& parametersToRead)
    : stateMutex(stateMutexToUse)
    , instrument(instrumentToUse)
    , cabinet(cabinetToUse)
    , published(publishedToWrite)
    , resetRequested(resetRequestFlag)
    , parameters(parametersToRead)
{
}

juce::ValueTree SavedState::makePresetBaselineTree() const
{
    juce::ValueTree baseline("PRESET_BASELINE");
    for (size_t i = 0; i < parameterIds.size(); ++i)
        baseline.setProperty(parameterIds[i], static_cast<double>(presetBaselineValues[i]), nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        baseline.setProperty(keySwitchProperty(slot), presetBaselineKeySwitches[static_cast<size_t>(slot)], nullptr);
    baseline.setProperty("cabinetHash", presetBaselineCabinetHash, nullptr);
    return baseline;
}

void SavedState::getState(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateMutex);
    if (stateBeforePreview.getSize() > 0)
        destData = stateBeforePreview;
    else
        getCurrentState(destData);
}

void SavedState::beginPreview(const juce::MemoryBlock& stateBeforeOpening)
{
    const juce::ScopedLock lock(stateMutex);
    stateBeforePreview = stateBeforeOpening;
}

void SavedState::endPreview()
{
    const juce::ScopedLock lock(stateMutex);
    stateBeforePreview.reset();
}

void SavedState::getCurrentState(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateMutex);

    auto state = instrument.parameters().copyState();
    const auto packed = published.packedKeySwitches.load();

    // A restored tree already holds the key switches and the version, in the order the state
    // migration wrote them. They are written afresh in the fixed order, so a restored state saves
    // back to the very bytes it came from.
    for (const auto* name : { "version", "cabinetName", "cabinetData", "presetIndex", "presetName" })
        state.removeProperty(name, nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        state.removeProperty(keySwitchProperty(slot), nullptr);

    state.setProperty("version", currentStateVersion, nullptr);
    // A state must always restore, and the loader refuses an empty cabinet: should the cabinet
    // fields ever be empty, the built-in cabinet is saved in their place.
    const bool hasCabinet = cabinet.data().getSize() > 0;
    state.setProperty("cabinetName", hasCabinet ? cabinet.name() : juce::String(builtInCabinetName), nullptr);
    state.setProperty("cabinetData", (hasCabinet ? cabinet.data() : builtInCabinetBytes()).toBase64Encoding(), nullptr);
    state.setProperty("presetIndex", published.presetIndex.load(), nullptr);
    state.setProperty("presetName", currentPresetName, nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        state.setProperty(keySwitchProperty(slot), KeySwitchWord::noteAt(packed, slot), nullptr);

    const auto oldBaseline = state.getChildWithName("PRESET_BASELINE");
    if (oldBaseline.isValid())
        state.removeChild(oldBaseline, nullptr);
    state.appendChild(makePresetBaselineTree(), nullptr);

    destData.reset();
    if (const auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, destData);
}

bool SavedState::setState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maximumStateBytes)
        return false;

    const auto size = static_cast<size_t>(sizeInBytes);
    const auto* bytes = static_cast<const char*>(data);
    if (size > xmlBlockHeaderBytes && juce::ByteOrder::littleEndianInt(bytes) == xmlBlockMagic)
    {
        // JUCE parses a truncated block into an empty element, which would restore as version 0
        // and reset everything; only the final zero byte may be missing.
        const auto declaredLength = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
        if (size - xmlBlockHeaderBytes < declaredLength)
            return false;
        if (!xmlNestingWithin(bytes + xmlBlockHeaderBytes, declaredLength, deepestParsedElement))
            return false;
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(instrument.parameters().state.getType().toString()))
        return false;

    return applyState(juce::ValueTree::fromXml(*xml)).wasOk();
}

juce::Result SavedState::applyState(const juce::ValueTree& state)
{
    const int version = static_cast<int>(state.getProperty("version", 0));
    if (version < 0 || version > currentStateVersion)
        return juce::Result::fail("Unsupported state version.");

    const auto normalised = instrument.migrateState(state, version == currentStateVersion);
    if (!normalised.isValid())
        return juce::Result::fail("Missing, unknown or invalid parameter data.");

    juce::MemoryBlock cabinetBytes;
    juce::String newCabinetName;
    if (version < firstVersionWithCabinet)
    {
        cabinetBytes = builtInCabinetBytes();
        newCabinetName = builtInCabinetName;
    }
    else
    {
        const auto& data = state.getProperty("cabinetData");
        const auto& name = state.getProperty("cabinetName");
        if (!data.isString() || !name.isString() || !decodeCabinetData(data.toString(), cabinetBytes))
            return juce::Result::fail("Invalid embedded cabinet IR.");
        newCabinetName = name.toString();
    }

    const juce::ScopedLock lock(stateMutex);

    const auto cabinetMessage = cabinet.load(cabinetBytes, newCabinetName);
    if (cabinetMessage.isNotEmpty())
        return juce::Result::fail(cabinetMessage);

    uint64_t packed = 0;
    for (int slot = 0; slot < keySwitchSlots; ++slot)
    {
        const int note = normalised.getProperty(keySwitchProperty(slot));
        packed = KeySwitchWord::withNote(packed, slot, note);
    }
    published.packedKeySwitches.exchange(packed);

    auto& valueTreeState = instrument.parameters();
    valueTreeState.replaceState(normalised);
    // replaceState skips a parameter whose value in its own units is unchanged, so a switch the
    // host left off its grid (0.41 reads as off) would keep showing the host that value.
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter(parameterIds[i]))
            if (const float restored = parameter->convertTo0to1(parameters.rawValue(static_cast<int>(i)));
                parameter->getValue() != restored)
                parameter->setValueNotifyingHost(restored);

    published.presetIndex.exchange(
        juce::jlimit(-1, factoryPresetCount - 1, static_cast<int>(state.getProperty("presetIndex", -1))));
    currentPresetName =
        state.getProperty("presetName", restoredPresetName).toString().substring(0, maximumPresetNameCharacters);
    if (currentPresetName.isEmpty())
        currentPresetName = restoredPresetName;

    capturePresetBaseline();
    const auto baseline = state.getChildWithName("PRESET_BASELINE");
    if (baseline.isValid())
        restorePresetBaseline(withBaselineValuesInRange(baseline, valueTreeState), version);

    instrument.stopUiSounds();
    resetRequested.store(true);
    return juce::Result::ok();
}

void SavedState::capturePresetBaseline()
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
        presetBaselineValues[static_cast<size_t>(i)] = parameters.rawValue(i);
    const uint64_t word = published.packedKeySwitches.load();
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        presetBaselineKeySwitches[static_cast<size_t>(slot)] = KeySwitchWord::noteAt(word, slot);
    presetBaselineCabinetHash = cabinet.hash();
}

void SavedState::adoptSavedPreset(const std::array<float, parameterCount>& values,
                                  const std::array<int32_t, 8>& keySwitches, const juce::String& savedCabinetHash,
                                  const juce::String& name)
{
    const juce::ScopedLock lock(stateMutex);
    presetBaselineValues = values;
    presetBaselineKeySwitches = keySwitches;
    presetBaselineCabinetHash = savedCabinetHash;
    published.presetIndex.store(-1);
    currentPresetName = name;
}

bool SavedState::isPresetEdited() const
{
    const juce::ScopedLock lock(stateMutex);
    for (int i = 0; i < parameterCount; ++i)
    {
        const float a = parameters.rawValue(i);
        const float b = presetBaselineValues[static_cast<size_t>(i)];
        const float tolerance =
            std::max(std::max(std::abs(a), std::abs(b)) * relativeEditTolerance, absoluteEditTolerance);
        if (std::abs(b - a) > tolerance) // a NaN difference compares false and does not count
            return true;
    }

    const uint64_t word = published.packedKeySwitches.load();
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        if (KeySwitchWord::noteAt(word, slot) != presetBaselineKeySwitches[static_cast<size_t>(slot)])
            return true;

    return cabinet.hash() != presetBaselineCabinetHash;
}

// Older baselines lack the parameters added since they were saved; those take the values the
// restored state itself migrated to, or the same fills the state migration uses. Any value that
// is present but unreadable or out of range abandons the whole value and key-switch override,
// leaving the baseline equal to the restored state; the cabinet identity is taken regardless.
void SavedState::restorePresetBaseline(const juce::ValueTree& baselineChild, int version)
{
    const juce::ScopedLock lock(stateMutex);
    const auto& b = baselineChild;

    auto values = presetBaselineValues;
    auto keySwitches = presetBaselineKeySwitches;
    const MissingParameterFill fill(instrument.parameters(), version, [&b](const char* id, int missing) {
        return b.hasProperty(id) ? static_cast<int>(b.getProperty(id)) : missing;
    });

    // The scale and the strings a baseline lacks follow its own instrument, not the restored one.
    for (const int index :
         { TVG_PARAMETER_INDEX("scaleLength"), TVG_PARAMETER_INDEX("gaugeLow"), TVG_PARAMETER_INDEX("gaugeHigh") })
        if (index >= parametersCarriedBy(version) && !b.hasProperty(parameterIds[static_cast<size_t>(index)]))
            values[static_cast<size_t>(index)] = fill.valueOf(index);

    const float bassRange = static_cast<float>(GuitarRange::bass);
    const int carried = parametersOfSavedPreset(version);
    bool overrideValid = true;
    for (int k = 0; k < parameterCount && overrideValid; ++k)
    {
        const juce::Identifier id(parameterIds[static_cast<size_t>(k)]);
        auto& w = values[static_cast<size_t>(k)];

        if (k >= carried && !b.hasProperty(id))
        {
            if (k >= parametersCarriedBy(lastVersionKeepingRestoredValues))
                w = fill.valueOf(k);
            continue;
        }

        double v = 0.0;
        const auto* parameter = instrument.parameters().getParameter(id.toString());
        if (parameter == nullptr || !readFiniteNumber(b.getProperty(id), v))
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
        if (version < firstVersionWithBaritone && values[TVG_PARAMETER_INDEX("guitarRange")] != bassRange)
            values[TVG_PARAMETER_INDEX("guitarRange")] = 0.0f;
    }

    for (int slot = 0; slot < keySwitchSlots && overrideValid; ++slot)
    {
        const juce::Identifier name = keySwitchProperty(slot);
        if (version < firstVersionWithEightKeySwitches && slot >= keySwitchesOfEarlyStates && !b.hasProperty(name))
            continue;
        double v = 0.0;
        if (!readFiniteNumber(b.getProperty(name), v) || v < 0.0 || v > KeySwitchWord::highestNote
            || v != std::floor(v))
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

    if (version >= firstVersionWithCabinet && b.getProperty("cabinetHash").isString())
        presetBaselineCabinetHash = b.getProperty("cabinetHash").toString();
}

void SavedState::setFactoryPreset(int index, const juce::String& name)
{
    published.presetIndex.exchange(index);
    currentPresetName = name;
}

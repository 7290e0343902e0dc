#include "processor/CabinetImpulseResponse.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterStateMigration.h"
#include "processor/TavoProcessor.h"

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
constexpr int firstVersionWithCabinet = 7;
constexpr int keySwitchSlots = maxStringSlots;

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
            if (! selfClosing && ++depth > maximumDepth)
                return false;
        }
    }
    return true;
}

// JUCE's number text does not give every float back exactly, so a baseline value saved at a
// range end (0.02, 0.24, ...) can read back a hair outside its range. Within the tolerance the
// state migration allows, such a value is the range end; anything further out is left for the
// baseline restore to refuse.
juce::ValueTree withBaselineValuesInRange(const juce::ValueTree& baseline, const juce::AudioProcessorValueTreeState& parameters)
{
    auto adjusted = baseline.createCopy();
    for (const auto* id : parameterIds)
    {
        const auto* parameter = parameters.getParameter(id);
        double value = 0.0;
        if (parameter == nullptr || ! readFiniteNumber(adjusted.getProperty(id), value))
            continue;
        const auto& range = parameter->getNormalisableRange();
        if (! isWithinSavedRange(value, range))
            continue;
        const double inRange = juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), value);
        if (inRange != value)
            adjusted.setProperty(id, inRange, nullptr);
    }
    return adjusted;
}
} // namespace

juce::ValueTree TavoProcessor::makePresetBaselineTree() const
{
    juce::ValueTree baseline("PRESET_BASELINE");
    for (size_t i = 0; i < parameterIds.size(); ++i)
        baseline.setProperty(parameterIds[i], static_cast<double>(presetBaselineValues[i]), nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        baseline.setProperty("keySwitch" + juce::String(slot), presetBaselineKeySwitches[static_cast<size_t>(slot)], nullptr);
    baseline.setProperty("cabinetHash", presetBaselineCabinetHash, nullptr);
    return baseline;
}

void TavoProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateMutex);
    if (stateBeforePreview.getSize() > 0)
        destData = stateBeforePreview;
    else
        getCurrentStateInformation(destData);
}

void TavoProcessor::beginStatePreview(const juce::MemoryBlock& stateBeforeOpening)
{
    const juce::ScopedLock lock(stateMutex);
    stateBeforePreview = stateBeforeOpening;
}

void TavoProcessor::endStatePreview()
{
    const juce::ScopedLock lock(stateMutex);
    stateBeforePreview.reset();
}

void TavoProcessor::getCurrentStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateMutex);

    auto state = valueTreeState.copyState();
    const auto packed = publishedState.packedKeySwitches.load();

    // A restored tree already holds the key switches and the version, in the order the state
    // migration wrote them. They are written afresh in the fixed order, so a restored state saves
    // back to the very bytes it came from.
    for (const auto* name : { "version", "cabinetName", "cabinetData", "presetIndex", "presetName" })
        state.removeProperty(name, nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        state.removeProperty("keySwitch" + juce::String(slot), nullptr);

    state.setProperty("version", currentStateVersion, nullptr);
    // A state must always restore, and the loader refuses an empty cabinet: should the cabinet
    // fields ever be empty, the built-in cabinet is saved in their place.
    const bool hasCabinet = cabinet.data().getSize() > 0;
    state.setProperty("cabinetName", hasCabinet ? cabinet.name() : juce::String(builtInCabinetName), nullptr);
    state.setProperty("cabinetData", (hasCabinet ? cabinet.data() : builtInCabinetBytes()).toBase64Encoding(), nullptr);
    state.setProperty("presetIndex", publishedState.presetIndex.load(), nullptr);
    state.setProperty("presetName", presetName, nullptr);
    for (int slot = 0; slot < keySwitchSlots; ++slot)
        state.setProperty("keySwitch" + juce::String(slot), static_cast<int>((packed >> (6 * slot)) & 63u), nullptr);

    const auto oldBaseline = state.getChildWithName("PRESET_BASELINE");
    if (oldBaseline.isValid())
        state.removeChild(oldBaseline, nullptr);
    state.appendChild(makePresetBaselineTree(), nullptr);

    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void TavoProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1 || sizeInBytes > maximumStateBytes)
        return;

    const auto size = static_cast<size_t>(sizeInBytes);
    const auto* bytes = static_cast<const char*>(data);
    if (size > xmlBlockHeaderBytes && juce::ByteOrder::littleEndianInt(bytes) == xmlBlockMagic)
    {
        // JUCE parses a truncated block into an empty element, which would restore as version 0
        // and reset everything; only the final zero byte may be missing.
        const auto declaredLength = static_cast<size_t>(juce::ByteOrder::littleEndianInt(bytes + 4));
        if (size - xmlBlockHeaderBytes < declaredLength)
            return;
        if (! xmlNestingWithin(bytes + xmlBlockHeaderBytes, declaredLength, deepestParsedElement))
            return;
    }

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase(valueTreeState.state.getType().toString()))
        return;

    applyState(juce::ValueTree::fromXml(*xml));
}

void TavoProcessor::restoreState(const juce::MemoryBlock& stateBytes)
{
    setStateInformation(stateBytes.getData(), static_cast<int>(stateBytes.getSize()));
}

juce::ValueTree TavoProcessor::migrateState(const juce::ValueTree& state, bool requireCurrentVersion) const
{
    return buildParameterState(*this, state, requireCurrentVersion);
}

juce::Result TavoProcessor::applyState(const juce::ValueTree& state)
{
    const int version = static_cast<int>(state.getProperty("version", 0));
    if (version < 0 || version > currentStateVersion)
        return juce::Result::fail("Unsupported state version.");

    const auto normalised = buildParameterState(*this, state, version == currentStateVersion);
    if (! normalised.isValid())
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
        if (! data.isString() || ! name.isString() || ! decodeCabinetData(data.toString(), cabinetBytes))
            return juce::Result::fail("Invalid embedded cabinet IR.");
        newCabinetName = name.toString();
    }

    const juce::ScopedLock lock(stateMutex);

    const auto cabinetMessage = loadCabinetImpulseResponse(cabinetBytes, newCabinetName);
    if (cabinetMessage.isNotEmpty())
        return juce::Result::fail(cabinetMessage);

    uint64_t packed = 0;
    for (int slot = 0; slot < keySwitchSlots; ++slot)
    {
        const auto note = static_cast<uint64_t>(static_cast<int>(normalised.getProperty("keySwitch" + juce::String(slot))));
        packed |= (note & 63u) << (6 * slot);
    }
    publishedState.packedKeySwitches.exchange(packed);

    valueTreeState.replaceState(normalised);
    // replaceState skips a parameter whose value in its own units is unchanged, so a switch the
    // host left off its grid (0.41 reads as off) would keep showing the host that value.
    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (auto* parameter = valueTreeState.getParameter(parameterIds[i]))
            if (const float restored = parameter->convertTo0to1(rawValue(static_cast<int>(i))); parameter->getValue() != restored)
                parameter->setValueNotifyingHost(restored);

    publishedState.presetIndex.exchange(juce::jlimit(-1, factoryPresetCount - 1, static_cast<int>(state.getProperty("presetIndex", -1))));
    presetName = state.getProperty("presetName", restoredPresetName).toString().substring(0, maximumPresetNameCharacters);
    if (presetName.isEmpty())
        presetName = restoredPresetName;

    capturePresetBaseline();
    const auto baseline = state.getChildWithName("PRESET_BASELINE");
    if (baseline.isValid())
        restorePresetBaseline(withBaselineValuesInRange(baseline, valueTreeState), version);

    stopUiSounds();
    resetRequested.store(true);
    return juce::Result::ok();
}

/*
 * Moves the instrument's state to and from a JSON preset on disk. Saving captures the processor's
 * state, passes it through migration, builds the JSON, writes it, and only then gives the
 * processor its new baseline. Opening runs the other way: the JSON is checked in full and rebuilt
 * as a state tree, which the processor applies in one call. Each path reports through a string and
 * notifies the host only after it has succeeded, so the order of the steps is what keeps a failure
 * free of side effects.
 */
#include "ui/presets/PresetFile.h"

#include "processor/CabinetImpulseResponse.h"
#include "processor/InstrumentServices.h"
#include "processor/KeySwitchWord.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterStateMigration.h"
#include "processor/CabinetLoader.h"
#include "ui/files/GuardedJson.h"
#include "ui/files/SafeFileWrite.h"

#include <array>

namespace tg::ui
{
namespace
{
// These texts must stay non-empty, because an empty string is how the functions below report
// success.
const char* const targetExistsMessage =
    "The .tvg target already exists. Select that exact file to confirm replacement.";
const char* const cannotCaptureMessage = "Cannot capture the current parameters.";
const char* const cannotSaveMessage = "Could not save the preset file. Check the location and write permission.";
const char* const notValidMessage = "This is not a valid .tvg preset file.";
const char* const damagedMessage = "Unsupported or damaged .tvg preset file.";
const char* const missingDataMessage = "The preset is missing its parameter data.";
const char* const invalidValuesMessage = "The preset contains invalid parameter values.";

// A file version v restores as state version v + 4.
constexpr int stateVersionOffset = 4;
constexpr int keySwitchSlots = KeySwitchWord::slotCount;
constexpr int keySwitchesOfVersion1 = 6;

// Booleans and numeric text fail here, although a var would convert them to a number without
// complaint.
bool isJsonNumber(const juce::var& value) { return value.isInt() || value.isInt64() || value.isDouble(); }
} // namespace

int parameterCountForStateVersion(int stateVersion)
{
    // State version 11 gives file version 7 and is accepted; 4 gives 0 and 12 gives 8, so both
    // return 0 without consulting parametersOfSavedPreset.
    const int fileVersion = stateVersion - stateVersionOffset;
    return fileVersion >= 1 && fileVersion <= presetFileVersion ? parametersOfSavedPreset(stateVersion) : 0;
}

juce::String writePresetFile(InstrumentServices& processor, const juce::File& file)
{
    juce::MemoryBlock stateBytes;
    processor.getCurrentStateInformation(stateBytes);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(stateBytes.getData(), static_cast<int>(stateBytes.getSize()));
    if (xml == nullptr)
        return cannotCaptureMessage;
    const auto tree = juce::ValueTree::fromXml(*xml);
    const auto normalised = processor.migrateState(tree, true);
    juce::MemoryBlock cabinetBytes;
    // Cabinet data is decoded before anything is written, so undecodable data stops the save. The
    // bytes serve only the hash below; the file keeps the encoded text.
    if (!normalised.isValid() || !decodeCabinetData(tree.getProperty("cabinetData").toString(), cabinetBytes))
        return cannotCaptureMessage;

    auto* parameters = new juce::DynamicObject();
    // The var takes a reference-counted hold on the raw object, so an early return frees it and no
    // delete is needed.
    const juce::var parametersVar(parameters);
    std::array<float, parameterCount> baselineValues {};
    for (const auto& child : normalised)
    {
        if (!child.hasType("PARAM"))
            continue;
        const auto id = child.getProperty("id").toString();
        const auto& value = child.getProperty("value");
        parameters->setProperty(id, value);
        // An id outside the parameter table still goes into the file but has no baseline slot.
        // Slots that no child fills stay at 0.
        if (const int index = parameterIndex(id.toStdString()); index >= 0)
            baselineValues[static_cast<size_t>(index)] = static_cast<float>(static_cast<double>(value));
    }

    juce::Array<juce::var> keySwitches;
    std::array<int32_t, keySwitchSlots> baselineKeySwitches {};
    for (int slot = 0; slot < keySwitchSlots; ++slot)
    {
        const int note = normalised.getProperty(keySwitchProperty(slot));
        keySwitches.add(note);
        baselineKeySwitches[static_cast<size_t>(slot)] = note;
    }

    const auto name = file.getFileNameWithoutExtension();
    const auto cabinetName = tree.getProperty("cabinetName").toString();
    auto* preset = new juce::DynamicObject();
    const juce::var presetVar(preset);
    preset->setProperty("format", presetFileFormat);
    preset->setProperty("version", presetFileVersion);
    preset->setProperty("name", name);
    preset->setProperty("parameters", parametersVar);
    preset->setProperty("keySwitches", keySwitches);
    preset->setProperty("cabinetName", cabinetName);
    preset->setProperty("cabinetData", tree.getProperty("cabinetData").toString());

    constexpr int decimalPlaces = 15;
    if (!writeFileSafely(file, juce::JSON::toString(presetVar, true, decimalPlaces)))
        return cannotSaveMessage;

    // Must follow the successful write: adopting earlier would leave the processor with a baseline
    // and name for a file that was never saved.
    processor.adoptSavedPreset(baselineValues, baselineKeySwitches,
                               makeCabinetHash(cabinetBytes.getData(), cabinetBytes.getSize(), cabinetName), name);
    processor.notifyHostOfStateChange(false);
    return {};
}

juce::String readPresetFile(InstrumentServices& processor, const juce::File& file)
{
    juce::var parsed;
    switch (readJsonFile(file, LongIntegers::refuse, parsed))
    {
        case JsonFileRead::unreadable:
            return notValidMessage;
        case JsonFileRead::unparsable:
            return damagedMessage;
        case JsonFileRead::parsed:
            break;
    }
    const auto* preset = parsed.getDynamicObject();
    if (preset == nullptr)
        return damagedMessage;
    const auto& format = preset->getProperty("format");
    const auto& versionVar = preset->getProperty("version");
    // The version must be an integer in the JSON, so 7.0 and "7" are both refused.
    if (!format.isString() || format.toString() != presetFileFormat || !(versionVar.isInt() || versionVar.isInt64()))
        return damagedMessage;
    // Range-checked as 64 bits before narrowing; 4294967297 cast straight to int would typically
    // become 1 and pass as a valid version.
    const auto version = static_cast<juce::int64>(versionVar);
    if (version < 1 || version > presetFileVersion)
        return damagedMessage;
    const int fileVersion = static_cast<int>(version);
    const int stateVersion = fileVersion + stateVersionOffset;

    // A missing member or one of the wrong type yields a null pointer here, which the check below
    // turns into a message.
    auto* parameters = preset->getProperty("parameters").getDynamicObject();
    const auto* keySwitches = preset->getProperty("keySwitches").getArray();
    const int carriedParameters = parameterCountForStateVersion(stateVersion);
    const int keySwitchCount = fileVersion == 1 ? keySwitchesOfVersion1 : keySwitchSlots;
    if (parameters == nullptr || keySwitches == nullptr || keySwitches->size() != keySwitchCount
        || parameters->getProperties().size() != carriedParameters)
        return missingDataMessage;
    // Together with the equal count above, finding each expected id means there is no room for an
    // unknown one.
    for (int i = 0; i < carriedParameters; ++i)
        if (!parameters->hasProperty(parameterIds[static_cast<size_t>(i)]))
            return missingDataMessage;

    // Built apart from the live state, so the returns below can abandon it without touching the
    // instrument.
    juce::ValueTree state(processor.parameters().state.getType());
    state.setProperty("version", stateVersion, nullptr);
    const auto& values = parameters->getProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        if (!isJsonNumber(values.getValueAt(i)))
            return invalidValuesMessage;
        juce::ValueTree param("PARAM");
        param.setProperty("id", values.getName(i).toString(), nullptr);
        param.setProperty("value", values.getValueAt(i), nullptr);
        state.appendChild(param, nullptr);
    }
    for (int slot = 0; slot < keySwitchCount; ++slot)
        state.setProperty(keySwitchProperty(slot), keySwitches->getReference(slot), nullptr);
    // These two are optional: an absent member leaves the property unset instead of storing an
    // empty value.
    for (const auto* member : { "cabinetName", "cabinetData" })
        if (preset->hasProperty(member))
            state.setProperty(member, preset->getProperty(member), nullptr);
    // The name comes from the file, not from its "name" member, so renaming a file on disk renames
    // the preset.
    state.setProperty("presetName", file.getFileNameWithoutExtension(), nullptr);
    state.setProperty("presetIndex", -1, nullptr);

    // The first call that can change the instrument, hence its place after all the checks. Its own
    // error text is passed on unchanged.
    const auto result = processor.applyState(state);
    if (result.failed())
        return result.getErrorMessage();
    processor.notifyHostOfStateChange(true);
    return {};
}

ChosenPresetFile handleChosenPresetFile(InstrumentServices& processor, const juce::File& chosen, bool save)
{
    // The chooser returns an empty File when the user cancels.
    if (chosen.getFullPathName().isEmpty())
        return { true, {} };
    if (!save)
        return { false, readPresetFile(processor, chosen) };

    // Whatever follows the last dot is replaced: "Song.v2" becomes "Song.tvg", which may be an
    // existing file the user never picked. Opening uses the chosen path as it is.
    const auto target = chosen.withFileExtension(presetFileExtension);
    if (target != chosen && target.exists())
        return { false, targetExistsMessage };
    return { false, writePresetFile(processor, target) };
}
} // namespace tg::ui

/*
 * Brings a saved state tree up to the current form, or refuses it by returning an invalid tree.
 * buildParameterState checks and copies the saved parameters, fills the absent ones through
 * MissingParameterFill, settles the key switches, and last rewrites the range of early states and
 * stamps the version. The input tree is only read; the result is a new tree. The preset baseline
 * code calls the same scale and gauge helpers, so a change to them affects both.
 */
#include "processor/ParameterStateMigration.h"

#include "processor/KeySwitchWord.h"
#include "processor/ParameterLayout.h"
#include "processor/TavoProcessor.h"

#include <array>
#include <cmath>

namespace
{
// How many leading parameter ids each state version must carry (index = version).
constexpr std::array<int, currentStateVersion + 1> requiredParameterCount = {
    0, 0, 0, 0, 0, 0, 36, 64, 65, 88, 89, 90
};

// Versions up to this one may lack key switches (they are filled); later ones must carry all eight.
constexpr int lastVersionWithoutKeySwitches = 6;

constexpr int keySwitchCount = KeySwitchWord::slotCount;
constexpr int highestKeySwitchNote = KeySwitchWord::highestNote;
// Versions before 6 kept the first six key switches from note 24 upwards.
constexpr int legacyKeySwitchBase = 24;

// With this slack 3.0000005 still counts as whole, while 3.01 does not.
constexpr double wholeNumberTolerance = 0.000001;

// Gauge sets "09 - 42" to "12 - 54", thickest and thinnest string in inches.
constexpr int lastGaugeSet = highestValue(TVG_PARAMETER_SPEC("gaugeSet"));
constexpr int lastGuitarModel = highestValue(TVG_PARAMETER_SPEC("guitarModel"));

// Indexed by the gaugeSet choice and sized from the table. A choice added there needs an entry in
// both arrays, since a missing one would be zero-initialised and give a string of 0 inches.
constexpr std::array<float, lastGaugeSet + 1> gaugeSetLowInches = { 0.042f, 0.046f, 0.049f, 0.054f };
constexpr std::array<float, lastGaugeSet + 1> gaugeSetHighInches = { 0.009f, 0.010f, 0.011f, 0.012f };

constexpr float bassScaleInches = 34.0f;
constexpr float standardScaleInches = 25.5f;

constexpr int bassRange = static_cast<int>(GuitarRange::bass);
constexpr int humbuckerGuitarModel = static_cast<int>(GuitarModel::humbuckerLP);

struct ParameterInfo
{
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f;
    bool stepped = false; // choice, integer or toggle: saved values must be whole numbers
};

// The default is the host parameter's own, as its normalised default reads back.
ParameterInfo describeParameter(const juce::RangedAudioParameter& parameter, const ParameterSpec& spec)
{
    ParameterInfo info;
    info.range = parameter.getNormalisableRange();
    info.defaultValue = parameter.convertFrom0to1(parameter.getDefaultValue());
    info.stepped = spec.kind != ParameterKind::real;
    return info;
}

int childValueAsInt(const juce::ValueTree& state, const char* id, int missing)
{
    // A child without a value counts as absent, just like no child at all.
    const auto child = state.getChildWithProperty("id", juce::String(id));
    return child.isValid() && child.hasProperty("value") ? static_cast<int>(child.getProperty("value")) : missing;
}

juce::ValueTree makeParamChild(const juce::String& id, float value)
{
    juce::ValueTree child("PARAM");
    child.setProperty("id", id, nullptr);
    child.setProperty("value", static_cast<double>(value), nullptr);
    return child;
}

// Picks the note for a key-switch slot that an older state did not carry: the lowest free note
// from `first` to 39, or failing that the lowest free note from 0.
int fillKeySwitch(int first, const std::array<bool, highestKeySwitchNote + 1>& used)
{
    // Example: slot 1 of an early state starts at 25; if slot 0 was saved as 25, slot 1 gets 26.
    for (int note = first; note <= highestKeySwitchNote; ++note)
        if (!used[static_cast<size_t>(note)])
            return note;
    for (int note = 0; note <= highestKeySwitchNote; ++note)
        if (!used[static_cast<size_t>(note)])
            return note;
    return first; // cannot happen with eight slots and forty notes
}

} // namespace

int parametersCarriedBy(int version)
{
    // Clamping the version keeps the array index in bounds. Version 8 gives 65, so the parameters
    // at indexes 0 to 64 must be there.
    return requiredParameterCount[static_cast<size_t>(juce::jlimit(0, currentStateVersion, version))];
}

int parametersOfSavedPreset(int version)
{
    // An index equals the number of parameters before it, so the index of guitarRange is itself
    // the count for presets from before version 6.
    return version < firstVersionWithEightKeySwitches ? TVG_PARAMETER_INDEX("guitarRange")
                                                      : parametersCarriedBy(version);
}

float fillScaleLengthInches(int guitarRangeValue, int guitarModelValue)
{
    // The bass range wins over the model: a humbucker model on it still gets 34 inches.
    if (guitarRangeValue == bassRange)
        return bassScaleInches;
    return guitarModelValue == humbuckerGuitarModel ? humbuckerGuitarScaleInches : standardScaleInches;
}

float fillGaugeLowInches(int gaugeSet)
{
    return gaugeSetLowInches[static_cast<size_t>(juce::jlimit(0, lastGaugeSet, gaugeSet))];
}
float fillGaugeHighInches(int gaugeSet)
{
    return gaugeSetHighInches[static_cast<size_t>(juce::jlimit(0, lastGaugeSet, gaugeSet))];
}

bool isWithinSavedRange(double value, const juce::NormalisableRange<float>& range)
{
    return value >= static_cast<double>(range.start) - savedValueRangeTolerance
           && value <= static_cast<double>(range.end) + savedValueRangeTolerance;
}

MissingParameterFill::MissingParameterFill(const juce::AudioProcessorValueTreeState& parametersToRead, int version,
                                           const std::function<int(const char* id, int missing)>& savedInt)
    : parameters(parametersToRead)
    , guitarModel(juce::jlimit(0, lastGuitarModel, savedInt(TVG_PARAMETER_ID("guitarModel"), 0)))
    , savedGuitarRange(savedInt(TVG_PARAMETER_ID("guitarRange"), 1))
    , savedGuitarModel(savedInt(TVG_PARAMETER_ID("guitarModel"), 0))
    , gaugeSet(savedInt(TVG_PARAMETER_ID("gaugeSet"), 1))
{
    int range = savedInt(TVG_PARAMETER_ID("guitarRange"), 0);
    if (version < firstVersionWithBaritone && range != bassRange)
        range = 0;
    // The profile depends on the model and on whether the instrument is a bass, so the other
    // ranges share one. It is fetched once here because valueOf may be called for many missing
    // parameters.
    profile = modelDefaultSettings(guitarModel, range == bassRange);
}

float MissingParameterFill::valueOf(int index) const
{
    // The fixed values for pickupBlend, techniqueEnabled and polyphony are written out, so
    // changing a default in the table does not change how older states play.
    switch (index)
    {
        case TVG_PARAMETER_INDEX("pickupBlend"):
        case TVG_PARAMETER_INDEX("techniqueEnabled"):
            return 0.0f;
        case TVG_PARAMETER_INDEX("polyphony"):
            return 4.0f;
        case TVG_PARAMETER_INDEX("scaleLength"):
            return fillScaleLengthInches(savedGuitarRange, savedGuitarModel);
        case TVG_PARAMETER_INDEX("gaugeLow"):
            return fillGaugeLowInches(gaugeSet);
        case TVG_PARAMETER_INDEX("gaugeHigh"):
            return fillGaugeHighInches(gaugeSet);
        case TVG_PARAMETER_INDEX("pickupTypeBridge"):
        case TVG_PARAMETER_INDEX("pickupTypeNeck"):
            return static_cast<float>(guitarModel);
        case TVG_PARAMETER_INDEX("ordinaryPassiveContact"):
            return profile.ordinaryPassiveContact ? 1.0f : 0.0f;
        default:
            break;
    }
    // The advanced parameters form one run of the table in the order of advancedParameterSpecs, so
    // the offset from the first one picks the field. Reordering only one of the two would fill
    // values into the wrong parameters.
    if (index >= firstAdvancedParameterIndex && index < firstAdvancedParameterIndex + advancedParameterCount)
        return profile.*advancedParameterSpecs[index - firstAdvancedParameterIndex].field;
    // The host parameter's own default, as its normalised default reads back.
    const auto* parameter = parameters.getParameter(parameterIds[static_cast<size_t>(index)]);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getDefaultValue()) : 0.0f;
}

void copyProfileValues(const EngineSettings& profile, EngineSettings& settings)
{
    settings.pickupTypeBridge = profile.pickupTypeBridge;
    settings.pickupTypeNeck = profile.pickupTypeNeck;
    for (const auto& spec : advancedParameterSpecs)
        settings.*spec.field = profile.*spec.field;
    settings.ordinaryPassiveContact = profile.ordinaryPassiveContact;
}

// A failed check returns an invalid tree at once, so the caller does not receive a half-migrated
// state. With requireCurrentVersion nothing is filled in: a single absent parameter or key switch
// refuses the state.
juce::ValueTree buildParameterState(const TavoProcessor& processor, const juce::ValueTree& state,
                                    bool requireCurrentVersion)
{
    const auto stateType = processor.valueTreeState.state.getType();
    if (state.getType() != stateType)
        return {};

    // A tree without a version property counts as version 0, and one newer than
    // currentStateVersion is refused.
    const int version = static_cast<int>(state.getProperty("version", 0));
    if (version < 0 || version > currentStateVersion)
        return {};

    std::array<ParameterInfo, parameterCount> infos;
    for (int i = 0; i < parameterCount; ++i)
        if (const auto* parameter = processor.valueTreeState.getParameter(parameterIds[static_cast<size_t>(i)]))
            infos[static_cast<size_t>(i)] = describeParameter(*parameter, parameterSpecs[static_cast<size_t>(i)]);

    juce::ValueTree output(stateType);
    std::array<bool, parameterCount> present {};

    for (const auto& child : state)
    {
        if (!child.hasType("PARAM"))
            continue;

        const auto id = child.getProperty("id").toString();
        const int index = parameterIndex(id.toStdString());
        // An id the table does not know and an id that appears twice both refuse the whole state;
        // neither is skipped.
        if (index < 0 || present[static_cast<size_t>(index)])
            return {};
        present[static_cast<size_t>(index)] = true;

        double value = 0.0;
        if (!readFiniteNumber(child.getProperty("value"), value))
            return {};

        const auto& info = infos[static_cast<size_t>(index)];
        if (!isWithinSavedRange(value, info.range))
            return {};
        if (info.stepped && std::abs(value - std::round(value)) > wholeNumberTolerance)
            return {};

        // The range check allows some slack, so the value may still lie a hair outside. With a
        // range end of 1, a saved 1.000005 passes the check and is stored as 1.
        const float stored = juce::jlimit(info.range.start, info.range.end, static_cast<float>(value));
        output.appendChild(makeParamChild(id, stored), nullptr);
    }

    // States from before a parameter existed played as these values did then.
    const MissingParameterFill fill(processor.valueTreeState, version, [&state](const char* id, int missing) {
        return childValueAsInt(state, id, missing);
    });
    for (int index = 0; index < parameterCount; ++index)
    {
        if (present[static_cast<size_t>(index)])
            continue;
        // Only parameters beyond the version's required count may be absent. In a version 8 state
        // a missing index 70 is filled, but a missing index 40 refuses the state. Below version 6
        // the count is 0, so any gap is filled.
        if (requireCurrentVersion || index < parametersCarriedBy(version))
            return {};
        output.appendChild(makeParamChild(parameterIds[static_cast<size_t>(index)], fill.valueOf(index)), nullptr);
    }

    std::array<bool, highestKeySwitchNote + 1> usedNotes {};
    for (int slot = 0; slot < keySwitchCount; ++slot)
    {
        const juce::Identifier key = keySwitchProperty(slot);
        double note = 0.0;
        if (state.hasProperty(key))
        {
            if (!readFiniteNumber(state.getProperty(key), note))
                return {};
        }
        else
        {
            if (requireCurrentVersion || version > lastVersionWithoutKeySwitches)
                return {};
            // Without saved notes, a version 5 state gets 24 to 29 for slots 0 to 5, then 6 and 7
            // for the last two slots; a version 6 state gets 0 to 7.
            const int first = version < firstVersionWithEightKeySwitches && slot < keySwitchesOfEarlyStates
                                  ? legacyKeySwitchBase + slot
                                  : slot;
            note = fillKeySwitch(first, usedNotes);
        }

        // The range tests must stand before the array lookup, which they keep in bounds. Slots are
        // settled in order, so a saved note can also clash with one just filled in for an earlier
        // slot.
        if (note < 0.0 || note > highestKeySwitchNote || note != std::floor(note)
            || usedNotes[static_cast<size_t>(note)])
            return {};
        usedNotes[static_cast<size_t>(note)] = true;
        output.setProperty(key, static_cast<int>(note), nullptr);
    }

    // Runs after the fills, so a range that was added there is covered too. Bass stays as it is
    // and any other value becomes 0.
    if (version < firstVersionWithBaritone)
    {
        auto rangeChild = output.getChildWithProperty("id", TVG_PARAMETER_ID("guitarRange"));
        if (rangeChild.isValid() && static_cast<double>(rangeChild.getProperty("value")) != bassRange)
            rangeChild.setProperty("value", 0.0, nullptr);
    }

    output.setProperty("version", currentStateVersion, nullptr);
    return output;
}

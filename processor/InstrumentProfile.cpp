/*
 * Switches the instrument by writing whole groups of parameters. applyGuitarRange() starts from a
 * range and takes the profile that belongs to it; applyGuitarModel() starts from a profile and
 * works out the range. Strings, scale, gauges and winding come from rangeSetups, the rest from
 * profileSetups and the model's default settings. Both write through InstrumentServices and
 * ParameterSettings and then raise the shared reset flag. stringGaugeAt() only reads.
 */
#include "processor/InstrumentProfile.h"

#include "engine/InstrumentVocabulary.h"
#include "engine/StringPhysics.h"
#include "processor/InstrumentServices.h"
#include "processor/ModelDefaultSettings.h"
#include "processor/ParameterSettings.h"
#include "processor/ParameterStateMigration.h"

#include <juce_core/juce_core.h>

#include <array>
#include <utility>

namespace
{
// What switching the guitar range sets up: strings, scale, gauges (thickest, thinnest), the
// profile it starts from and how many of the thickest strings are wound.
struct RangeSetup
{
    int stringCount;
    float scaleLengthInches;
    float gaugeLowInches;
    float gaugeHighInches;
    int guitarModel;
    // Counts wound flags from slot 0, not strings: the 8 of the bass row sets every flag,
    // including those beyond its four strings.
    int woundStrings;
};

// Rows follow the values of GuitarRange, which setupFor() uses as the index.
constexpr std::array<RangeSetup, 3> rangeSetups = { {
    { 6, 25.5f, 0.046f, 0.01f, 0, 3 },  // standard
    { 6, 27.0f, 0.068f, 0.014f, 0, 3 }, // baritone
    { 4, 34.0f, 0.105f, 0.045f, 3, 8 }, // bass
} };

// Choosing a profile strings a bass with only its four playing strings wound, and gives the
// humbucker guitar its shorter scale (humbuckerGuitarScaleInches).
constexpr int profileBassWoundStrings = 4;

// Where each profile puts its pickups (fractions of the scale) and how stiff its strings are.
struct ProfileSetup
{
    float stiffness;
    float bridgePickup;
    float neckPickup;
    float pickupBlend;
};

// Rows follow the values of GuitarModel. P and MM have both pickups at one position and a blend of
// 0.
constexpr std::array<ProfileSetup, 6> profileSetups = { {
    { 0.12f, 0.095f, 0.22f, 0.5f },   // S
    { 0.13f, 0.08f, 0.22f, 0.35f },   // T
    { 0.11f, 0.105f, 0.225f, 0.35f }, // LP
    { 0.08f, 0.17f, 0.17f, 0.0f },    // P
    { 0.07f, 0.075f, 0.22f, 0.5f },   // J
    { 0.09f, 0.105f, 0.105f, 0.0f },  // MM
} };

constexpr int woundParameterCount = 8;

// "wound0".."wound7" sit together in the parameter table.
const char* woundId(int slot) { return parameterIds[static_cast<size_t>(TVG_PARAMETER_INDEX("wound0") + slot)]; }

// Does no bounds check, so callers must pass one of the three enum values; applyGuitarRange clamps
// its argument for this.
const RangeSetup& setupFor(GuitarRange range) { return rangeSetups[static_cast<size_t>(range)]; }
} // namespace

InstrumentProfile::InstrumentProfile(InstrumentServices& instrumentToChange, std::atomic<bool>& resetRequestFlag,
                                     ParameterSettings& parametersToWrite)
    : instrument(instrumentToChange)
    , resetRequested(resetRequestFlag)
    , parameters(parametersToWrite)
{
}

// Reads all settings, replaces the profile's share and writes them back. The range in those
// settings decides between bass and guitar defaults.
void InstrumentProfile::writeProfileValues(int model)
{
    auto settings = parameters.readEngineSettings();
    copyProfileValues(modelDefaultSettings(model, settings.guitarRange == static_cast<int>(GuitarRange::bass)),
                      settings);
    parameters.writeEngineSettings(settings);
}

void InstrumentProfile::applyGuitarRange(GuitarRange range)
{
    // The enum may have been cast from any integer, so it is limited before it becomes an index: 7
    // turns into bass, -1 into standard.
    const auto r = static_cast<GuitarRange>(juce::jlimit(0, 2, static_cast<int>(range)));
    const auto& setup = setupFor(r);

    instrument.setParameterById(TVG_PARAMETER_ID("guitarRange"), static_cast<float>(r));
    instrument.setParameterById(TVG_PARAMETER_ID("stringCount"), static_cast<float>(setup.stringCount));
    instrument.setParameterById(TVG_PARAMETER_ID("scaleLength"), setup.scaleLengthInches);
    instrument.setParameterById(TVG_PARAMETER_ID("gaugeLow"), setup.gaugeLowInches);
    instrument.setParameterById(TVG_PARAMETER_ID("gaugeHigh"), setup.gaugeHighInches);
    instrument.setParameterById(TVG_PARAMETER_ID("guitarModel"), static_cast<float>(setup.guitarModel));
    // All eight flags are written, so none is left over from the previous instrument: standard
    // gives 1 to slots 0 to 2 and 0 to slots 3 to 7.
    for (int slot = 0; slot < woundParameterCount; ++slot)
        instrument.setParameterById(woundId(slot), slot < setup.woundStrings ? 1.0f : 0.0f);

    // Must follow the guitarRange write above, because writeProfileValues reads the range back.
    writeProfileValues(setup.guitarModel);
    // Raised after the new values are stored, so the reset it asks for finds them in place.
    resetRequested.store(true);
}

void InstrumentProfile::applyGuitarModel(int model)
{
    auto settings = parameters.readEngineSettings();
    const int m = juce::jlimit(0, 5, model);
    const bool bassProfile = m >= firstBassModel;

    // A bass profile forces the bass range. A guitar profile keeps baritone but leaves bass for
    // standard: model 1 on a bass goes back to six strings at 25.5 inches.
    GuitarRange range = GuitarRange::bass;
    if (!bassProfile)
        range = settings.guitarRange == static_cast<int>(GuitarRange::baritone) ? GuitarRange::baritone
                                                                                : GuitarRange::standard;
    const auto& setup = setupFor(range);
    float scaleLength = setup.scaleLengthInches;
    // The shorter scale applies to the standard range only; the same profile on a baritone keeps
    // 27 inches.
    if (range == GuitarRange::standard && m == static_cast<int>(GuitarModel::humbuckerLP))
        scaleLength = humbuckerGuitarScaleInches;
    const int woundStrings = bassProfile ? profileBassWoundStrings : setup.woundStrings;

    copyProfileValues(modelDefaultSettings(m, bassProfile), settings);
    // These two profiles play without a neck pickup. This comes after the copy, so the model's
    // defaults cannot replace it.
    if (m == static_cast<int>(GuitarModel::splitCoilP) || m == static_cast<int>(GuitarModel::humbuckerMM))
        settings.pickupTypeNeck = pickupTypeOff;

    const auto& profile = profileSetups[static_cast<size_t>(m)];
    instrument.setParameterById(TVG_PARAMETER_ID("guitarModel"), static_cast<float>(m));
    instrument.setParameterById(TVG_PARAMETER_ID("guitarRange"), static_cast<float>(range));
    instrument.setParameterById(TVG_PARAMETER_ID("stringCount"), static_cast<float>(setup.stringCount));
    instrument.setParameterById(TVG_PARAMETER_ID("scaleLength"), scaleLength);
    instrument.setParameterById(TVG_PARAMETER_ID("stiffness"), profile.stiffness);
    instrument.setParameterById(TVG_PARAMETER_ID("gaugeLow"), setup.gaugeLowInches);
    instrument.setParameterById(TVG_PARAMETER_ID("gaugeHigh"), setup.gaugeHighInches);
    for (int slot = 0; slot < woundParameterCount; ++slot)
        instrument.setParameterById(woundId(slot), slot < woundStrings ? 1.0f : 0.0f);
    instrument.setParameterById(TVG_PARAMETER_ID("pickup"), profile.bridgePickup);
    instrument.setParameterById(TVG_PARAMETER_ID("pickupNeck"), profile.neckPickup);
    instrument.setParameterById(TVG_PARAMETER_ID("pickupBlend"), profile.pickupBlend);

    parameters.writeEngineSettings(settings);
    // Unlike applyGuitarRange, a profile change also stops the UI sounds and notifies the host,
    // the latter once everything is written.
    instrument.stopUiSounds();
    resetRequested.store(true);
    instrument.notifyHostOfStateChange(false);
}

float InstrumentProfile::stringGaugeAt(int index) const
{
    // The gauges the engine plays, from its own settings clamp and spread.
    const EngineSettings settings = clampEngineSettings(parameters.readEngineSettings());
    // An index outside the strings gives the nearest one: with four strings, 9 reads string 3 and
    // -1 reads string 0.
    return static_cast<float>(gaugeInches(settings, juce::jlimit(0, clampedStringCount(settings) - 1, index)));
}

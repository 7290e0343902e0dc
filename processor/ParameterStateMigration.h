#pragma once

#include "engine/EngineSettings.h"
#include "processor/ModelDefaultSettings.h"
#include "processor/ReadFiniteNumber.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class TavoProcessor;

// The newest state version written; every version from 0 up to it is read.
inline constexpr int currentStateVersion = 11;

// Slack allowed when a saved number is compared with a parameter's range: JUCE's number text
// does not round-trip every float exactly, so a value saved at a range end may read back a
// hair outside it.
inline constexpr double savedValueRangeTolerance = 0.00001;

// True when `value` lies within [start, end] widened by savedValueRangeTolerance.
bool isWithinSavedRange(double value, const juce::NormalisableRange<float>& range);

// Copies the fields that belong to a profile (both pickup types, ordinaryPassiveContact and the
// 18 advanced values) from `profile` into `settings`.
void copyProfileValues(const EngineSettings& profile, EngineSettings& settings);

// The versions at which parts of the state arrived.
// Before this one the range was only ever Standard or Bass; other values read as Standard. The
// cabinet arrived with it.
inline constexpr int firstVersionWithBaritone = 7;
inline constexpr int firstVersionWithCabinet = 7;
// Before this one only the first six key switches were kept.
inline constexpr int firstVersionWithEightKeySwitches = 6;
inline constexpr int keySwitchesOfEarlyStates = 6;

// The saved-state property of a string slot's key-switch note.
inline juce::Identifier keySwitchProperty(int slot) { return "keySwitch" + juce::String(slot); }

// How many leading parameters a state of `version` must carry (none before version 6).
int parametersCarriedBy(int version);
// How many a saved preset carries, as a preset baseline or a ".tvg" file: from version 6 as a
// state does, before it the parameters before the guitar range.
int parametersOfSavedPreset(int version);

// Values that older states and baselines lack: the scale of their instrument and the strings of
// their gauge set.
float fillScaleLengthInches(int guitarRangeValue, int guitarModelValue);
float fillGaugeLowInches(int gaugeSet);
float fillGaugeHighInches(int gaugeSet);

// What a state or preset baseline saved before a parameter existed plays in its place: the
// instrument it was saved for decides the scale, the strings and the profile's values, and every
// other parameter plays as it did then. `savedInt(id, missing)` reads a whole number the older
// state carries.
class MissingParameterFill
{
public:
    MissingParameterFill(const juce::AudioProcessorValueTreeState& parameters, int version,
                         const std::function<int(const char* id, int missing)>& savedInt);

    float valueOf(int index) const;

private:
    const juce::AudioProcessorValueTreeState& parameters;
    int guitarModel = 0;      // the saved profile, within the models
    int savedGuitarRange = 1; // as saved: the scale length reads these two
    int savedGuitarModel = 0;
    int gaugeSet = 1;
    EngineSettings profile; // the profile's own values
};

// Validates a state tree of any readable version and migrates it to the current form: one PARAM
// child per parameter inside its range, eight distinct key switches 0..39 and the current
// version. Returns an invalid tree when the state is refused.
juce::ValueTree buildParameterState(const TavoProcessor& processor, const juce::ValueTree& state,
                                    bool requireCurrentVersion);

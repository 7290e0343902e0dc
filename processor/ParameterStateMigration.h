#pragma once

#include "engine/EngineSettings.h"
#include "processor/ModelDefaultSettings.h"
#include "processor/ReadFiniteNumber.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

// Values that older states and baselines lack: the scale of their instrument and the strings of
// their gauge set.
float fillScaleLengthInches(int guitarRangeValue, int guitarModelValue);
float fillGaugeLowInches(int gaugeSet);
float fillGaugeHighInches(int gaugeSet);

// Validates a state tree of any readable version and migrates it to the current form: one PARAM
// child per parameter inside its range, eight distinct key switches 0..39 and the current
// version. Returns an invalid tree when the state is refused.
juce::ValueTree buildParameterState(const TavoProcessor& processor, const juce::ValueTree& state,
                                    bool requireCurrentVersion);

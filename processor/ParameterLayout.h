#pragma once

#include "engine/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The host's 90 parameters, built from parameterSpecs in table order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// A parameter's range as the host sees it.
juce::NormalisableRange<float> parameterRange(const ParameterSpec& spec);

// A choice parameter's item texts, as the host shows them.
juce::StringArray choiceTexts(const ParameterChoices& choices);

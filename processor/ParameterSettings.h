#pragma once

#include "engine/EngineSettings.h"
#include "processor/EffectSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The strum parameters as the scheduler takes them, unrounded.
struct StrumSettings
{
    float timeMs;
    float dynamics;
    bool enabled;
};

// Reads the 90 parameters into the engine's and the effects' settings and writes values back as
// host gestures, all by the parameter table. The readers run on the audio thread (one atomic load
// per parameter, no lookups); the writers on the message thread.
class ParameterSettings
{
public:
    explicit ParameterSettings(juce::AudioProcessorValueTreeState& state);

    EngineSettings readEngineSettings() const;
    EffectSettings readEffectSettings() const;
    StrumSettings readStrumSettings() const;

    // Writes the fields a profile sets: both pickup types, the advanced rows and
    // ordinaryPassiveContact.
    void writeEngineSettings(const EngineSettings& settings);

    // One complete host gesture per call, snapped to the parameter's range and step. An unknown
    // id or NaN changes nothing.
    void setParameterById(const char* id, float value);
    // The stored value of a parameter, 0 for an unknown id.
    float getParameterValue(const char* id) const;
    // The raw value of parameter `index` in its own units: one atomic load, any thread.
    float rawValue(int index) const;

private:
    float readReal(int index) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::array<std::atomic<float>*, parameterCount> rawValues {};
};

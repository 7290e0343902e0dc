#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// JUCE's reverb, fully wet, mixed into the signal by the reverb mix.
class ReverbStage : public EffectStage<ReverbStage>
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    bool isQuiet() const;

private:
    friend class EffectStage<ReverbStage>;

    // A resting or silent block: the reverb gives zeros.
    void skipTime(int m) { output.update(true, m); }
    void clearMemory();
    // Samples until what the combs hold has fallen 100 dB.
    int32_t tailSamples() const;

    juce::Reverb reverb;
    double sampleRate = 48000.0;

    // A reverb fed and giving nothing but zeros for this long holds nothing.
    int32_t memorySamples = 0;
    // One pass around the longest comb.
    int32_t combLoopSamples = 0;
    ZeroRun output;
    // juce::Reverb ramps its own parameters while it runs; it must run until the ramp is done.
    int32_t parameterRampSamples = 0;
    float roomSize = -1.0f;
    float damping = -1.0f;
};

#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// JUCE's reverb, fully wet, mixed into the signal by the reverb mix.
class ReverbStage
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    void skip(float* const*, int m) { skip(m); }
    bool isQuiet() const;
    // Before a block: true while the switched-off stage rests (`allowed` false keeps it running).
    bool rests(bool allowed);
    // A resting block: the signal passes; the mix moves on.
    void bypass(float* const*, int m) { skip(m); }
    void finishBlock(bool inputSilent, int m)
    {
        input.update(inputSilent, m);
        rest.advance(m);
    }

private:
    void skip(int m);
    void clearMemory();
    // Samples until what the combs hold has fallen 100 dB.
    int32_t tailSamples() const;

    juce::Reverb reverb;
    juce::AudioBuffer<float> wetBuffer;
    double sampleRate = 48000.0;
    EffectRamp mix;

    // A reverb fed and giving nothing but zeros for this long holds nothing.
    int32_t memorySamples = 0;
    // One pass around the longest comb.
    int32_t combLoopSamples = 0;
    ZeroRun input, output;
    // juce::Reverb ramps its own parameters while it runs; it must run until the ramp is done.
    int32_t parameterRampSamples = 0;
    float roomSize = -1.0f;
    float damping = -1.0f;
    StageRest rest;
};

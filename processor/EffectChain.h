#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Stand-in until the effect chain lands: passes channels 0 and 1 through with non-finite
// samples silenced, and silences every other channel.
class EffectChain
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void reset() {}
    void updateParameters() {}
    void release() { prepared = false; }
    bool isPrepared() const { return prepared; }
    void process(juce::AudioBuffer<float>& buffer, int numSamples);

private:
    bool prepared = false;
};

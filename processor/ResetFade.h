#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class EffectChain;
class StringEngine;

// A playback reset inside a block would cut whatever sounds to zero at once: a click. Before
// such a reset, what the engine and the effect chain would have gone on to play is rendered
// ahead and faded out over 5 ms; after it, that tail is mixed into the output from the block's
// start. The reset keeps its place and its timing. Buffers are allocated by prepare, so the audio
// thread never allocates here.
class ResetFade
{
public:
    static constexpr double fadeSeconds = 0.005;

    // Allocates the buffers for the rate and drops any pending tail.
    void prepare(double sampleRate);

    // Cuts between beginBlock and endBlock fade out; others (prepare, release) drop the tail.
    void beginBlock()
    {
        inBlock = true;
        capturedInBlock = false;
    }
    void endBlock() { inBlock = false; }

    // Called just before what sounds is cut (a playback reset, or the engine taking structural
    // settings). The first cut of a block renders the fade-out; by a later one nothing has
    // sounded since.
    void fadeOut(StringEngine& engine, EffectChain& chain);

    // Adds the next samples of the pending tail to channels 0 and 1.
    void mixInto(juce::AudioBuffer<float>& buffer, int numSamples);

private:
    juce::AudioBuffer<float> tail;    // the faded tail, played from tailPosition
    juce::AudioBuffer<float> scratch; // what the engine and chain render ahead
    int fadeLength = 0;
    int tailPosition = 0;
    int tailRemaining = 0;
    bool inBlock = false;
    bool capturedInBlock = false;
};

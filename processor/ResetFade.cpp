/*
 * Keeps one stereo tail with a read position and a remaining count, which fadeOut fills and
 * mixInto drains across blocks. Rendering ahead advances the engine and the chain, so fadeOut has
 * to run before they are reset. Until prepare has set a length, fadeOut captures nothing.
 */
#include "processor/ResetFade.h"

#include "engine/EngineRandom.h"
#include "engine/StringEngine.h"
#include "processor/EffectChain.h"

#include <algorithm>
#include <cmath>

void ResetFade::prepare(double sampleRate)
{
    // At 48 kHz this gives 240 samples.
    fadeLength = std::max(2, static_cast<int>(fadeSeconds * sampleRate));
    tail.setSize(2, fadeLength);
    scratch.setSize(2, fadeLength);
    tail.clear();
    tailPosition = 0;
    tailRemaining = 0;
}

void ResetFade::fadeOut(StringEngine& engine, EffectChain& chain)
{
    if (!inBlock || fadeLength < 1)
    {
        tailRemaining = 0;
        return;
    }
    if (capturedInBlock)
        return;
    capturedInBlock = true;

    // A tail still playing from an earlier reset keeps playing under the new one.
    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = tail.getWritePointer(channel);
        // Moves the unplayed part to the front: with 64 of 240 samples played, 64..239 go to
        // 0..175 and the rest is zeroed.
        if (tailPosition > 0)
            std::copy_n(samples + tailPosition, tailRemaining, samples);
        std::fill(samples + tailRemaining, samples + fadeLength, 0.0f);
    }
    // Reset only after the loop, as both channels need the old position.
    tailPosition = 0;

    scratch.clear();
    engine.render(scratch.getWritePointer(0), scratch.getWritePointer(1), fadeLength);
    chain.process(scratch, fadeLength);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* ahead = scratch.getReadPointer(channel);
        float* samples = tail.getWritePointer(channel);
        for (int i = 0; i < fadeLength; ++i)
        {
            // Falls to exactly 0 at the last sample, so the tail ends in silence.
            const double x = 1.0 - static_cast<double>(i + 1) / fadeLength;
            samples[i] += static_cast<float>(smoothFade(x)) * ahead[i];
        }
    }
    tailRemaining = fadeLength;
}

void ResetFade::mixInto(juce::AudioBuffer<float>& buffer, int numSamples)
{
    // A 240-sample tail in blocks of 64 plays as 64, 64, 64 and 48.
    const int m = std::min({ numSamples, tailRemaining, buffer.getNumSamples() });
    if (m < 1 || buffer.getNumChannels() < 2)
        return;
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::add(buffer.getWritePointer(channel), tail.getReadPointer(channel, tailPosition),
                                         m);
    tailPosition += m;
    tailRemaining -= m;
}

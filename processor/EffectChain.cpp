#include "processor/EffectChain.h"

#include <cmath>

void EffectChain::prepare(double, int) { prepared = true; }

void EffectChain::process(juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer(channel);
        if (channel >= 2)
        {
            juce::FloatVectorOperations::clear(samples, numSamples);
            continue;
        }
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
}

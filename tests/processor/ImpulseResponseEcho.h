#pragma once

#include "processor/EffectChain.h"

#include <cmath>

// Impulse responses that are one delayed click, so the echo of a click sent through the cabinet
// shows which response plays.
namespace impulse_response_echo
{
inline PendingImpulseResponse* delayedImpulseResponse(int delay, double sampleRate)
{
    auto* record = new PendingImpulseResponse();
    record->buffer.setSize(1, delay + 1);
    record->buffer.clear();
    record->buffer.setSample(0, delay, 1.0f);
    record->sampleRate = sampleRate;
    return record;
}

// The cabinet alone, with its filters out of the way.
inline EffectSettings cabinetOnly()
{
    EffectSettings cab;
    cab.cabEnabled = true;
    cab.cabLowCut = 10.0f;
    cab.cabHighCut = 20000.0f;
    return cab;
}

// One block with a click at its start through the chain; the sample where the output is loudest.
inline int clickEcho(EffectChain& chain, juce::AudioBuffer<float>& buffer)
{
    const int samples = buffer.getNumSamples();
    buffer.clear();
    buffer.setSample(0, 0, 1.0f);
    buffer.setSample(1, 0, 1.0f);
    chain.process(buffer, samples);
    int loudest = 0;
    for (int i = 1; i < samples; ++i)
        if (std::abs(buffer.getSample(0, i)) > std::abs(buffer.getSample(0, loudest)))
            loudest = i;
    return loudest;
}
} // namespace impulse_response_echo

#include "processor/EffectChain.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampOr(float value, float minimum, float maximum, float fallback)
{
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : fallback;
}
} // namespace

EffectChain::EffectChain() = default;

EffectChain::~EffectChain()
{
    delete pendingImpulseResponse.exchange(nullptr);
    freeRetiredImpulseResponses();
}

void EffectChain::freeRetiredImpulseResponses()
{
    auto* record = retiredImpulseResponses.exchange(nullptr, std::memory_order_acquire);
    while (record != nullptr)
    {
        auto* next = record->next;
        delete record;
        record = next;
    }
}

void EffectChain::handOverImpulseResponse(PendingImpulseResponse* record)
{
    freeRetiredImpulseResponses();
    delete pendingImpulseResponse.exchange(record, std::memory_order_acq_rel);
}

// The emptied record is parked for the message thread to delete: the audio thread never frees.
void EffectChain::retire(PendingImpulseResponse* record)
{
    record->next = retiredImpulseResponses.load(std::memory_order_relaxed);
    while (!retiredImpulseResponses.compare_exchange_weak(record->next, record, std::memory_order_release,
                                                          std::memory_order_relaxed))
    {
    }
}

void EffectChain::takePendingImpulseResponse()
{
    if (auto* record = pendingImpulseResponse.exchange(nullptr, std::memory_order_acq_rel))
    {
        cabinet.loadImpulseResponse(*record);
        retire(record);
    }
}

void EffectChain::prepare(double newSampleRate, int newMaximumBlockSize)
{
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    maximumBlockSize = std::max(1, newMaximumBlockSize);
    signalBuffer.setSize(2, maximumBlockSize);

    drive.prepare(sampleRate, maximumBlockSize);
    // A response waiting now is built with the convolution, before the first block.
    auto* handedOver = pendingImpulseResponse.exchange(nullptr, std::memory_order_acq_rel);
    cabinet.prepare(sampleRate, maximumBlockSize, handedOver);
    if (handedOver != nullptr)
        retire(handedOver);
    modulation.prepare(sampleRate, maximumBlockSize);
    delay.prepare(sampleRate, maximumBlockSize);
    reverb.prepare(sampleRate, maximumBlockSize);

    updateParameters(settings);
    reset();
    prepared = true;
}

void EffectChain::updateParameters(const EffectSettings& newSettings)
{
    auto& s = settings;
    s = newSettings;
    for (const auto& [index, field] : effectWholeFields)
        s.*field = clampToRange(s.*field, parameterSpecs[static_cast<size_t>(index)]);
    // The cabinet filters take their whole design span, wider than the host's range: direct callers use it.
    for (const auto& [index, field] : effectRealFields)
        if (field != &EffectSettings::cabLowCut && field != &EffectSettings::cabHighCut)
            s.*field = clampToRange(s.*field, parameterSpecs[static_cast<size_t>(index)]);
    s.cabLowCut = clampOr(s.cabLowCut, 10.0f, 2000.0f, TVG_PARAMETER_SPEC("cabLowCut").defaultValue);
    s.cabHighCut = clampOr(s.cabHighCut, 500.0f, 20000.0f, TVG_PARAMETER_SPEC("cabHighCut").defaultValue);

    drive.setParameters(s);
    cabinet.setParameters(s);
    modulation.setParameters(s);
    delay.setParameters(s);
    reverb.setParameters(s);
}

void EffectChain::reset()
{
    drive.reset();
    cabinet.reset();
    modulation.reset();
    delay.reset();
    reverb.reset();
    restingStageCount = 0;
}

void EffectChain::process(juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (!prepared)
    {
        buffer.clear();
        return;
    }

    takePendingImpulseResponse();

    const int channels = buffer.getNumChannels();
    numSamples = std::min(numSamples, buffer.getNumSamples());
    if (channels < 1 || numSamples < 1)
        return;

    restingStageCount = 5;
    for (int offset = 0; offset < numSamples; offset += maximumBlockSize)
        processSubBlock(buffer, offset, std::min(maximumBlockSize, numSamples - offset));

    for (int channel = 2; channel < channels; ++channel)
        juce::FloatVectorOperations::clear(buffer.getWritePointer(channel), numSamples);
}

// One stage on one sub-block: it rests while switched off, skips a silent block while it holds
// nothing (it would only compute zeros), and computes otherwise. `silent` comes in true when the
// signal is known to be zero and goes out true when the stage left zeros without computing, so
// the next stage needs no look at the signal. True when the stage computed nothing.
template <typename Stage>
bool EffectChain::runStage(Stage& stage, float* const* signal, int m, bool& silent)
{
    const bool inputSilent = silent || stereoIsZero(signal, m);
    bool computed = false;
    silent = false;
    if (stage.rests(switchedOffResting))
    {
        stage.bypass(signal, m);
    }
    else if (silenceSkipping && inputSilent && stage.isQuiet())
    {
        stage.skip(signal, m);
        silent = true;
    }
    else
    {
        stage.process(signal, m);
        computed = true;
    }
    stage.finishBlock(inputSilent, m);
    return !computed;
}

void EffectChain::processSubBlock(juce::AudioBuffer<float>& buffer, int offset, int m)
{
    const int channels = buffer.getNumChannels();
    float* const* signal = signalBuffer.getArrayOfWritePointers();
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* source = buffer.getReadPointer(std::min(channel, channels - 1), offset);
        for (int i = 0; i < m; ++i)
            signal[channel][i] = std::isfinite(source[i]) ? source[i] : 0.0f;
    }

    bool silent = false;
    int resting = 0;
    resting += runStage(drive, signal, m, silent);
    resting += runStage(cabinet, signal, m, silent);
    resting += runStage(modulation, signal, m, silent);
    resting += runStage(delay, signal, m, silent);
    resting += runStage(reverb, signal, m, silent);

    for (int channel = 0; channel < std::min(2, channels); ++channel)
        juce::FloatVectorOperations::copy(buffer.getWritePointer(channel, offset), signal[channel], m);

    restingStageCount = std::min(restingStageCount, resting);
}

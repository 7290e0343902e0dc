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
    while (! retiredImpulseResponses.compare_exchange_weak(record->next, record, std::memory_order_release,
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
    modulation.prepare(sampleRate);
    delay.prepare(sampleRate);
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
    if (! prepared)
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

// Each stage skips when its input is silent and it holds nothing; a stage that skipped leaves
// silence, so the next one needs no look at the signal.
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

    const bool driveSilent = stereoIsZero(signal, m);
    const bool skipsDrive = silenceSkipping && driveSilent && drive.isQuiet();
    skipsDrive ? drive.skip(signal, m) : drive.process(signal, m);
    drive.noteInput(driveSilent, m);

    const bool cabinetSilent = skipsDrive || stereoIsZero(signal, m);
    const bool skipsCabinet = silenceSkipping && cabinetSilent && cabinet.isQuiet();
    skipsCabinet ? cabinet.skip(m) : cabinet.process(signal, m);
    cabinet.noteInput(cabinetSilent, m);

    const bool modulationSilent = skipsCabinet || stereoIsZero(signal, m);
    const bool skipsModulation = silenceSkipping && modulationSilent && modulation.isQuiet();
    skipsModulation ? modulation.skip(m) : modulation.process(signal, m);
    modulation.noteInput(modulationSilent, m);

    const bool delaySilent = skipsModulation || stereoIsZero(signal, m);
    const bool skipsDelay = silenceSkipping && delaySilent && delay.isQuiet();
    skipsDelay ? delay.skip(m) : delay.process(signal, m);

    const bool reverbSilent = skipsDelay || stereoIsZero(signal, m);
    const bool skipsReverb = silenceSkipping && reverbSilent && reverb.isQuiet();
    skipsReverb ? reverb.skip(m) : reverb.process(signal, m);
    reverb.noteInput(reverbSilent, m);

    for (int channel = 0; channel < std::min(2, channels); ++channel)
        juce::FloatVectorOperations::copy(buffer.getWritePointer(channel, offset), signal[channel], m);

    restingStageCount = std::min(restingStageCount, int(skipsDrive) + int(skipsCabinet) + int(skipsModulation)
                                                        + int(skipsDelay) + int(skipsReverb));
}

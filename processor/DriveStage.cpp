#include "processor/DriveStage.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int oversamplingFactor = 4;
constexpr float fuzzBias = 0.32f;
constexpr float fuzzDrive = 2.2f;
constexpr float fuzzLevel = 0.8f;
constexpr double dcBlockerCornerHz = 15.0;
constexpr double rampSeconds = 0.02;
} // namespace

DriveStage::DriveStage() : oversampling(2)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    oversampling.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    oversampling.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.1f, -80.0f, 0.12f, -65.0f);
}

void DriveStage::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareStage(sampleRate, maximumBlockSize, rampSeconds);

    oversampling.initProcessing(static_cast<size_t>(maximumBlockSize));
    oversampling.reset();
    const int oversamplingLatency = static_cast<int>(std::lround(oversampling.getLatencyInSamples()));
    wetCompensationSamples = std::max(0, alignmentDelaySamples - oversamplingLatency);

    // The mix ramps at the host rate; gain and weights advance once per oversampled sample.
    const int oversampledRamp = static_cast<int>(std::floor(oversamplingFactor * sampleRate * rampSeconds));
    gain.reset(oversampledRamp);
    for (auto& weight : typeWeights)
        weight.reset(oversampledRamp);

    dcBlockerCoefficient = static_cast<float>(std::exp(-twoPi * dcBlockerCornerHz / sampleRate));

    // The oversampler's filters are FIR: twice their latency of zero input leaves them empty.
    const int oversamplerMemory = 2 * static_cast<int>(std::ceil(oversampling.getLatencyInSamples())) + 16;
    memorySamples = std::max(ringLength, oversamplerMemory);
}

void DriveStage::setParameters(const EffectSettings& s)
{
    setMix(s.driveEnabled, s.driveMix);
    setRampTarget(gain, static_cast<float>(std::pow(10.0, static_cast<double>(s.driveDb) / 20.0)));
    for (int type = 0; type < 3; ++type)
        setRampTarget(typeWeights[static_cast<size_t>(type)], type == s.driveType ? 1.0f : 0.0f);
}

void DriveStage::reset()
{
    clearMemory();
    for (auto& ring : dryRing)
        ring.fill(0.0f);
    ringWriteIndex = 0;
    settleRamps({ &gain, &typeWeights[0], &typeWeights[1], &typeWeights[2] });
    resetStage();
}

// Everything of the wet path; the dry ring is the chain's latency and always runs.
void DriveStage::clearMemory()
{
    oversampling.reset();
    for (auto& ring : wetRing)
        ring.fill(0.0f);
    dcBlockerInput.fill(0.0f);
    dcBlockerOutput.fill(0.0f);
    wetWrites = ZeroRun {};
}

void DriveStage::process(float* const* signal, int m)
{
    const float* const* shaped = fed(signal, m);
    auto upsampled = oversampling.processSamplesUp(juce::dsp::AudioBlock<const float>(shaped, 2, 0, static_cast<size_t>(m)));
    float* up[2] = { upsampled.getChannelPointer(0), upsampled.getChannelPointer(1) };
    const int upCount = static_cast<int>(upsampled.getNumSamples());
    const float fuzzOffset = std::tanh(fuzzBias);
    float levelGain = std::numeric_limits<float>::quiet_NaN();
    float level = 1.0f;

    for (int i = 0; i < upCount; ++i)
    {
        const float g = gain.getNextValue();
        const float w0 = typeWeights[0].getNextValue();
        const float w1 = typeWeights[1].getNextValue();
        const float w2 = typeWeights[2].getNextValue();
        if (! (g == levelGain))
        {
            levelGain = g;
            level = 1.0f / std::sqrt(g);
        }
        for (auto* samples : up)
        {
            const float x = g * samples[i];
            float y = w1 * std::clamp(x, -1.0f, 1.0f);
            if (w0 != 0.0f)
                y += w0 * std::tanh(x);
            // Zero in is exactly zero out, whichever tanh the compiler picked for the offset.
            if (w2 != 0.0f && x != 0.0f)
                y += w2 * fuzzLevel * (std::tanh(fuzzDrive * x + fuzzBias) - fuzzOffset);
            samples[i] = y * level;
        }
    }

    juce::dsp::AudioBlock<float> wetBlock(stageBuffer.getArrayOfWritePointers(), 2, 0, static_cast<size_t>(m));
    oversampling.processSamplesDown(wetBlock);

    const float* b[2] = { stageBuffer.getReadPointer(0), stageBuffer.getReadPointer(1) };
    const float c = dcBlockerCoefficient;
    bool wetWritten = false;
    for (int i = 0; i < m; ++i)
    {
        const float d = mix.getNextValue();
        const int w = ringWriteIndex;
        const int dryRead = (w - alignmentDelaySamples) & (ringLength - 1);
        const int wetRead = (w - wetCompensationSamples) & (ringLength - 1);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            dryRing[ch][static_cast<size_t>(w)] = signal[ch][i];
            const float x = b[ch][i];
            const float y = flushTinyFloat(c * dcBlockerOutput[ch] + x - dcBlockerInput[ch]);
            dcBlockerInput[ch] = x;
            dcBlockerOutput[ch] = y;
            wetRing[ch][static_cast<size_t>(w)] = y;
            wetWritten |= y != 0.0f;
            const float dryDelayed = dryRing[ch][static_cast<size_t>(dryRead)];
            const float wetDelayed = wetRing[ch][static_cast<size_t>(wetRead)];
            signal[ch][i] = mixWet(dryDelayed, wetDelayed, d);
        }
        ringWriteIndex = (w + 1) & (ringLength - 1);
    }
    wetWrites.update(! wetWritten, m);
}

// Gain and weights advance once per oversampled sample.
void DriveStage::skipTime(int m)
{
    skipRamps({ &gain, &typeWeights[0], &typeWeights[1], &typeWeights[2] }, oversamplingFactor * m);
}

void DriveStage::bypass(float* const* signal, int m)
{
    moveOn(m);
    for (int i = 0; i < m; ++i)
    {
        const int w = ringWriteIndex;
        const int dryRead = (w - alignmentDelaySamples) & (ringLength - 1);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            dryRing[ch][static_cast<size_t>(w)] = signal[ch][i];
            signal[ch][i] = dryRing[ch][static_cast<size_t>(dryRead)];
        }
        ringWriteIndex = (w + 1) & (ringLength - 1);
    }
}

void DriveStage::skip(float* const* signal, int m)
{
    moveOn(m);
    ringWriteIndex = (ringWriteIndex + m) & (ringLength - 1);
    wetWrites.update(true, m);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear(signal[channel], m);
}

bool DriveStage::isQuiet() const
{
    return input.atLeast(memorySamples) && wetWrites.atLeast(ringLength) && pairIsZero(dcBlockerInput)
        && pairIsZero(dcBlockerOutput);
}

#include "processor/DriveStage.h"

#include "engine/MathConstants.h"
#include "processor/BlockTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int oversamplingFactor = DriveOversampler::factor;
constexpr float fuzzBias = 0.32f;
constexpr float fuzzDrive = 2.2f;
constexpr float fuzzLevel = 0.8f;
constexpr double dcBlockerCornerHz = 15.0;
} // namespace

void DriveStage::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareStage(sampleRate, maximumBlockSize);

    oversampling.prepare(maximumBlockSize);
    // Rows padded to whole groups of eight for blockTanh; the padding stays zero.
    const auto rowLength = static_cast<size_t>((oversamplingFactor * maximumBlockSize + 7) / 8 * 8);
    for (auto& row : shaperRows)
        row.assign(rowLength, 0.0f);
    const int oversamplingLatency = static_cast<int>(std::lround(oversampling.getLatencyInSamples()));
    wetCompensationSamples = std::max(0, alignmentDelaySamples - oversamplingLatency);

    // The mix ramps at the host rate; gain and weights advance once per oversampled sample.
    const int oversampledRamp = static_cast<int>(std::floor(oversamplingFactor * sampleRate * mixRampSeconds));
    gain.reset(oversampledRamp);
    for (auto& weight : typeWeights)
        weight.reset(oversampledRamp);

    dcBlockerCoefficient = static_cast<float>(std::exp(-twoPi * dcBlockerCornerHz / sampleRate));

    // The oversampler's filters are FIR: their memory's length of zero input leaves them empty.
    memorySamples = std::max(ringLength, oversampling.memorySamples());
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
    const auto up = oversampling.processSamplesUp(shaped, m);
    // The engine plays one signal on both channels: the oversampler then runs one.
    const int channels = oversampling.channelsRun();
    const int upCount = DriveOversampler::factor * m;
    const float fuzzOffset = std::tanh(fuzzBias);

    // The ramps sample by sample first, then each channel a block at a time: the curves' tanh eight
    // samples at once, and only for a curve whose weight is not 0 somewhere in the block.
    float* g = shaperRows[gainRow].data();
    float* w0 = shaperRows[overdriveRow].data();
    float* w1 = shaperRows[distortionRow].data();
    float* w2 = shaperRows[fuzzRow].data();
    float* scaled = shaperRows[inputRow].data();
    float* overdriven = shaperRows[overdriveCurveRow].data();
    float* fuzzed = shaperRows[fuzzCurveRow].data();
    readRamp(gain, g, upCount);
    readRamp(typeWeights[0], w0, upCount);
    readRamp(typeWeights[1], w1, upCount);
    readRamp(typeWeights[2], w2, upCount);
    bool overdrive = false, fuzz = false;
    for (int i = 0; i < upCount; ++i)
    {
        overdrive |= w0[i] != 0.0f;
        fuzz |= w2[i] != 0.0f;
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        float* samples = up[static_cast<size_t>(ch)];
        for (int i = 0; i < upCount; ++i)
            scaled[i] = g[i] * samples[i];
        if (overdrive)
            blockTanh(scaled, overdriven, upCount);
        if (fuzz)
        {
            for (int i = 0; i < upCount; ++i)
                fuzzed[i] = fuzzDrive * scaled[i] + fuzzBias;
            blockTanh(fuzzed, fuzzed, upCount);
        }
        for (int i = 0; i < upCount; ++i)
        {
            float y = w1[i] * std::clamp(scaled[i], -1.0f, 1.0f);
            const float overdriveTerm = w0[i] * overdriven[i];
            y = w0[i] != 0.0f ? y + overdriveTerm : y;
            // Zero in is exactly zero out, whichever tanh the compiler picked for the offset.
            const float fuzzTerm = w2[i] * fuzzLevel * (fuzzed[i] - fuzzOffset);
            y = w2[i] != 0.0f && scaled[i] != 0.0f ? y + fuzzTerm : y;
            samples[i] = y * (1.0f / std::sqrt(g[i]));
        }
    }

    oversampling.processSamplesDown(stageBuffer.getArrayOfWritePointers(), m);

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
    wetWrites.update(!wetWritten, m);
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

#include "processor/CabinetStage.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int convolutionHeadSamples = 1024;
constexpr int coefficientInterval = 16;
constexpr double minimumCutoffHz = 5.0;
constexpr double maximumCutoffShare = 0.45;
constexpr double butterworthQ = 0.7071067811865476;
constexpr double cutoffRampSeconds = 0.05;

// JUCE's convolution partitions the response into a head of this many samples and a tail, each
// with its own input buffering; its memory is the response plus a few of these blocks.
constexpr int convolutionPartitionSamples = 1024;
constexpr int convolutionMemoryPartitions = 4;
// A new response is built on the convolution's thread; it is watched for at least this long and
// then crossfaded in over JUCE's 50 ms.
constexpr double impulseResponseMinimumWaitSeconds = 1.0;
constexpr double impulseResponseMaximumWaitSeconds = 10.0;
constexpr double convolutionCrossfadeSeconds = 0.05;
} // namespace

CabinetStage::CabinetStage()
    : convolution(juce::dsp::Convolution::NonUniform { convolutionHeadSamples })
{
}

void CabinetStage::prepare(double newSampleRate, int newMaximumBlockSize, PendingImpulseResponse* handedOver)
{
    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;
    prepareStage(sampleRate, maximumBlockSize);
    if (handedOver != nullptr)
        loadImpulseResponse(*handedOver);
    convolution.prepare({ sampleRate, static_cast<juce::uint32>(maximumBlockSize), 2 });
    // Preparing builds and installs the newest response at once.
    handedOverWhilePlaying = false;

    lowCut.reset(static_cast<int>(std::floor(cutoffRampSeconds * sampleRate)));
    highCut.reset(static_cast<int>(std::floor(cutoffRampSeconds * sampleRate)));
    designedLowCutHz = designedHighCutHz = -1.0f;
}

void CabinetStage::setParameters(const EffectSettings& s)
{
    setMix(s.cabEnabled, s.cabMix);
    setRampTarget(lowCut, s.cabLowCut);
    setRampTarget(highCut, s.cabHighCut);
}

void CabinetStage::reset()
{
    clearMemory();
    coefficientCountdown = 0;
    settleRamps({ &lowCut, &highCut });
    impulseResponseFadeSamples = 0;
    convolutionRanWhileResting = false;
    resetStage();
}

// JUCE's convolution installs a new response only while it processes, and then crossfades to it
// from the response it had. A response handed over while the stage rests is therefore put in
// place on silence, and the convolution is cleared when the stage wakes (which also ends a
// crossfade still running): switched on, the stage plays the newest response alone.
bool CabinetStage::rests(bool allowed)
{
    const bool resting = EffectStage::rests(allowed);
    if (!resting && convolutionRanWhileResting)
    {
        convolution.reset();
        convolutionRanWhileResting = false;
    }
    return resting;
}

void CabinetStage::bypass(float* const*, int m)
{
    if (handedOverWhilePlaying && (impulseResponseSwitching || impulseResponseFadeSamples > 0))
    {
        float* const* silence = stageBuffer.getArrayOfWritePointers();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::clear(silence[channel], m);
        juce::dsp::AudioBlock<float> silentBlock(silence, 2, 0, static_cast<size_t>(m));
        convolution.process(juce::dsp::ProcessContextReplacing<float>(silentBlock));
        watchImpulseResponseSwitch(m);
        convolutionRanWhileResting = true;
    }
    moveOn(m);
}

void CabinetStage::clearMemory()
{
    convolution.reset();
    for (int channel = 0; channel < 2; ++channel)
    {
        highPassStates[static_cast<size_t>(channel)].fill(0.0);
        lowPassStates[static_cast<size_t>(channel)].fill(0.0);
    }
}

// The buffer moves into the convolution's loader; the size JUCE's loader will give the response
// after resampling it to the chain's rate tells when it has arrived.
void CabinetStage::loadImpulseResponse(PendingImpulseResponse& record)
{
    const int length = std::max(1, record.buffer.getNumSamples());
    expectedImpulseResponseSize = -1;
    if (record.sampleRate == sampleRate)
        expectedImpulseResponseSize = length;
    else if (record.sampleRate > 0.0)
        expectedImpulseResponseSize = juce::roundToInt(std::max(1.0, length / (record.sampleRate / sampleRate)));
    impulseResponseSwitching = true;
    impulseResponseWaitSamples = 0;
    handedOverWhilePlaying = true;

    convolution.loadImpulseResponse(std::move(record.buffer), record.sampleRate, juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
}

// RBJ high-pass (from the low cut) and low-pass (from the high cut), Butterworth Q. Computed in
// double: at high rates and low corners the float terms of 1 ± cos(w) lose the response.
void CabinetStage::updateFilters(float lowCutHz, float highCutHz)
{
    if (lowCutHz == designedLowCutHz && highCutHz == designedHighCutHz)
        return;
    designedLowCutHz = lowCutHz;
    designedHighCutHz = highCutHz;
    const auto design = [this](double cutoffHz, bool isHighPass) {
        double f = std::min(cutoffHz, maximumCutoffShare * sampleRate);
        if (!(f >= minimumCutoffHz))
            f = minimumCutoffHz;
        const double omega = twoPi * f / sampleRate;
        const double cosOmega = std::cos(omega);
        const double alpha = std::sin(omega) / (2.0 * butterworthQ);
        const double norm = 1.0 + alpha;
        Biquad q;
        q.b0 = (isHighPass ? (1.0 + cosOmega) : (1.0 - cosOmega)) / 2.0 / norm;
        q.b1 = isHighPass ? -2.0 * q.b0 : 2.0 * q.b0;
        q.b2 = q.b0;
        q.a1 = -2.0 * cosOmega / norm;
        q.a2 = (1.0 - alpha) / norm;
        return q;
    };
    highPass = design(lowCutHz, true);
    lowPass = design(highCutHz, false);
}

void CabinetStage::process(float* const* signal, int m)
{
    float* const* wet = wetCopy(signal, m);
    juce::dsp::AudioBlock<float> wetBlock(wet, 2, 0, static_cast<size_t>(m));
    convolution.process(juce::dsp::ProcessContextReplacing<float>(wetBlock));
    watchImpulseResponseSwitch(m);

    const float* b[2] = { wet[0], wet[1] };
    for (int i = 0; i < m; ++i)
    {
        const float k = mix.getNextValue();
        const float low = lowCut.getNextValue();
        const float high = highCut.getNextValue();
        if (coefficientCountdown <= 0)
        {
            updateFilters(low, high);
            coefficientCountdown = coefficientInterval - 1;
        }
        else
        {
            --coefficientCountdown;
        }

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const double x = b[ch][i];
            auto& hs = highPassStates[ch];
            const double h = highPass.b0 * x + hs[0];
            hs[0] = flushTinyDouble(highPass.b1 * x - highPass.a1 * h + hs[1]);
            hs[1] = flushTinyDouble(highPass.b2 * x - highPass.a2 * h);
            auto& ls = lowPassStates[ch];
            const double l = lowPass.b0 * h + ls[0];
            ls[0] = flushTinyDouble(lowPass.b1 * h - lowPass.a1 * l + ls[1]);
            ls[1] = flushTinyDouble(lowPass.b2 * h - lowPass.a2 * l);
            signal[ch][i] = mixWet(signal[ch][i], static_cast<float>(l), k);
        }
    }
}

// The filters are redesigned every 16 samples from the cut-offs of that sample; only the last
// design of the block is kept, so only it is made.
void CabinetStage::skipTime(int m)
{
    if (!lowCut.isSmoothing() && !highCut.isSmoothing())
    {
        const int countdown = std::max(coefficientCountdown, 0);
        if (countdown >= m)
        {
            coefficientCountdown = countdown - m;
            return;
        }
        updateFilters(lowCut.getTargetValue(), highCut.getTargetValue());
        coefficientCountdown = coefficientInterval - 1 - (m - 1 - countdown) % coefficientInterval;
        return;
    }

    bool redesign = false;
    float lowCutHz = 0.0f, highCutHz = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const float low = lowCut.getNextValue();
        const float high = highCut.getNextValue();
        if (coefficientCountdown <= 0)
        {
            redesign = true;
            lowCutHz = low;
            highCutHz = high;
            coefficientCountdown = coefficientInterval - 1;
        }
        else
        {
            --coefficientCountdown;
        }
    }
    if (redesign)
        updateFilters(lowCutHz, highCutHz);
}

int32_t CabinetStage::tailSamples() const
{
    const int partition = std::max(convolutionPartitionSamples, juce::nextPowerOfTwo(maximumBlockSize));
    return convolution.getCurrentIRSize() + convolutionMemoryPartitions * partition;
}

bool CabinetStage::isQuiet() const
{
    if (impulseResponseSwitching || impulseResponseFadeSamples > 0)
        return false;
    return input.atLeast(tailSamples()) && statesAreZero(highPassStates) && statesAreZero(lowPassStates);
}

// Called after each block the convolution runs: a hand-over is over once the new response is in
// place (its size shows it, after at least a second) and JUCE's crossfade to it has run.
void CabinetStage::watchImpulseResponseSwitch(int m)
{
    if (!impulseResponseSwitching)
    {
        impulseResponseFadeSamples = std::max(0, impulseResponseFadeSamples - m);
        return;
    }
    impulseResponseWaitSamples = std::min(impulseResponseWaitSamples + m, ZeroRun::saturation);
    const double waitedSeconds = impulseResponseWaitSamples / sampleRate;
    const bool arrived =
        expectedImpulseResponseSize < 0 || convolution.getCurrentIRSize() == expectedImpulseResponseSize;
    if ((waitedSeconds >= impulseResponseMinimumWaitSeconds && arrived)
        || waitedSeconds >= impulseResponseMaximumWaitSeconds)
    {
        impulseResponseSwitching = false;
        impulseResponseFadeSamples =
            static_cast<int32_t>(std::ceil(convolutionCrossfadeSeconds * sampleRate)) + 2 * maximumBlockSize;
    }
}

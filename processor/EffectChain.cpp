#include "processor/EffectChain.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <utility>

namespace
{

constexpr int oversamplingFactor = 4;
constexpr int convolutionHeadSamples = 1024;
constexpr float fuzzBias = 0.32f;
constexpr float fuzzDrive = 2.2f;
constexpr float fuzzLevel = 0.8f;
constexpr double dcBlockerCornerHz = 15.0;
constexpr double delayDampingCornerHz = 6000.0;

constexpr double chorusBaseSeconds = 0.02;
constexpr double chorusSweepSeconds = 0.007;
constexpr double flangerBaseSeconds = 0.002;
constexpr double flangerSweepSeconds = 0.0015;
constexpr float flangerFeedback = 0.35f;
constexpr double phaserBaseHz = 500.0;
constexpr double logPhaserSweepRatio = 1.791759469228055; // ln 6: the sweep spans 500 Hz x 6^(0..1)
constexpr float phaserFeedback = 0.25f;

constexpr double chorusLineSeconds = 0.06;
constexpr double flangerLineSeconds = 0.012;
constexpr double delayLineSeconds = 2.0;
constexpr int delayLinePadding = 4;

constexpr int coefficientInterval = 16;
constexpr double minimumCutoffHz = 5.0;
constexpr double maximumCutoffShare = 0.45;
constexpr double butterworthQ = 0.7071067811865476;

constexpr double mixRampSeconds = 0.02;
constexpr double slowRampSeconds = 0.05;

constexpr float decayFloor = 1.0e-24f;

// JUCE's convolution partitions the response into a head of this many samples and a tail, each
// with its own input buffering; its memory is the response plus a few of these blocks.
constexpr int convolutionPartitionSamples = 1024;
constexpr int convolutionMemoryPartitions = 4;
// A new response is built on the convolution's thread; it is watched for at least this long and
// then crossfaded in over JUCE's 50 ms.
constexpr double impulseResponseMinimumWaitSeconds = 1.0;
constexpr double impulseResponseMaximumWaitSeconds = 10.0;
constexpr double convolutionCrossfadeSeconds = 0.05;
// juce::Reverb's comb and all-pass lengths at 44.1 kHz, its right-channel spread and its own
// parameter ramp.
constexpr int reverbLongestComb = 1617;
constexpr int reverbAllPasses[] = { 556, 441, 341, 225 };
constexpr int reverbStereoSpread = 23;
constexpr double reverbRampSeconds = 0.01;

float clampOr(float value, float minimum, float maximum, float fallback)
{
    return std::isfinite(value) ? std::clamp(value, minimum, maximum) : fallback;
}

float flushTiny(float value) { return std::abs(value) < decayFloor ? 0.0f : value; }

bool sameTarget(float a, float b)
{
    const float scale = std::max(std::abs(a), std::abs(b));
    return std::abs(a - b) <= std::numeric_limits<float>::epsilon() * scale || a == b;
}

int lineLength(double seconds, double rate)
{
    return std::max(static_cast<int>(std::ceil(seconds * rate)), 0) + delayLinePadding;
}

bool allZero(const float* samples, int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i)
        any |= samples[i] != 0.0f;
    return ! any;
}

template <typename States>
bool statesAreZero(const States& states)
{
    for (const auto& channel : states)
        for (float value : channel)
            if (value != 0.0f)
                return false;
    return true;
}

bool pairIsZero(const std::array<float, 2>& values) { return values[0] == 0.0f && values[1] == 0.0f; }
} // namespace

void EffectChain::Smoothed::setTarget(float newTarget)
{
    if (sameTarget(newTarget, target))
        return;
    target = newTarget;
    if (rampLength <= 0)
    {
        jumpToTarget();
        return;
    }
    remaining = rampLength;
    step = (target - current) / static_cast<float>(rampLength);
}

void EffectChain::DelayLine::resize(int length)
{
    samples.assign(static_cast<size_t>(std::max(length, 4)), 0.0f);
    writeIndex = 0;
}

void EffectChain::DelayLine::advance(int count)
{
    writeIndex = static_cast<int>((static_cast<int64_t>(writeIndex) + count) % static_cast<int64_t>(samples.size()));
}

void EffectChain::DelayLine::clear()
{
    std::fill(samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

// Linear interpolation between the two samples around `delaySamples` behind the write slot.
float EffectChain::DelayLine::read(float delaySamples) const
{
    const int length = static_cast<int>(samples.size());
    const float position = static_cast<float>(writeIndex) - delaySamples;
    const float floorPosition = std::floor(position);
    const float fraction = position - floorPosition;
    // The delay is limited to 1 .. length - 2, so one wrap is always enough.
    int i = static_cast<int>(floorPosition);
    if (i < 0)
        i += length;
    const int j = i + 1 < length ? i + 1 : 0;
    const float a = samples[static_cast<size_t>(i)];
    return a + (samples[static_cast<size_t>(j)] - a) * fraction;
}

// The cabinet convolution runs without latency either way; a non-uniform partition (short
// blocks for the response's head, long ones for its tail) keeps a 2-second response affordable.
EffectChain::EffectChain() : convolution(juce::dsp::Convolution::NonUniform { convolutionHeadSamples }), oversampling(2)
{
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    oversampling.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    oversampling.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.1f, -80.0f, 0.12f, -65.0f);
}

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

// The buffer moves into the convolution's loader, which builds the new engine on its own
// thread; the emptied record is parked for the message thread to delete.
void EffectChain::takePendingImpulseResponse()
{
    auto* record = pendingImpulseResponse.exchange(nullptr, std::memory_order_acq_rel);
    if (record == nullptr)
        return;

    // The size JUCE's loader will give the response after resampling it to the chain's rate.
    const int length = std::max(1, record->buffer.getNumSamples());
    expectedImpulseResponseSize = -1;
    if (record->sampleRate == sampleRate)
        expectedImpulseResponseSize = length;
    else if (record->sampleRate > 0.0)
        expectedImpulseResponseSize = juce::roundToInt(std::max(1.0, length / (record->sampleRate / sampleRate)));
    impulseResponseSwitching = true;
    impulseResponseWaitSamples = 0;

    convolution.loadImpulseResponse(std::move(record->buffer), record->sampleRate, juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

    record->next = retiredImpulseResponses.load(std::memory_order_relaxed);
    while (! retiredImpulseResponses.compare_exchange_weak(record->next, record, std::memory_order_release,
                                                           std::memory_order_relaxed))
    {
    }
}

void EffectChain::prepare(double newSampleRate, int newMaximumBlockSize)
{
    sampleRate = std::isfinite(newSampleRate) ? std::clamp(newSampleRate, 8000.0, 384000.0) : 48000.0;
    maximumBlockSize = std::max(1, newMaximumBlockSize);

    signalBuffer.setSize(2, maximumBlockSize);
    wetBuffer.setSize(2, maximumBlockSize);

    oversampling.initProcessing(static_cast<size_t>(maximumBlockSize));
    oversampling.reset();
    const int oversamplingLatency = static_cast<int>(std::lround(oversampling.getLatencyInSamples()));
    wetCompensationSamples = std::max(0, alignmentDelaySamples - oversamplingLatency);

    takePendingImpulseResponse();

    convolution.prepare({ sampleRate, static_cast<juce::uint32>(maximumBlockSize), 2 });
    reverb.setSampleRate(sampleRate);

    for (int channel = 0; channel < 2; ++channel)
    {
        chorusLines[static_cast<size_t>(channel)].resize(lineLength(chorusLineSeconds, sampleRate));
        flangerLines[static_cast<size_t>(channel)].resize(lineLength(flangerLineSeconds, sampleRate));
        delayLines[static_cast<size_t>(channel)].resize(lineLength(delayLineSeconds, sampleRate));
    }

    const int mixRamp = static_cast<int>(std::floor(mixRampSeconds * sampleRate));
    const int slowRamp = static_cast<int>(std::floor(slowRampSeconds * sampleRate));
    const int driveRamp = static_cast<int>(std::floor(oversamplingFactor * sampleRate * mixRampSeconds));
    for (int i = 0; i < smoothedCount; ++i)
    {
        int length = mixRamp;
        if (i == modRateValue || i == modDepthValue || i == delaySamplesValue || i == lowCutValue || i == highCutValue)
            length = slowRamp;
        else if (i == driveGainValue || (i >= driveWeight0 && i <= driveWeight2))
            length = driveRamp;
        auto& value = smoothed[static_cast<size_t>(i)];
        value.rampLength = length;
        value.jumpToTarget();
    }

    dcBlockerCoefficient = static_cast<float>(std::exp(-twoPi * dcBlockerCornerHz / sampleRate));
    delayDampingCoefficient = static_cast<float>(std::exp(-twoPi * delayDampingCornerHz / sampleRate));
    designedLowCutHz = designedHighCutHz = -1.0f;

    // The oversampler's filters are FIR: twice their latency of zero input leaves them empty.
    const int oversamplerMemory = 2 * static_cast<int>(std::ceil(oversampling.getLatencyInSamples())) + 16;
    driveMemorySamples = std::max(ringLength, oversamplerMemory);
    // A reverb that has been fed and has given nothing but zeros for twice its longest loop
    // holds nothing.
    const int wholeRate = static_cast<int>(sampleRate);
    int reverbLoop = wholeRate * (reverbLongestComb + reverbStereoSpread) / 44100;
    for (int length : reverbAllPasses)
        reverbLoop += wholeRate * (length + reverbStereoSpread) / 44100;
    reverbMemorySamples = 2 * reverbLoop;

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

    const auto target = [this](int index, float value) { smoothed[static_cast<size_t>(index)].setTarget(value); };
    target(driveMixValue, s.driveEnabled ? s.driveMix : 0.0f);
    target(cabMixValue, s.cabEnabled ? s.cabMix : 0.0f);
    target(modMixValue, s.modEnabled ? s.modMix : 0.0f);
    target(delayMixValue, s.delayEnabled ? s.delayMix : 0.0f);
    target(reverbMixValue, s.reverbEnabled ? s.reverbMix : 0.0f);
    target(driveGainValue, static_cast<float>(std::pow(10.0, static_cast<double>(s.driveDb) / 20.0)));
    target(modRateValue, s.modRate);
    target(modDepthValue, s.modDepth);
    target(delaySamplesValue, static_cast<float>(static_cast<double>(s.delayMs) * sampleRate * 0.001));
    target(delayFeedbackValue, s.delayFeedback);
    target(lowCutValue, s.cabLowCut);
    target(highCutValue, s.cabHighCut);
    for (int type = 0; type < 3; ++type)
        target(driveWeight0 + type, type == s.driveType ? 1.0f : 0.0f);
    for (int type = 0; type < 4; ++type)
        target(modWeight0 + type, type == s.modType ? 1.0f : 0.0f);

    juce::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = 0.05f + 0.9f * s.reverbSize;
    if (reverbParameters.roomSize != reverbRoomSize || s.reverbDamping != reverbDampingValue)
    {
        reverbRoomSize = reverbParameters.roomSize;
        reverbDampingValue = s.reverbDamping;
        reverbRampSamples = static_cast<int32_t>(std::floor(reverbRampSeconds * sampleRate)) + 1;
    }
    reverbParameters.damping = s.reverbDamping;
    reverbParameters.wetLevel = 1.0f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverb.setParameters(reverbParameters);
}

void EffectChain::reset()
{
    oversampling.reset();
    convolution.reset();
    reverb.setSampleRate(sampleRate);
    lfoPhase = 0.0;

    for (auto& ring : dryRing)
        ring.fill(0.0f);
    for (auto& ring : wetRing)
        ring.fill(0.0f);
    ringWriteIndex = 0;

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto c = static_cast<size_t>(channel);
        chorusLines[c].clear();
        flangerLines[c].clear();
        delayLines[c].clear();
        phaserStates[c].fill(0.0f);
        highPassStates[c].fill(0.0f);
        lowPassStates[c].fill(0.0f);
    }
    phaserLastOutput.fill(0.0f);
    feedbackLowpass.fill(0.0f);
    dcBlockerInput.fill(0.0f);
    dcBlockerOutput.fill(0.0f);
    coefficientCountdown = 0;

    for (auto& value : smoothed)
        value.jumpToTarget();

    // Everything is cleared, and the reverb's new sample rate ended its own ramps.
    for (auto* run : { &driveInput, &driveWet, &cabinetInput, &modulationInput, &flangerWrites, &delayWrites,
                       &reverbInput, &reverbOutput })
        *run = ZeroRun {};
    reverbRampSamples = 0;
    impulseResponseFadeSamples = 0;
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

    int stagesSkipped = 4;
    for (int offset = 0; offset < numSamples; offset += maximumBlockSize)
    {
        const int m = std::min(maximumBlockSize, numSamples - offset);
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* source = buffer.getReadPointer(std::min(channel, channels - 1), offset);
            float* a = signalBuffer.getWritePointer(channel);
            for (int i = 0; i < m; ++i)
                a[i] = std::isfinite(source[i]) ? source[i] : 0.0f;
        }

        // Each stage skips when its input is silent and it holds nothing; a stage that skipped
        // leaves silence, so the next one needs no look at the signal.
        const auto signalIsSilent = [this, m] {
            return allZero(signalBuffer.getReadPointer(0), m) && allZero(signalBuffer.getReadPointer(1), m);
        };
        const bool driveSilent = signalIsSilent();
        const bool skipsDrive = silenceSkipping && driveSilent && driveIsQuiet();
        skipsDrive ? skipDrive(m) : processDrive(m);
        driveInput.update(driveSilent, m);

        const bool cabinetSilent = skipsDrive || signalIsSilent();
        const bool skipsCabinet = silenceSkipping && cabinetSilent && cabinetIsQuiet();
        skipsCabinet ? skipCabinet(m) : processCabinet(m);
        cabinetInput.update(cabinetSilent, m);

        const bool modulationSilent = skipsCabinet || signalIsSilent();
        const bool skipsModulation = silenceSkipping && modulationSilent && modulationIsQuiet();
        skipsModulation ? skipModulationAndDelay(m) : processModulationAndDelay(m);
        modulationInput.update(modulationSilent, m);

        const bool reverbSilent = skipsModulation || signalIsSilent();
        const bool skipsReverb = silenceSkipping && reverbSilent && reverbIsQuiet();
        skipsReverb ? skipReverb(buffer, offset, m) : processReverb(buffer, offset, m);
        reverbInput.update(reverbSilent, m);

        stagesSkipped = std::min(stagesSkipped, int(skipsDrive) + int(skipsCabinet) + int(skipsModulation) + int(skipsReverb));
    }
    restingStageCount = stagesSkipped;

    for (int channel = 2; channel < channels; ++channel)
        juce::FloatVectorOperations::clear(buffer.getWritePointer(channel), numSamples);
}

// Drive: the signal is shaped at four times the rate so the harmonics it adds above the host's
// Nyquist frequency are filtered out on the way down. The three curves are blended by smoothed
// weights, and 1/sqrt(gain) keeps louder settings from jumping in level. The wet path then
// loses the shaper's DC offset, and dry and wet are both delayed to the same fixed latency
// before they are mixed, so the mix never combs.
void EffectChain::processDrive(int m)
{
    juce::dsp::AudioBlock<float> signalBlock(signalBuffer.getArrayOfWritePointers(), 2, 0, static_cast<size_t>(m));
    auto upsampled = oversampling.processSamplesUp(signalBlock);
    float* up[2] = { upsampled.getChannelPointer(0), upsampled.getChannelPointer(1) };
    const int upCount = static_cast<int>(upsampled.getNumSamples());
    const float fuzzOffset = std::tanh(fuzzBias);
    float levelGain = std::numeric_limits<float>::quiet_NaN();
    float level = 1.0f;

    auto& gainValue = smoothed[driveGainValue];
    auto& weight0 = smoothed[driveWeight0];
    auto& weight1 = smoothed[driveWeight1];
    auto& weight2 = smoothed[driveWeight2];
    for (int i = 0; i < upCount; ++i)
    {
        const float g = gainValue.next();
        const float w0 = weight0.next();
        const float w1 = weight1.next();
        const float w2 = weight2.next();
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

    juce::dsp::AudioBlock<float> wetBlock(wetBuffer.getArrayOfWritePointers(), 2, 0, static_cast<size_t>(m));
    oversampling.processSamplesDown(wetBlock);

    float* a[2] = { signalBuffer.getWritePointer(0), signalBuffer.getWritePointer(1) };
    const float* b[2] = { wetBuffer.getReadPointer(0), wetBuffer.getReadPointer(1) };
    auto& mixValue = smoothed[driveMixValue];
    const float c = dcBlockerCoefficient;
    bool wetWritten = false;
    for (int i = 0; i < m; ++i)
    {
        const float d = mixValue.next();
        const int w = ringWriteIndex;
        const int dryRead = (w - alignmentDelaySamples) & (ringLength - 1);
        const int wetRead = (w - wetCompensationSamples) & (ringLength - 1);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            dryRing[ch][static_cast<size_t>(w)] = a[ch][i];
            const float x = b[ch][i];
            const float y = flushTiny(c * dcBlockerOutput[ch] + x - dcBlockerInput[ch]);
            dcBlockerInput[ch] = x;
            dcBlockerOutput[ch] = y;
            wetRing[ch][static_cast<size_t>(w)] = y;
            wetWritten |= y != 0.0f;
            const float dryDelayed = dryRing[ch][static_cast<size_t>(dryRead)];
            const float wetDelayed = wetRing[ch][static_cast<size_t>(wetRead)];
            a[ch][i] = d == 0.0f ? dryDelayed : dryDelayed + (wetDelayed - dryDelayed) * d;
        }
        ringWriteIndex = (w + 1) & (ringLength - 1);
    }
    driveWet.update(! wetWritten, m);
}

// RBJ high-pass (from the low cut) and low-pass (from the high cut), Butterworth Q. Computed in
// double: at high rates and low corners the float terms of 1 ± cos(w) lose the response.
void EffectChain::updateCabinetFilters(float lowCutHz, float highCutHz)
{
    if (lowCutHz == designedLowCutHz && highCutHz == designedHighCutHz)
        return;
    designedLowCutHz = lowCutHz;
    designedHighCutHz = highCutHz;
    const auto design = [this](double cutoffHz, bool isHighPass) {
        double f = std::min(cutoffHz, maximumCutoffShare * sampleRate);
        if (! (f >= minimumCutoffHz))
            f = minimumCutoffHz;
        const double omega = twoPi * f / sampleRate;
        const double cosOmega = std::cos(omega);
        const double alpha = std::sin(omega) / (2.0 * butterworthQ);
        const double norm = 1.0 + alpha;
        Biquad q;
        const double b0 = (isHighPass ? (1.0 + cosOmega) : (1.0 - cosOmega)) / 2.0 / norm;
        q.b0 = static_cast<float>(b0);
        q.b1 = static_cast<float>(isHighPass ? -2.0 * b0 : 2.0 * b0);
        q.b2 = static_cast<float>(b0);
        q.a1 = static_cast<float>(-2.0 * cosOmega / norm);
        q.a2 = static_cast<float>((1.0 - alpha) / norm);
        return q;
    };
    highPass = design(lowCutHz, true);
    lowPass = design(highCutHz, false);
}

void EffectChain::processCabinet(int m)
{
    for (int channel = 0; channel < 2; ++channel)
        wetBuffer.copyFrom(channel, 0, signalBuffer, channel, 0, m);

    juce::dsp::AudioBlock<float> wetBlock(wetBuffer.getArrayOfWritePointers(), 2, 0, static_cast<size_t>(m));
    convolution.process(juce::dsp::ProcessContextReplacing<float>(wetBlock));
    watchImpulseResponseSwitch(m);

    float* a[2] = { signalBuffer.getWritePointer(0), signalBuffer.getWritePointer(1) };
    const float* b[2] = { wetBuffer.getReadPointer(0), wetBuffer.getReadPointer(1) };
    for (int i = 0; i < m; ++i)
    {
        const float k = smoothed[cabMixValue].next();
        const float lowCut = smoothed[lowCutValue].next();
        const float highCut = smoothed[highCutValue].next();
        if (coefficientCountdown <= 0)
        {
            updateCabinetFilters(lowCut, highCut);
            coefficientCountdown = coefficientInterval - 1;
        }
        else
        {
            --coefficientCountdown;
        }

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float x = b[ch][i];
            auto& hs = highPassStates[ch];
            const float h = highPass.b0 * x + hs[0];
            hs[0] = flushTiny(highPass.b1 * x - highPass.a1 * h + hs[1]);
            hs[1] = flushTiny(highPass.b2 * x - highPass.a2 * h);
            auto& ls = lowPassStates[ch];
            const float l = lowPass.b0 * h + ls[0];
            ls[0] = flushTiny(lowPass.b1 * h - lowPass.a1 * l + ls[1]);
            ls[1] = flushTiny(lowPass.b2 * h - lowPass.a2 * l);
            if (k != 0.0f)
                a[ch][i] += (l - a[ch][i]) * k;
        }
    }
}

// Modulation runs all four effects side by side, each from the same stereo LFO (right channel a
// quarter cycle ahead), and blends them by smoothed weights, so a type change crossfades. The
// delay follows with a damped feedback path.
void EffectChain::processModulationAndDelay(int m)
{
    float* a[2] = { signalBuffer.getWritePointer(0), signalBuffer.getWritePointer(1) };
    const auto rate = static_cast<float>(sampleRate);
    const float damping = delayDampingCoefficient;
    const auto maximumCentreHz = static_cast<float>(0.4 * sampleRate);
    const auto radiansPerHz = static_cast<float>(pi / sampleRate);
    bool flangerWritten = false;
    bool delayWritten = false;

    for (int i = 0; i < m; ++i)
    {
        const float mm = smoothed[modMixValue].next();
        const float r = smoothed[modRateValue].next();
        const float dp = smoothed[modDepthValue].next();
        const float wc = smoothed[modWeight0].next();
        const float wf = smoothed[modWeight1].next();
        const float wp = smoothed[modWeight2].next();
        const float wt = smoothed[modWeight3].next();
        const float dm = smoothed[delayMixValue].next();
        const float delaySamples = smoothed[delaySamplesValue].next();
        const float fb = smoothed[delayFeedbackValue].next();

        // The right channel runs a quarter cycle ahead: its sine is the left one's cosine.
        const double angle = twoPi * lfoPhase;
        const float lfo[2] = { static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)) };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float l = lfo[ch];
            const float x = a[ch][i];

            auto& chorusLine = chorusLines[ch];
            auto& flangerLine = flangerLines[ch];
            auto& delayLine = delayLines[ch];

            const float chorusDelay = std::clamp(
                static_cast<float>((chorusBaseSeconds + chorusSweepSeconds * dp * l) * rate), 1.0f,
                chorusLine.maxDelay());
            const float flangerDelay = std::clamp(
                static_cast<float>((flangerBaseSeconds + flangerSweepSeconds * dp * l) * rate), 1.0f,
                flangerLine.maxDelay());

            const float chorus = chorusLine.read(chorusDelay);
            chorusLine.write(x);
            const float flanger = flangerLine.read(flangerDelay);
            const float flangerInput = x + flangerFeedback * dp * flanger;
            flangerLine.write(flangerInput);
            flangerWritten |= flangerInput != 0.0f;

            // The sweep moves every sample; float is as precise as the coefficient it feeds.
            const float centreHz = std::min(static_cast<float>(phaserBaseHz) * std::exp(static_cast<float>(logPhaserSweepRatio) * (0.5f + 0.5f * dp * l)),
                                            maximumCentreHz);
            const float t = std::tan(radiansPerHz * centreHz);
            const float allPass = (1.0f - t) / (1.0f + t);
            float u = x + phaserFeedback * dp * phaserLastOutput[ch];
            for (auto& state : phaserStates[ch])
            {
                const float y = state - allPass * u;
                state = flushTiny(allPass * y + u);
                u = y;
            }
            const float phaser = u;
            phaserLastOutput[ch] = phaser;

            const float tremolo = x * (1.0f - dp * (0.5f + 0.5f * l));

            const float modulated = mm == 0.0f ? x : x + mm * (wt * tremolo + wp * phaser + wc * chorus + wf * flanger - x);

            const float tap = delayLine.read(std::clamp(delaySamples, 1.0f, delayLine.maxDelay()));
            const float lowpassed = flushTiny((1.0f - damping) * tap + damping * feedbackLowpass[ch]);
            feedbackLowpass[ch] = lowpassed;
            const float delayInput = lowpassed * fb + modulated;
            delayLine.write(delayInput);
            delayWritten |= delayInput != 0.0f;
            a[ch][i] = dm == 0.0f ? modulated : modulated + (tap - modulated) * dm;

            chorusLine.advance();
            flangerLine.advance();
            delayLine.advance();
        }

        lfoPhase += static_cast<double>(r) / sampleRate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }
    flangerWrites.update(! flangerWritten, m);
    delayWrites.update(! delayWritten, m);
}

void EffectChain::processReverb(juce::AudioBuffer<float>& buffer, int offset, int m)
{
    for (int channel = 0; channel < 2; ++channel)
        wetBuffer.copyFrom(channel, 0, signalBuffer, channel, 0, m);
    reverb.processStereo(wetBuffer.getWritePointer(0), wetBuffer.getWritePointer(1), m);
    reverbOutput.update(allZero(wetBuffer.getReadPointer(0), m) && allZero(wetBuffer.getReadPointer(1), m), m);
    reverbRampSamples = std::max(0, reverbRampSamples - m);

    const int outputs = std::min(2, buffer.getNumChannels());
    float* out[2] = { buffer.getWritePointer(0, offset), outputs > 1 ? buffer.getWritePointer(1, offset) : nullptr };
    const float* a[2] = { signalBuffer.getReadPointer(0), signalBuffer.getReadPointer(1) };
    const float* b[2] = { wetBuffer.getReadPointer(0), wetBuffer.getReadPointer(1) };
    for (int i = 0; i < m; ++i)
    {
        const float v = smoothed[reverbMixValue].next();
        for (int ch = 0; ch < outputs; ++ch)
        {
            const float dry = a[ch][i];
            out[ch][i] = v == 0.0f ? dry : dry + (b[ch][i] - dry) * v;
        }
    }
}

// A stage is quiet when a zero block through it would give zeros and leave it as it is.
bool EffectChain::driveIsQuiet() const
{
    return driveInput.atLeast(driveMemorySamples) && driveWet.atLeast(ringLength) && pairIsZero(dcBlockerInput)
        && pairIsZero(dcBlockerOutput);
}

bool EffectChain::cabinetIsQuiet() const
{
    if (impulseResponseSwitching || impulseResponseFadeSamples > 0)
        return false;
    const int partition = std::max(convolutionPartitionSamples, juce::nextPowerOfTwo(maximumBlockSize));
    const int memory = convolution.getCurrentIRSize() + convolutionMemoryPartitions * partition;
    return cabinetInput.atLeast(memory) && statesAreZero(highPassStates) && statesAreZero(lowPassStates);
}

bool EffectChain::modulationIsQuiet() const
{
    return modulationInput.atLeast(static_cast<int32_t>(chorusLines[0].samples.size()))
        && flangerWrites.atLeast(static_cast<int32_t>(flangerLines[0].samples.size()))
        && delayWrites.atLeast(static_cast<int32_t>(delayLines[0].samples.size())) && statesAreZero(phaserStates)
        && pairIsZero(phaserLastOutput) && pairIsZero(feedbackLowpass);
}

bool EffectChain::reverbIsQuiet() const
{
    return reverbRampSamples == 0 && reverbInput.atLeast(reverbMemorySamples) && reverbOutput.atLeast(reverbMemorySamples);
}

void EffectChain::skipDrive(int m)
{
    for (int index : { driveGainValue, driveWeight0, driveWeight1, driveWeight2 })
        smoothed[static_cast<size_t>(index)].skip(oversamplingFactor * m);
    smoothed[driveMixValue].skip(m);
    ringWriteIndex = (ringWriteIndex + m) & (ringLength - 1);
    driveWet.update(true, m);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear(signalBuffer.getWritePointer(channel), m);
}

// The filters are redesigned every 16 samples from the cut-offs of that sample; only the last
// design of the block is kept, so only it is made.
void EffectChain::skipCabinet(int m)
{
    smoothed[cabMixValue].skip(m);
    auto& low = smoothed[lowCutValue];
    auto& high = smoothed[highCutValue];
    if (! low.isMoving() && ! high.isMoving())
    {
        const int countdown = std::max(coefficientCountdown, 0);
        if (countdown >= m)
        {
            coefficientCountdown = countdown - m;
            return;
        }
        updateCabinetFilters(low.target, high.target);
        coefficientCountdown = coefficientInterval - 1 - (m - 1 - countdown) % coefficientInterval;
        return;
    }

    bool redesign = false;
    float lowCutHz = 0.0f, highCutHz = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const float lowCut = low.next();
        const float highCut = high.next();
        if (coefficientCountdown <= 0)
        {
            redesign = true;
            lowCutHz = lowCut;
            highCutHz = highCut;
            coefficientCountdown = coefficientInterval - 1;
        }
        else
        {
            --coefficientCountdown;
        }
    }
    if (redesign)
        updateCabinetFilters(lowCutHz, highCutHz);
}

void EffectChain::skipModulationAndDelay(int m)
{
    for (int index : { modMixValue, modDepthValue, modWeight0, modWeight1, modWeight2, modWeight3, delayMixValue,
                       delaySamplesValue, delayFeedbackValue })
        smoothed[static_cast<size_t>(index)].skip(m);

    // The phase is summed sample by sample as the running stage sums it, so it stays exact.
    auto& rate = smoothed[modRateValue];
    for (int i = 0; i < m; ++i)
    {
        lfoPhase += static_cast<double>(rate.next()) / sampleRate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        chorusLines[ch].advance(m);
        flangerLines[ch].advance(m);
        delayLines[ch].advance(m);
    }
    flangerWrites.update(true, m);
    delayWrites.update(true, m);
}

void EffectChain::skipReverb(juce::AudioBuffer<float>& buffer, int offset, int m)
{
    smoothed[reverbMixValue].skip(m);
    reverbOutput.update(true, m);
    for (int channel = 0; channel < std::min(2, buffer.getNumChannels()); ++channel)
        juce::FloatVectorOperations::clear(buffer.getWritePointer(channel, offset), m);
}

// Called after each block the convolution runs: a hand-over is over once the new response is in
// place (its size shows it, after at least a second) and JUCE's crossfade to it has run.
void EffectChain::watchImpulseResponseSwitch(int m)
{
    if (! impulseResponseSwitching)
    {
        impulseResponseFadeSamples = std::max(0, impulseResponseFadeSamples - m);
        return;
    }
    impulseResponseWaitSamples = std::min(impulseResponseWaitSamples + m, ZeroRun::saturation);
    const double waitedSeconds = impulseResponseWaitSamples / sampleRate;
    const bool arrived = expectedImpulseResponseSize < 0 || convolution.getCurrentIRSize() == expectedImpulseResponseSize;
    if ((waitedSeconds >= impulseResponseMinimumWaitSeconds && arrived) || waitedSeconds >= impulseResponseMaximumWaitSeconds)
    {
        impulseResponseSwitching = false;
        impulseResponseFadeSamples = static_cast<int32_t>(std::ceil(convolutionCrossfadeSeconds * sampleRate)) + 2 * maximumBlockSize;
    }
}

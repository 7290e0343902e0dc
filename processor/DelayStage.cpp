/*
 * Adds a damped stereo echo to a block in place. Each channel reads its delay line, mixes that tap
 * into the output and writes input plus low-passed feedback back. prepare must come first, because
 * it sizes the lines and sets the rate that setParameters converts with. The count of zero writes
 * then tells isQuiet when nothing is left to hear.
 */
#include "processor/DelayStage.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double lineSeconds = 2.0;
constexpr double dampingCornerHz = 6000.0;
constexpr double timeRampSeconds = 0.05;
} // namespace

void DelayStage::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareStage(sampleRate, maximumBlockSize);
    for (auto& line : lines)
        line.resize(delayLineLength(lineSeconds, sampleRate));
    feedback.reset(static_cast<int>(std::floor(mixRampSeconds * sampleRate)));
    delaySamples.reset(static_cast<int>(std::floor(timeRampSeconds * sampleRate)));
    // At 48 kHz this is exp(-0.785), about 0.46, the share of the old filter state kept per
    // sample.
    dampingCoefficient = static_cast<float>(std::exp(-twoPi * dampingCornerHz / sampleRate));
}

void DelayStage::setParameters(const EffectSettings& s)
{
    setMix(s.delayEnabled, s.delayMix);
    // Milliseconds to samples: 250 ms at 48 kHz is 12000.
    setRampTarget(delaySamples, static_cast<float>(static_cast<double>(s.delayMs) * sampleRate * 0.001));
    setRampTarget(feedback, s.delayFeedback);
}

void DelayStage::reset()
{
    clearMemory();
    settleRamps({ &delaySamples, &feedback });
    resetStage();
}

void DelayStage::clearMemory()
{
    for (auto& line : lines)
        line.clear();
    feedbackLowpass.fill(0.0f);
    writes = ZeroRun {};
}

int32_t DelayStage::tailSamples() const
{
    constexpr double hundredDb = 1.0e-5;
    const double fb = feedback.getTargetValue();
    // Echoes until fb^n falls to 1e-5: feedback 0.5 gives 16.6, rounded up to 17. Zero feedback
    // leaves the single first echo.
    const double echoes = fb > 0.0 ? std::ceil(std::log(hundredDb) / std::log(fb)) : 0.0;
    return static_cast<int32_t>((echoes + 1.0) * (delaySamples.getTargetValue() + 2.0f));
}

void DelayStage::process(float* const* signal, int m)
{
    const float damping = dampingCoefficient;
    bool written = false;
    // What the line is fed: the signal, or while waking from rest its fade-in.
    const float* const* feed = fed(signal, m);
    for (int i = 0; i < m; ++i)
    {
        const float dm = mix.getNextValue();
        const float d = delaySamples.getNextValue();
        const float fb = feedback.getNextValue();
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto& line = lines[ch];
            const float x = signal[ch][i];
            // Read before the write below, so the tap holds only earlier input.
            const float tap = line.read(std::clamp(d, 1.0f, line.maxDelay()));
            const float lowpassed = flushTinyFloat((1.0f - damping) * tap + damping * feedbackLowpass[ch]);
            feedbackLowpass[ch] = lowpassed;
            const float lineInput = lowpassed * fb + feed[ch][i];
            line.write(lineInput);
            written |= lineInput != 0.0f;
            // The output takes the undamped tap; only the repeats pass the low-pass.
            signal[ch][i] = mixWet(x, tap, dm);
            line.advance();
        }
    }
    writes.update(!written, m);
}

void DelayStage::skipTime(int m)
{
    skipRamps({ &delaySamples, &feedback }, m);
    for (auto& line : lines)
        line.advance(m);
    writes.update(true, m);
}

// Both lines have the same length, so checking the first covers both.
bool DelayStage::isQuiet() const { return writes.atLeast(lines[0].length()) && pairIsZero(feedbackLowpass); }

#include "processor/ModulationStage.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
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

constexpr double sweepRampSeconds = 0.05;
} // namespace

void ModulationStage::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareStage(sampleRate, maximumBlockSize);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        chorusLines[ch].resize(delayLineLength(chorusLineSeconds, sampleRate));
        flangerLines[ch].resize(delayLineLength(flangerLineSeconds, sampleRate));
    }
    const int mixRamp = static_cast<int>(std::floor(mixRampSeconds * sampleRate));
    const int sweepRamp = static_cast<int>(std::floor(sweepRampSeconds * sampleRate));
    for (auto& weight : typeWeights)
        weight.reset(mixRamp);
    rate.reset(sweepRamp);
    depth.reset(sweepRamp);
}

void ModulationStage::setParameters(const EffectSettings& s)
{
    setMix(s.modEnabled, s.modMix);
    setRampTarget(rate, s.modRate);
    setRampTarget(depth, s.modDepth);
    for (int type = 0; type < 4; ++type)
        setRampTarget(typeWeights[static_cast<size_t>(type)], type == s.modType ? 1.0f : 0.0f);
}

void ModulationStage::reset()
{
    lfoPhase = 0.0;
    clearMemory();
    settleRamps({ &rate, &depth, &typeWeights[0], &typeWeights[1], &typeWeights[2], &typeWeights[3] });
    resetStage();
}

// The LFO keeps its phase: it is time, not memory.
void ModulationStage::clearMemory()
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        chorusLines[ch].clear();
        flangerLines[ch].clear();
        phaserStates[ch].fill(0.0f);
    }
    phaserLastOutput.fill(0.0f);
    flangerWrites = ZeroRun {};
}

// The flanger's feedback (at most 0.35) has died away after a few dozen passes of its short line.
int32_t ModulationStage::tailSamples() const
{
    constexpr int flangerPasses = 12;
    return chorusLines[0].length() + flangerPasses * flangerLines[0].length();
}

void ModulationStage::updateAwakeEffects()
{
    const auto needed = [this](int type) {
        const auto& weight = typeWeights[static_cast<size_t>(type)];
        return weight.isSmoothing() || weight.getTargetValue() != 0.0f;
    };
    chorusAwake = needed(0);
    flangerAwake = needed(1);
    // The phaser's memory lasts a few milliseconds: it sleeps empty and wakes from rest.
    const bool phaserNeeded = needed(2);
    if (phaserAwake && !phaserNeeded)
    {
        for (auto& states : phaserStates)
            states.fill(0.0f);
        phaserLastOutput.fill(0.0f);
    }
    phaserAwake = phaserNeeded;
}

void ModulationStage::process(float* const* signal, int m)
{
    const auto rateHz = static_cast<float>(sampleRate);
    const auto maximumCentreHz = static_cast<float>(0.4 * sampleRate);
    const auto radiansPerHz = static_cast<float>(pi / sampleRate);
    bool flangerWritten = false;
    // What the lines and the phaser are fed: the signal, or while waking from rest its fade-in.
    const float* const* feed = fed(signal, m);

    updateAwakeEffects();
    for (int i = 0; i < m; ++i)
    {
        const float mm = mix.getNextValue();
        const float r = rate.getNextValue();
        const float dp = depth.getNextValue();
        const float wc = typeWeights[0].getNextValue();
        const float wf = typeWeights[1].getNextValue();
        const float wp = typeWeights[2].getNextValue();
        const float wt = typeWeights[3].getNextValue();

        // The right channel runs a quarter cycle ahead: its sine is the left one's cosine.
        const double angle = twoPi * lfoPhase;
        const float lfo[2] = { static_cast<float>(std::sin(angle)), static_cast<float>(std::cos(angle)) };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float l = lfo[ch];
            const float x = signal[ch][i];
            const float in = feed[ch][i];
            auto& chorusLine = chorusLines[ch];
            auto& flangerLine = flangerLines[ch];

            // A sleeping effect's weight is exactly 0, and so is what it adds. The lines are
            // still written, so an effect woken by a type change has its signal's past at once
            // (the flanger's without its feedback, which builds up again within the crossfade).
            float chorus = 0.0f;
            if (chorusAwake)
            {
                const float chorusDelay =
                    std::clamp(static_cast<float>((chorusBaseSeconds + chorusSweepSeconds * dp * l) * rateHz), 1.0f,
                               chorusLine.maxDelay());
                chorus = chorusLine.read(chorusDelay);
            }
            chorusLine.write(in);

            float flanger = 0.0f;
            float flangerInput = in;
            if (flangerAwake)
            {
                const float flangerDelay =
                    std::clamp(static_cast<float>((flangerBaseSeconds + flangerSweepSeconds * dp * l) * rateHz), 1.0f,
                               flangerLine.maxDelay());
                flanger = flangerLine.read(flangerDelay);
                flangerInput = in + flangerFeedback * dp * flanger;
            }
            flangerLine.write(flangerInput);
            flangerWritten |= flangerInput != 0.0f;

            float phaser = 0.0f;
            if (phaserAwake)
            {
                // The sweep moves every sample; float is as precise as the coefficient it feeds.
                const float centreHz =
                    std::min(static_cast<float>(phaserBaseHz)
                                 * std::exp(static_cast<float>(logPhaserSweepRatio) * (0.5f + 0.5f * dp * l)),
                             maximumCentreHz);
                const float t = std::tan(radiansPerHz * centreHz);
                const float allPass = (1.0f - t) / (1.0f + t);
                float u = in + phaserFeedback * dp * phaserLastOutput[ch];
                for (auto& state : phaserStates[ch])
                {
                    const float y = state - allPass * u;
                    state = flushTinyFloat(allPass * y + u);
                    u = y;
                }
                phaser = u;
                phaserLastOutput[ch] = phaser;
            }

            const float tremolo = in * (1.0f - dp * (0.5f + 0.5f * l));

            signal[ch][i] = mixWet(x, wt * tremolo + wp * phaser + wc * chorus + wf * flanger, mm);

            chorusLine.advance();
            flangerLine.advance();
        }

        lfoPhase += static_cast<double>(r) / sampleRate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }
    flangerWrites.update(!flangerWritten, m);
}

void ModulationStage::skipTime(int m)
{
    skipRamps({ &depth, &typeWeights[0], &typeWeights[1], &typeWeights[2], &typeWeights[3] }, m);

    // The phase is summed sample by sample as the running stage sums it, so it stays exact.
    for (int i = 0; i < m; ++i)
    {
        lfoPhase += static_cast<double>(rate.getNextValue()) / sampleRate;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        chorusLines[ch].advance(m);
        flangerLines[ch].advance(m);
    }
    flangerWrites.update(true, m);
}

bool ModulationStage::isQuiet() const
{
    return input.atLeast(chorusLines[0].length()) && flangerWrites.atLeast(flangerLines[0].length())
           && statesAreZero(phaserStates) && pairIsZero(phaserLastOutput);
}

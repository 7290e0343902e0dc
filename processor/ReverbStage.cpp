#include "processor/ReverbStage.h"

#include <algorithm>
#include <cmath>

namespace
{
// juce::Reverb's comb and all-pass lengths at 44.1 kHz, its right-channel spread and its own
// parameter ramp.
constexpr int reverbLongestComb = 1617;
constexpr int reverbAllPasses[] = { 556, 441, 341, 225 };
constexpr int reverbStereoSpread = 23;
constexpr double reverbRampSeconds = 0.01;
} // namespace

void ReverbStage::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    prepareStage(sampleRate, maximumBlockSize);
    reverb.setSampleRate(sampleRate);

    // Twice the longest loop through the combs and all-passes.
    const int wholeRate = static_cast<int>(sampleRate);
    int loop = wholeRate * (reverbLongestComb + reverbStereoSpread) / 44100;
    combLoopSamples = loop;
    for (int length : reverbAllPasses)
        loop += wholeRate * (length + reverbStereoSpread) / 44100;
    memorySamples = 2 * loop;
}

void ReverbStage::setParameters(const EffectSettings& s)
{
    setMix(s.reverbEnabled, s.reverbMix);

    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.05f + 0.9f * s.reverbSize;
    if (parameters.roomSize != roomSize || s.reverbDamping != damping)
    {
        roomSize = parameters.roomSize;
        damping = s.reverbDamping;
        parameterRampSamples = static_cast<int32_t>(std::floor(reverbRampSeconds * sampleRate)) + 1;
    }
    parameters.damping = s.reverbDamping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    reverb.setParameters(parameters);
}

void ReverbStage::reset()
{
    clearMemory();
    resetStage();
}

// Setting the sample rate again clears the reverb and ends its own parameter ramps.
void ReverbStage::clearMemory()
{
    reverb.setSampleRate(sampleRate);
    output = ZeroRun {};
    parameterRampSamples = 0;
}

// juce::Reverb feeds each comb back by 0.7 + 0.28 x room size (its damping only shortens that).
int32_t ReverbStage::tailSamples() const
{
    constexpr double hundredDb = 1.0e-5;
    const double feedback = 0.7 + 0.28 * static_cast<double>(roomSize);
    const double passes = std::ceil(std::log(hundredDb) / std::log(feedback));
    return static_cast<int32_t>(passes * combLoopSamples) + memorySamples;
}

void ReverbStage::process(float* const* signal, int m)
{
    float* const* wet = wetCopy(signal, m);
    reverb.processStereo(wet[0], wet[1], m);
    output.update(stereoIsZero(wet, m), m);
    parameterRampSamples = std::max(0, parameterRampSamples - m);

    for (int i = 0; i < m; ++i)
    {
        const float v = mix.getNextValue();
        for (int ch = 0; ch < 2; ++ch)
            signal[ch][i] = mixWet(signal[ch][i], wet[ch][i], v);
    }
}

bool ReverbStage::isQuiet() const
{
    return parameterRampSamples == 0 && input.atLeast(memorySamples) && output.atLeast(memorySamples);
}

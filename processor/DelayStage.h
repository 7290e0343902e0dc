#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <array>

// A stereo echo whose feedback path is damped by a one-pole low-pass.
class DelayStage : public EffectStage<DelayStage>
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    bool isQuiet() const;

private:
    friend class EffectStage<DelayStage>;

    // A resting or silent block: the smoothed values and the write slots move on.
    void skipTime(int m);
    void clearMemory();
    // Samples until the echoes of what the line holds have fallen 100 dB.
    int32_t tailSamples() const;

    double sampleRate = 48000.0;
    EffectRamp delaySamples, feedback;
    std::array<FractionalDelayLine, 2> lines;
    std::array<float, 2> feedbackLowpass {};
    float dampingCoefficient = 0.0f;
    ZeroRun writes;
};

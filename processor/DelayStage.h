#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <array>

// A stereo echo whose feedback path is damped by a one-pole low-pass.
class DelayStage
{
public:
    void prepare(double sampleRate);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    void skip(int m);
    bool isQuiet() const;

private:
    double sampleRate = 48000.0;
    EffectRamp mix, delaySamples, feedback;
    std::array<FractionalDelayLine, 2> lines;
    std::array<float, 2> feedbackLowpass {};
    float dampingCoefficient = 0.0f;
    ZeroRun writes;
};

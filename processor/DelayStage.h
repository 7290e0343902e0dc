#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <array>

// A stereo echo whose feedback path is damped by a one-pole low-pass.
class DelayStage
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    void skip(float* const*, int m) { skip(m); }
    bool isQuiet() const;
    // Before a block: true while the switched-off stage rests (`allowed` false keeps it running).
    bool rests(bool allowed);
    // A resting block: the signal passes; the smoothed values move on.
    void bypass(float* const*, int m) { skip(m); }
    void finishBlock(bool, int m) { rest.advance(m); }

private:
    void skip(int m);
    void clearMemory();
    // Samples until the echoes of what the line holds have fallen 100 dB.
    int32_t tailSamples() const;

    double sampleRate = 48000.0;
    EffectRamp mix, delaySamples, feedback;
    std::array<FractionalDelayLine, 2> lines;
    std::array<float, 2> feedbackLowpass {};
    float dampingCoefficient = 0.0f;
    ZeroRun writes;
    StageRest rest;
    juce::AudioBuffer<float> fadedInput;
};

#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <array>

// Modulation runs chorus, flanger, phaser and tremolo side by side, each from the same stereo LFO
// (the right channel a quarter cycle ahead), and blends them by smoothed weights, so a type change
// crossfades.
class ModulationStage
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
    // A resting block: the signal passes; the LFO and the smoothed values move on.
    void bypass(float* const*, int m) { skip(m); }
    void finishBlock(bool inputSilent, int m)
    {
        input.update(inputSilent, m);
        rest.advance(m);
    }

private:
    static constexpr int phaserStages = 6;

    void skip(int m);
    void clearMemory();

    double sampleRate = 48000.0;
    double lfoPhase = 0.0;

    EffectRamp mix, rate, depth;
    std::array<EffectRamp, 4> typeWeights; // chorus, flanger, phaser, tremolo

    std::array<FractionalDelayLine, 2> chorusLines;
    std::array<FractionalDelayLine, 2> flangerLines;
    std::array<std::array<float, phaserStages>, 2> phaserStates {};
    std::array<float, 2> phaserLastOutput {};

    ZeroRun input, flangerWrites;
    StageRest rest;
    juce::AudioBuffer<float> fadedInput;
};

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
    void prepare(double sampleRate);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    void skip(int m);
    bool isQuiet() const;
    void noteInput(bool silentBlock, int m) { input.update(silentBlock, m); }

private:
    static constexpr int phaserStages = 6;

    double sampleRate = 48000.0;
    double lfoPhase = 0.0;

    EffectRamp mix, rate, depth;
    std::array<EffectRamp, 4> typeWeights; // chorus, flanger, phaser, tremolo

    std::array<FractionalDelayLine, 2> chorusLines;
    std::array<FractionalDelayLine, 2> flangerLines;
    std::array<std::array<float, phaserStages>, 2> phaserStates {};
    std::array<float, 2> phaserLastOutput {};

    ZeroRun input, flangerWrites;
};

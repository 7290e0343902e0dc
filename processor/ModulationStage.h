#pragma once

#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <array>

// Modulation runs chorus, flanger, phaser and tremolo side by side, each from the same stereo LFO
// (the right channel a quarter cycle ahead), and blends them by smoothed weights, so a type change
// crossfades. An effect whose weight has settled at 0 is not computed.
class ModulationStage : public EffectStage<ModulationStage>
{
public:
    void prepare(double sampleRate, int maximumBlockSize);
    void setParameters(const EffectSettings& settings);
    void reset();
    void process(float* const* signal, int m);
    bool isQuiet() const;

private:
    friend class EffectStage<ModulationStage>;
    static constexpr int phaserStages = 6;

    // A resting or silent block: the LFO, the smoothed values and the lines' write slots move on.
    void skipTime(int m);
    void clearMemory();
    // Before a block: the effects whose weight is rising or above 0 are computed.
    void updateAwakeEffects();
    int32_t tailSamples() const;

    double sampleRate = 48000.0;
    double lfoPhase = 0.0;

    EffectRamp rate, depth;
    std::array<EffectRamp, 4> typeWeights; // chorus, flanger, phaser, tremolo

    std::array<FractionalDelayLine, 2> chorusLines;
    std::array<FractionalDelayLine, 2> flangerLines;
    std::array<std::array<float, phaserStages>, 2> phaserStates {};
    std::array<float, 2> phaserLastOutput {};

    ZeroRun flangerWrites;
    // Computed this block; the tremolo is one multiplication and always runs.
    bool chorusAwake = true, flangerAwake = true, phaserAwake = true;
};

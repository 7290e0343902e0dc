#pragma once

#include "processor/CabinetImpulseResponse.h"
#include "processor/CabinetStage.h"
#include "processor/DelayStage.h"
#include "processor/DriveStage.h"
#include "processor/EffectSettings.h"
#include "processor/ModulationStage.h"
#include "processor/ReverbStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The instrument's stereo effects after the engine, in this order: oversampled drive with its own
// dry/wet alignment, cabinet convolution with low and high cut, modulation, feedback delay and
// reverb. A stage's enable switch moves its smoothed mix, so switching never clicks. Once a
// switched-off stage's mix is 0 and its own tail has died away it stops computing (the drive keeps
// only its dry alignment delay); switched on, it starts again from rest and fades in. Switched on
// again before its tail has died, it finds everything as it left it: a delay replays its echoes.
//
// Silence costs almost nothing: a stage whose input block is exactly zero while everything it
// remembers is exactly zero would only compute zeros, so it skips the work and advances only what
// time moves (smoothed values, the LFO phase, write indices). Each stage knows its memory is zero
// from how long its input and its feedback writes have been zero, and from its few filter states
// read directly; flush-to-zero lets decaying tails get there.
class EffectChain
{
public:
    // The drive's dry and wet paths are both delayed to this many samples, which is the latency
    // the processor reports on top of the pre-pick look-ahead.
    static constexpr int alignmentDelaySamples = DriveStage::alignmentDelaySamples;

    EffectChain();
    ~EffectChain();

    void prepare(double sampleRate, int maximumBlockSize);
    void updateParameters(const EffectSettings& settings);
    void reset();
    // Channels 0 and 1 of `buffer` hold the engine's signal and receive the chain's output.
    void process(juce::AudioBuffer<float>& buffer, int numSamples);
    bool isPrepared() const { return prepared; }

    // Message thread: deletes the records the audio thread has finished with.
    void freeRetiredImpulseResponses();
    // Message thread: frees the retired records, then puts `record` (owned from now on) in the
    // pending slot. A record still waiting there was never seen by the audio thread and is
    // deleted, so of several loads between two blocks only the last is heard.
    void handOverImpulseResponse(PendingImpulseResponse* record);

    // Written by the loader on the message thread (exchange), taken by the audio thread at a
    // block boundary (exchange).
    std::atomic<PendingImpulseResponse*> pendingImpulseResponse { nullptr };
    // Pushed by the audio thread (compare-and-swap), detached by the message thread (exchange).
    std::atomic<PendingImpulseResponse*> retiredImpulseResponses { nullptr };

    double getSampleRate() const { return sampleRate; }

    // Off only to prove the skipping changes nothing: every stage then runs on silence too.
    void setSilenceSkipping(bool enabled) { silenceSkipping = enabled; }
    // Off only to compare with stages that never rest: switched off, they then keep running.
    void setSwitchedOffResting(bool enabled) { switchedOffResting = enabled; }
    // How many of the five stages computed nothing (rested or skipped) in every sub-block of the
    // last block.
    int restingStages() const { return restingStageCount; }
    // The length of the impulse response the convolution plays now; a new one counts once the
    // convolution's thread has built it and a block has switched to it.
    int impulseResponseLength() const { return cabinet.impulseResponseLength(); }

private:
    void retire(PendingImpulseResponse* record);
    void takePendingImpulseResponse();
    void processSubBlock(juce::AudioBuffer<float>& buffer, int offset, int m);
    template <typename Stage>
    bool runStage(Stage& stage, float* const* signal, int m, bool& silent);

    DriveStage drive;
    CabinetStage cabinet;
    ModulationStage modulation;
    DelayStage delay;
    ReverbStage reverb;

    juce::AudioBuffer<float> signalBuffer;
    EffectSettings settings;
    int32_t maximumBlockSize = 0;
    double sampleRate = 48000.0;
    bool prepared = false;

    bool silenceSkipping = true;
    bool switchedOffResting = true;
    int restingStageCount = 0;

    JUCE_DECLARE_NON_COPYABLE(EffectChain)
};

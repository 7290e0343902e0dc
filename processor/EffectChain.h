#pragma once

#include "processor/CabinetImpulseResponse.h"
#include "processor/EffectSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The instrument's stereo effects after the engine: oversampled drive with its own dry/wet
// alignment, cabinet convolution with low and high cut, modulation, feedback delay and reverb.
// Every stage always runs; its enable switch only moves its smoothed mix to 0, so switching
// never clicks and a re-enabled delay or reverb still holds its tail.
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
    static constexpr int alignmentDelaySamples = 128;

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
    // How many of the four stages the last block skipped.
    int restingStages() const { return restingStageCount; }
    // The length of the impulse response the convolution plays now; a new one counts once the
    // convolution's thread has built it and a block has switched to it.
    int impulseResponseLength() const { return static_cast<int>(convolution.getCurrentIRSize()); }

private:
    // A linear ramp with juce::SmoothedValue's rules: a new target restarts the ramp from the
    // current value, the same target changes nothing, and a ramp length of 0 jumps.
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
        int remaining = 0;
        float step = 0.0f;
        int rampLength = 0;

        void setTarget(float newTarget);
        void jumpToTarget()
        {
            current = target;
            remaining = 0;
        }
        float next()
        {
            if (remaining <= 0)
                return target;
            --remaining;
            current = remaining > 0 ? current + step : target;
            return current;
        }
        // Exactly `count` calls of next(), results unused.
        void skip(int count)
        {
            if (count >= remaining)
            {
                if (remaining > 0)
                    jumpToTarget();
                return;
            }
            for (int i = 0; i < count; ++i)
                next();
        }
        bool isMoving() const { return remaining > 0; }
    };

    // How many samples in a row a signal has been exactly zero, counted a block at a time.
    struct ZeroRun
    {
        static constexpr int32_t saturation = 1 << 30;
        int32_t samples = saturation;

        void update(bool silentBlock, int blockSamples)
        {
            samples = silentBlock ? std::min(samples + blockSamples, saturation) : 0;
        }
        bool atLeast(int32_t count) const { return samples >= count; }
    };

    enum SmoothedIndex
    {
        driveMixValue, cabMixValue, modMixValue, delayMixValue, reverbMixValue,
        driveGainValue, modRateValue, modDepthValue, delaySamplesValue, delayFeedbackValue,
        lowCutValue, highCutValue,
        driveWeight0, driveWeight1, driveWeight2,
        modWeight0, modWeight1, modWeight2, modWeight3,
        smoothedCount
    };

    struct DelayLine
    {
        std::vector<float> samples;
        int writeIndex = 0;

        void resize(int length);
        void clear();
        float read(float delaySamples) const;
        void write(float value) { samples[static_cast<size_t>(writeIndex)] = value; }
        void advance(int count);
        void advance()
        {
            if (++writeIndex >= static_cast<int>(samples.size()))
                writeIndex = 0;
        }
        float maxDelay() const { return static_cast<float>(samples.size()) - 2.0f; }
    };

    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    void takePendingImpulseResponse();
    void processDrive(int m);
    void processCabinet(int m);
    void processModulationAndDelay(int m);
    void processReverb(juce::AudioBuffer<float>& buffer, int offset, int m);
    void updateCabinetFilters(float lowCutHz, float highCutHz);

    // The silent counterparts: what the stage would have done to time on a zero block.
    bool driveIsQuiet() const;
    bool cabinetIsQuiet() const;
    bool modulationIsQuiet() const;
    bool reverbIsQuiet() const;
    void skipDrive(int m);
    void skipCabinet(int m);
    void skipModulationAndDelay(int m);
    void skipReverb(juce::AudioBuffer<float>& buffer, int offset, int m);
    void watchImpulseResponseSwitch(int m);

    juce::dsp::Convolution convolution;
    juce::dsp::Oversampling<float> oversampling;
    juce::Reverb reverb;

    juce::AudioBuffer<float> signalBuffer; // work buffer A
    juce::AudioBuffer<float> wetBuffer;    // work buffer B

    static constexpr int ringLength = 256;
    std::array<std::array<float, ringLength>, 2> dryRing {};
    std::array<std::array<float, ringLength>, 2> wetRing {};
    int ringWriteIndex = 0;
    int32_t wetCompensationSamples = alignmentDelaySamples;

    int32_t maximumBlockSize = 0;
    double sampleRate = 48000.0;
    double lfoPhase = 0.0;
    bool prepared = false;

    EffectSettings settings;
    std::array<Smoothed, smoothedCount> smoothed;

    std::array<DelayLine, 2> chorusLines;
    std::array<DelayLine, 2> flangerLines;
    std::array<DelayLine, 2> delayLines;

    static constexpr int phaserStages = 6;
    std::array<std::array<float, phaserStages>, 2> phaserStates {};
    std::array<float, 2> phaserLastOutput {};

    std::array<float, 2> feedbackLowpass {};
    std::array<float, 2> dcBlockerInput {};
    std::array<float, 2> dcBlockerOutput {};

    Biquad highPass, lowPass;
    std::array<std::array<float, 2>, 2> highPassStates {};
    std::array<std::array<float, 2>, 2> lowPassStates {};
    int coefficientCountdown = 0;

    float dcBlockerCoefficient = 0.0f;
    float delayDampingCoefficient = 0.0f;
    // The cut-offs the biquads were last designed for; the same pair designs the same filters.
    float designedLowCutHz = -1.0f;
    float designedHighCutHz = -1.0f;

    bool silenceSkipping = true;
    int restingStageCount = 0;
    // Samples of zero input after which a stage's delay memory holds only zeros.
    int32_t driveMemorySamples = ringLength;
    int32_t reverbMemorySamples = 0;
    ZeroRun driveInput, driveWet, cabinetInput, modulationInput, flangerWrites, delayWrites, reverbInput,
        reverbOutput;
    // A new impulse response is built on the convolution's thread and crossfaded in by JUCE; the
    // convolution keeps running until the switch is surely over, so silence never delays it.
    bool impulseResponseSwitching = false;
    int32_t expectedImpulseResponseSize = 0;
    int32_t impulseResponseWaitSamples = 0;
    int32_t impulseResponseFadeSamples = 0;
    // juce::Reverb ramps its own parameters while it runs; it must run until the ramp is done.
    int32_t reverbRampSamples = 0;
    float reverbRoomSize = -1.0f;
    float reverbDampingValue = -1.0f;

    JUCE_DECLARE_NON_COPYABLE(EffectChain)
};

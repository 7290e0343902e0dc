#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

// Small pieces shared by the effect stages.

// Decaying states (filters, feedback paths) are set to 0 below this.
inline constexpr float effectDecayFloor = 1.0e-24f;

inline float flushTinyFloat(float value) { return std::abs(value) < effectDecayFloor ? 0.0f : value; }
inline double flushTinyDouble(double value) { return std::abs(value) < effectDecayFloor ? 0.0 : value; }

inline bool allZero(const float* samples, int count)
{
    bool any = false;
    for (int i = 0; i < count; ++i)
        any |= samples[i] != 0.0f;
    return !any;
}

inline bool stereoIsZero(const float* const* samples, int count)
{
    return allZero(samples[0], count) && allZero(samples[1], count);
}

template <typename States>
bool statesAreZero(const States& states)
{
    for (const auto& channel : states)
        for (const auto value : channel)
            if (value != 0)
                return false;
    return true;
}

inline bool pairIsZero(const std::array<float, 2>& values) { return values[0] == 0.0f && values[1] == 0.0f; }

// The effects' smoothed values are juce::SmoothedValue<float> with linear ramps, set and skipped
// through these two.
using EffectRamp = juce::SmoothedValue<float>;

// A target within float rounding of the current one restarts nothing (JUCE 7.0.5 compares
// exactly, so a value read back through rounding would restart its ramp).
inline void setRampTarget(EffectRamp& ramp, float target)
{
    const float current = ramp.getTargetValue();
    const float scale = std::max(std::abs(target), std::abs(current));
    if (std::abs(target - current) <= std::numeric_limits<float>::epsilon() * scale || target == current)
        return;
    ramp.setTargetValue(target);
}

// Each ramp jumps to its target, as after a reset.
inline void settleRamps(std::initializer_list<EffectRamp*> ramps)
{
    for (auto* ramp : ramps)
        ramp->setCurrentAndTargetValue(ramp->getTargetValue());
}

// Exactly `count` calls of getNextValue(). SmoothedValue::skip moves a ramp in one multiplied step,
// which rounds differently from the sample-by-sample sum a running stage makes.
inline void skipRamp(EffectRamp& ramp, int count)
{
    for (int i = 0; i < count && ramp.isSmoothing(); ++i)
        ramp.getNextValue();
}

// The next `count` values of `ramp` into `values`, as many getNextValue() calls would give them.
inline void readRamp(EffectRamp& ramp, float* values, int count)
{
    int i = 0;
    for (; i < count && ramp.isSmoothing(); ++i)
        values[i] = ramp.getNextValue();
    std::fill(values + i, values + count, ramp.getTargetValue());
}

inline void skipRamps(std::initializer_list<EffectRamp*> ramps, int count)
{
    for (auto* ramp : ramps)
        skipRamp(*ramp, count);
}

// The stage's output: the dry signal moved towards the wet one by the mix. A mix of exactly 0
// passes the dry signal untouched.
inline float mixWet(float dry, float wet, float mix) { return mix == 0.0f ? dry : dry + (wet - dry) * mix; }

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

// A circular line read at a fractional delay behind its write slot, with linear interpolation.
// juce::dsp::DelayLine interpolates from the delay's own fraction on the read side, which rounds
// differently from reading at writeIndex - delay, so the stages keep this one.
struct FractionalDelayLine
{
    std::vector<float> samples;
    int writeIndex = 0;

    void resize(int length);
    void clear();
    // Linear interpolation between the two samples around `delaySamples` behind the write slot.
    float read(float delaySamples) const
    {
        const int size = static_cast<int>(samples.size());
        const float position = static_cast<float>(writeIndex) - delaySamples;
        const float floorPosition = std::floor(position);
        const float fraction = position - floorPosition;
        // The delay is limited to 1 .. length - 2, so one wrap is always enough.
        int i = static_cast<int>(floorPosition);
        if (i < 0)
            i += size;
        const int j = i + 1 < size ? i + 1 : 0;
        const float a = samples[static_cast<size_t>(i)];
        return a + (samples[static_cast<size_t>(j)] - a) * fraction;
    }
    void write(float value) { samples[static_cast<size_t>(writeIndex)] = value; }
    void advance(int count);
    void advance()
    {
        if (++writeIndex >= static_cast<int>(samples.size()))
            writeIndex = 0;
    }
    int length() const { return static_cast<int>(samples.size()); }
    float maxDelay() const { return static_cast<float>(samples.size()) - 2.0f; }
};

// The length of a line that holds `seconds` at `rate`, with room for interpolation.
int delayLineLength(double seconds, double rate);

// A switched-off stage stops computing once its mix has been exactly 0 for as long as its own
// tail lasts, so nothing it held is left to hear when it is switched on again; until then a quick
// re-enable finds it exactly as a stage that never stopped. Switched on after resting, it starts
// from an empty memory and its input is faded in over its mix ramp, so even its delayed copies of
// the signal begin without a step.
class StageRest
{
public:
    void prepare(int rampSamples)
    {
        wake.reset(rampSamples);
        wake.setCurrentAndTargetValue(1.0f);
    }

    // A stage holds nothing after a reset: switched off, it rests from the first block.
    void reset()
    {
        resting = false;
        offRun = ZeroRun {};
        wake.setCurrentAndTargetValue(1.0f);
    }

    // Before each block: true while the stage rests. `clearMemory` runs once, as it comes to rest.
    template <typename ClearMemory>
    bool update(const EffectRamp& mix, int32_t tailSamples, bool allowed, ClearMemory&& clearMemory)
    {
        mixIsOff = !mix.isSmoothing() && mix.getTargetValue() == 0.0f;
        if (resting && !mixIsOff)
        {
            resting = false;
            wake.setCurrentAndTargetValue(0.0f);
            wake.setTargetValue(1.0f);
        }
        else if (!resting && allowed && mixIsOff && offRun.atLeast(tailSamples))
        {
            resting = true;
            clearMemory();
        }
        return resting;
    }

    // After each block, rested or not.
    void advance(int m) { offRun.update(mixIsOff, m); }

    bool isWaking() const { return wake.isSmoothing(); }

    // While waking: `faded` = `signal` times the wake ramp, and the stage feeds its memory from it.
    // Otherwise the stage feeds it from the signal itself, so a stage that never rested computes
    // exactly what it always did.
    const float* const* input(const float* const* signal, float* const* faded, int m)
    {
        if (!wake.isSmoothing())
            return signal;
        for (int i = 0; i < m; ++i)
        {
            const float g = wake.getNextValue();
            faded[0][i] = signal[0][i] * g;
            faded[1][i] = signal[1][i] * g;
        }
        return faded;
    }

    // A silent block while waking moves the fade on as a running one would.
    void skip(int m) { skipRamp(wake, m); }

private:
    EffectRamp wake;
    ZeroRun offRun;
    bool resting = false;
    bool mixIsOff = false;
};

// What the five stages share around their own sound: the mix ramp their switch moves, their rest
// while switched off, how long their input has been zero, and a two-channel buffer for the faded-in
// input or the wet signal. The chain calls `Stage` directly (no virtual calls); `Stage` provides
// tailSamples() (how long after its mix reaches 0 it still has something to give), clearMemory()
// (everything a rest empties), skipTime(m) (what else m samples of a quiet or resting block move
// on, besides the mix and the rest's fade) and
// its own process and quiet test, and may replace skip and bypass where it does more.
template <typename Stage>
class EffectStage
{
public:
    // Before a block: true while the switched-off stage rests (`allowed` false keeps it running).
    bool rests(bool allowed)
    {
        auto& stage = static_cast<Stage&>(*this);
        return rest.update(mix, stage.tailSamples(), allowed, [&stage] { stage.clearMemory(); });
    }
    // A resting block: the signal passes and time moves on.
    void bypass(float* const*, int m) { moveOn(m); }
    // What a zero block does to a quiet stage: time moves on and the output stays zero.
    void skip(float* const*, int m) { moveOn(m); }
    // After every block, however it was run.
    void finishBlock(bool inputSilent, int m)
    {
        input.update(inputSilent, m);
        rest.advance(m);
    }

protected:
    // Every stage's switch and mix move over this ramp.
    static constexpr double mixRampSeconds = 0.02;

    void prepareStage(double sampleRate, int maximumBlockSize)
    {
        const int mixRamp = static_cast<int>(std::floor(mixRampSeconds * sampleRate));
        mix.reset(mixRamp);
        rest.prepare(mixRamp);
        stageBuffer.setSize(2, maximumBlockSize);
    }
    // m samples pass without the stage computing them.
    void moveOn(int m)
    {
        skipRamp(mix, m);
        rest.skip(m);
        static_cast<Stage&>(*this).skipTime(m);
    }
    void setMix(bool enabled, float amount) { setRampTarget(mix, enabled ? amount : 0.0f); }
    // The mix settles, the input counts as zero for ever and the rest starts over.
    void resetStage()
    {
        settleRamps({ &mix });
        input = ZeroRun {};
        rest.reset();
    }
    // What the stage's memory is fed: `signal`, or while waking from rest its fade-in (in the
    // stage's buffer).
    const float* const* fed(const float* const* signal, int m)
    {
        return rest.input(signal, stageBuffer.getArrayOfWritePointers(), m);
    }
    // `signal` copied into the stage's buffer, faded in while waking, for a stage that works in
    // place.
    float* const* wetCopy(const float* const* signal, int m)
    {
        float* const* wet = stageBuffer.getArrayOfWritePointers();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::copy(wet[channel], signal[channel], m);
        rest.input(wet, wet, m);
        return wet;
    }

    EffectRamp mix;
    StageRest rest;
    ZeroRun input;
    juce::AudioBuffer<float> stageBuffer;
};

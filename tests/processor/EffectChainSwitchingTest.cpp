#include "engine/MathConstants.h"
#include "processor/EffectChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// A switched-off stage stops computing once its mix is 0 and its own tail has died away, and starts
// again from rest when switched on. Each case plays the same signal and switches through two chains:
// one whose switched-off stages rest and one whose stages all keep running, as every stage once did.
namespace effect_chain_switching_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

using Enable = std::function<void(EffectSettings&, bool)>;

struct Stage
{
    const char* name;
    Enable enable;
    // After switching on, the two chains agree again once the fade and what the stage remembers
    // of the signal from before the switch have passed.
    double settleSeconds;
};

const std::vector<Stage>& stages()
{
    static const std::vector<Stage> list {
        { "drive",
          [](EffectSettings& s, bool on) {
              s.driveEnabled = on;
              s.driveType = 2;
          },
          0.3 },
        { "cabinet",
          [](EffectSettings& s, bool on) {
              s.cabEnabled = on;
              s.cabHighCut = 3000.0f;
          },
          0.3 },
        { "modulation",
          [](EffectSettings& s, bool on) {
              s.modEnabled = on;
              s.modType = 1;
              s.modMix = 1.0f;
          },
          0.3 },
        { "delay",
          [](EffectSettings& s, bool on) {
              s.delayEnabled = on;
              s.delayMs = 90.0f;
              s.delayFeedback = 0.2f;
          },
          1.0 },
        { "reverb",
          [](EffectSettings& s, bool on) {
              s.reverbEnabled = on;
              s.reverbSize = 0.0f;
              s.reverbMix = 0.5f;
          },
          1.5 },
    };
    return list;
}

// A response that decays over 50 ms.
PendingImpulseResponse* shortResponse()
{
    auto* record = new PendingImpulseResponse();
    const int length = 2400;
    record->buffer.setSize(2, length);
    record->sampleRate = rate;
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            record->buffer.setSample(channel, i, noise(random) * std::exp(-8.0f * static_cast<float>(i) / length));
    return record;
}

// Two notes that never fall silent, with a bright edge, so every stage has something to change.
float signalAt(int64_t i)
{
    const double t = static_cast<double>(i) / rate;
    return static_cast<float>(0.3 * std::sin(twoPi * 110.0 * t) + 0.15 * std::sin(twoPi * 1234.5 * t)
                              + 0.05 * std::sin(twoPi * 5100.0 * t));
}

// Plays `seconds` with the switch set by `on(sample)` at each block, and returns the left output.
std::vector<float> play(bool resting, const Enable& enable, const std::function<bool(int64_t)>& on, double seconds,
                        std::vector<int>* restingPerBlock = nullptr)
{
    EffectChain chain;
    chain.setSwitchedOffResting(resting);
    chain.handOverImpulseResponse(shortResponse());
    EffectSettings settings;
    enable(settings, false);
    chain.updateParameters(settings);
    chain.prepare(rate, block);

    juce::AudioBuffer<float> buffer(2, block);
    std::vector<float> out;
    const auto blocks = static_cast<int64_t>(seconds * rate / block);
    for (int64_t b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const float x = signalAt(b * block + i);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, signalAt(b * block + i + 37)); // the reverb hears left + right
        }
        enable(settings, on(b * block));
        chain.updateParameters(settings);
        chain.process(buffer, block);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        if (restingPerBlock != nullptr)
            restingPerBlock->push_back(chain.restingStages());
    }
    return out;
}

float largestStep(const std::vector<float>& s, size_t from = 1)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < s.size(); ++i)
        step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    float worst = 0.0f;
    for (size_t i = from; i < std::min({ to, a.size(), b.size() }); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
} // namespace

// Off, each stage rests while the signal plays, and the output is the running chain's, bit for bit,
// also while a stage switched off fades out and runs out its tail before it rests.
TEST(EffectChainSwitching, SwitchedOffStagesRestAndChangeNothing)
{
    const auto allOff = [](EffectSettings& s, bool) { s = EffectSettings {}; };
    std::vector<int> resting;
    const auto off = play(
        true, allOff, [](int64_t) { return false; }, 0.5, &resting);
    const auto running = play(
        false, allOff, [](int64_t) { return false; }, 0.5);
    ASSERT_EQ(off.size(), running.size());
    EXPECT_EQ(0, std::memcmp(off.data(), running.data(), off.size() * sizeof(float)));
    EXPECT_EQ(*std::min_element(resting.begin(), resting.end()), 5) << "every stage rests from the start";

    constexpr int64_t switchOff = static_cast<int64_t>(0.5 * rate);
    for (const Stage& stage : stages())
    {
        SCOPED_TRACE(stage.name);
        std::vector<int> restingBlocks;
        const auto onThenOff = [](int64_t sample) { return sample < switchOff; };
        const auto rests = play(true, stage.enable, onThenOff, 3.5, &restingBlocks);
        const auto runs = play(false, stage.enable, onThenOff, 3.5);
        EXPECT_EQ(0, std::memcmp(rests.data(), runs.data(), rests.size() * sizeof(float)));
        EXPECT_EQ(restingBlocks[static_cast<size_t>(switchOff / block) + 2], 4) << "still fading out";
        EXPECT_EQ(restingBlocks.back(), 5) << "and then it rests";
    }
}

// Switched on from rest, a stage fades in from silence: the output differs from the always-running
// chain's only while the fade and the stage's memory of the earlier signal pass, and never steps.
TEST(EffectChainSwitching, SwitchingOnFromRestFadesIn)
{
    constexpr int64_t switchOn = static_cast<int64_t>(0.4 * rate);
    for (const Stage& stage : stages())
    {
        SCOPED_TRACE(stage.name);
        const auto onLater = [](int64_t sample) { return sample >= switchOn; };
        const double seconds = 0.4 + stage.settleSeconds + 0.3;
        const auto restarted = play(true, stage.enable, onLater, seconds);
        const auto running = play(false, stage.enable, onLater, seconds);
        const auto on = static_cast<size_t>(switchOn);
        const auto settled = on + static_cast<size_t>(stage.settleSeconds * rate);

        EXPECT_EQ(0, std::memcmp(restarted.data(), running.data(), on * sizeof(float))) << "identical while off";
        EXPECT_GT(largestDifference(restarted, running, on, settled), 0.0f) << "it did start from rest";
        EXPECT_LT(largestDifference(restarted, running, settled, restarted.size()), 1.0e-4f);
        EXPECT_LE(largestStep(restarted, on), 1.02f * largestStep(running, on));
    }
}

// Toggled at random moments (mid-fade, mid-tail, from rest), no stage makes a step larger than the
// running chain makes with the same switches.
TEST(EffectChainSwitching, TogglesAtAnyMomentMakeNoStep)
{
    for (const Stage& stage : stages())
    {
        SCOPED_TRACE(stage.name);
        std::mt19937 random(17);
        std::uniform_int_distribution<int64_t> gap(block, static_cast<int64_t>(0.8 * rate));
        std::vector<int64_t> toggles;
        for (int64_t at = gap(random); at < static_cast<int64_t>(8.0 * rate); at += gap(random))
            toggles.push_back(at);
        const auto on = [&toggles](int64_t sample) {
            return (std::upper_bound(toggles.begin(), toggles.end(), sample) - toggles.begin()) % 2 == 1;
        };
        const auto restarted = play(true, stage.enable, on, 8.0);
        const auto running = play(false, stage.enable, on, 8.0);
        EXPECT_LE(largestStep(restarted), 1.02f * largestStep(running));
    }
}

// A modulation type left at weight 0 is not computed; a change of type wakes the new one inside
// the crossfade. Fully wet, every change at a random moment keeps the level up (no gap while the
// new type's delay line would fill) and makes no step larger than the steady types make.
TEST(EffectChainSwitching, ModulationTypeChangesCrossfadeWithoutGapOrStep)
{
    const auto playTypes = [](const std::function<int(int64_t)>& typeAt, double seconds) {
        EffectChain chain;
        EffectSettings settings;
        settings.modEnabled = true;
        settings.modMix = 1.0f;
        settings.modDepth = 1.0f;
        settings.modType = typeAt(0);
        chain.updateParameters(settings);
        chain.prepare(rate, block);
        juce::AudioBuffer<float> buffer(2, block);
        std::vector<float> out;
        for (int64_t b = 0; b < static_cast<int64_t>(seconds * rate / block); ++b)
        {
            for (int i = 0; i < block; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    buffer.setSample(channel, i, signalAt(b * block + i));
            settings.modType = typeAt(b * block);
            chain.updateParameters(settings);
            chain.process(buffer, block);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return out;
    };
    const auto rms = [](const std::vector<float>& s, size_t from, size_t count) {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i)
            sum += static_cast<double>(s[i]) * s[i];
        return std::sqrt(sum / static_cast<double>(count));
    };

    float steadyStep = 0.0f;
    double quietestSteady = 1.0;
    const auto window = static_cast<size_t>(0.005 * rate);
    for (int type = 0; type < 4; ++type)
    {
        const auto steady = playTypes([type](int64_t) { return type; }, 1.0);
        steadyStep = std::max(steadyStep, largestStep(steady, static_cast<size_t>(0.1 * rate)));
        for (size_t at = static_cast<size_t>(0.1 * rate); at + window <= steady.size(); at += window)
            quietestSteady = std::min(quietestSteady, rms(steady, at, window));
    }

    std::mt19937 random(23);
    std::uniform_int_distribution<int64_t> gap(block, static_cast<int64_t>(0.3 * rate));
    std::vector<int64_t> changes;
    for (int64_t at = static_cast<int64_t>(0.1 * rate); at < static_cast<int64_t>(6.0 * rate); at += gap(random))
        changes.push_back(at);
    const auto typeAt = [&changes](int64_t sample) {
        const auto passed = std::upper_bound(changes.begin(), changes.end(), sample) - changes.begin();
        return static_cast<int>((passed * 3) % 4); // every type follows every other in turn
    };
    const auto switching = playTypes(typeAt, 6.0);
    EXPECT_LE(largestStep(switching, static_cast<size_t>(0.1 * rate)), 1.02f * steadyStep);
    for (size_t at = static_cast<size_t>(0.1 * rate); at + window <= switching.size(); at += window)
        ASSERT_GE(rms(switching, at, window), 0.7 * quietestSteady)
            << "a gap at " << static_cast<double>(at) / rate << " s";
}
} // namespace effect_chain_switching_test

#include "engine/MathConstants.h"
#include "processor/EffectChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// A chain that skips its silent stages must sound exactly like one that runs them all: the same
// script of silence, sound, tails, switches and parameter moves goes through both, sample for
// sample.
namespace effect_chain_silence_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 128;

EffectSettings everyStageOn()
{
    EffectSettings s;
    s.driveEnabled = s.cabEnabled = s.modEnabled = s.delayEnabled = s.reverbEnabled = true;
    s.modType = 2;
    s.delayMs = 30.0f;   // short echoes, so the feedback tail dies within the script
    s.reverbSize = 0.0f; // and a short reverb
    s.cabLowCut = 80.0f;
    return s;
}

PendingImpulseResponse* decayingResponse(int length)
{
    auto* record = new PendingImpulseResponse();
    record->buffer.setSize(2, length);
    record->sampleRate = rate;
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            record->buffer.setSample(
                channel, i, noise(random) * std::exp(-6.0f * static_cast<float>(i) / static_cast<float>(length)));
    return record;
}

// One step of the script: `seconds` of input (silent or a chord-like burst) after the settings
// change made by `change`.
struct Step
{
    double seconds;
    bool sound;
    std::function<void(EffectSettings&)> change;
};

const std::vector<Step>& script()
{
    static const std::vector<Step> steps {
        { 0.3, false, nullptr },
        { 0.25, true, nullptr },
        { 7.0, false, nullptr }, // every tail plays out and the chain comes to rest
        { 0.1, false,
          [](EffectSettings& s) {
              s.modType = 0;
              s.delayMs = 45.0f;
              s.cabHighCut = 4000.0f;
          } },
        { 0.1, false,
          [](EffectSettings& s) {
              s.reverbSize = 0.2f;
              s.driveType = 2;
              s.modRate = 3.0f;
          } },
        { 0.2, true, [](EffectSettings& s) { s.delayEnabled = false; } },
        { 0.15, true,
          [](EffectSettings& s) {
              s.delayEnabled = true;
              s.cabLowCut = 300.0f;
          } },
        { 1.0, false, nullptr },
    };
    return steps;
}

struct Result
{
    std::vector<float> output;
    int mostStagesResting = 0;
    int preRollBlocks = 0;
};

// `preRollBlocks`: at least this many silent blocks run before the script when a response is
// loaded, and more until the convolution has switched to it.
Result play(EffectSettings settings, bool skipping, int responseLength, int hostBlock, int preRollBlocks)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs the chain
    auto chain = std::make_unique<EffectChain>();
    chain->setSilenceSkipping(skipping);
    chain->setSwitchedOffResting(false); // silence alone: switched-off stages run in both chains
    chain->updateParameters(settings);
    chain->prepare(rate, preparedBlock);

    juce::AudioBuffer<float> buffer(2, hostBlock);
    const auto block = [&] {
        chain->updateParameters(settings);
        chain->process(buffer, hostBlock);
    };
    int preRolled = 0;
    if (responseLength > 0)
    {
        // The convolution's thread builds the response while silent blocks run; both chains of a
        // comparison run the same number of them and switch before the script starts.
        chain->handOverImpulseResponse(decayingResponse(responseLength));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (; preRolled < preRollBlocks || chain->impulseResponseLength() != responseLength; ++preRolled)
        {
            if (preRolled > 0 && chain->impulseResponseLength() != responseLength)
            {
                if (std::chrono::steady_clock::now() > deadline)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            buffer.clear();
            block();
        }
    }

    Result result;
    result.preRollBlocks = preRolled;
    double phase = 0.0;
    for (const Step& step : script())
    {
        if (step.change)
            step.change(settings);
        const auto blocks = static_cast<int>(step.seconds * rate / hostBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < hostBlock; ++i)
            {
                float sample = 0.0f;
                if (step.sound)
                {
                    sample = static_cast<float>(0.3 * std::sin(phase) + 0.2 * std::sin(2.51 * phase));
                    phase += 2.0 * pi * 110.0 / rate;
                }
                buffer.setSample(0, i, sample);
                buffer.setSample(1, i, sample);
            }
            block();
            result.mostStagesResting = std::max(result.mostStagesResting, chain->restingStages());
            for (int channel = 0; channel < 2; ++channel)
                result.output.insert(result.output.end(), buffer.getReadPointer(channel),
                                     buffer.getReadPointer(channel) + hostBlock);
        }
    }
    return result;
}
} // namespace

TEST(EffectChainSilence, SkippingSilentStagesChangesNothing)
{
    // A response longer than the convolution's 1024-sample head, or host blocks shorter than the
    // prepared ones, put JUCE's partition grid at another offset after a rest: the sums are then
    // rounded differently, so those rows allow float rounding instead of exact equality. With a
    // loud cabinet juce::Reverb's tail can settle into a tiny limit cycle that never reaches zero
    // (it rounds its states to steps of 2^-27), so there the reverb keeps running while the other
    // four stages rest.
    struct Case
    {
        const char* name;
        EffectSettings settings;
        int responseLength;
        int hostBlock;
        float tolerance;
        int stagesComingToRest;
    };
    const Case cases[] = {
        { "every stage on", everyStageOn(), 0, preparedBlock, 0.0f, 5 },
        { "every stage on, short cabinet", everyStageOn(), 700, preparedBlock, 0.0f, 4 },
        { "every stage off", EffectSettings {}, 0, preparedBlock, 0.0f, 5 },
        { "every stage on, long cabinet, short host blocks", everyStageOn(), 3000, 96, 1.0e-5f, 4 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pair runs again, longer, when one chain's response took longer to build.
        Result full, skipping;
        for (int preRoll = 60, attempt = 0; attempt < 4; ++attempt)
        {
            full = play(c.settings, false, c.responseLength, c.hostBlock, preRoll);
            skipping = play(c.settings, true, c.responseLength, c.hostBlock, full.preRollBlocks);
            preRoll = std::max(full.preRollBlocks, skipping.preRollBlocks);
            if (full.preRollBlocks == skipping.preRollBlocks)
                break;
        }
        ASSERT_EQ(full.preRollBlocks, skipping.preRollBlocks);
        EXPECT_EQ(full.mostStagesResting, 0);
        EXPECT_EQ(skipping.mostStagesResting, c.stagesComingToRest); // the long silence does rest
        ASSERT_EQ(full.output.size(), skipping.output.size());
        if (c.tolerance == 0.0f)
        {
            EXPECT_EQ(0, std::memcmp(full.output.data(), skipping.output.data(), full.output.size() * sizeof(float)));
        }
        float worst = 0.0f;
        for (size_t i = 0; i < full.output.size(); ++i)
            worst = std::max(worst, std::abs(full.output[i] - skipping.output[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}
} // namespace effect_chain_silence_test

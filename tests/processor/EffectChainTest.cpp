#include "engine/MathConstants.h"
#include "harness/AllocationCounter.h"
#include "processor/EffectChain.h"
#include "processor/ImpulseResponseEcho.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace effect_chain_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int chainDelay = EffectChain::alignmentDelaySamples;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs `input` through the chain in blocks of `block` samples (the left channel is fed to both
// channels unless `right` is given) and returns both output channels.
Stereo run(EffectChain& chain, const std::vector<float>& left, int block = blockSize,
           const std::vector<float>* right = nullptr)
{
    Stereo out { std::vector<float>(left.size()), std::vector<float>(left.size()) };
    juce::AudioBuffer<float> buffer(2, block);
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), left.size() - start));
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample(0, i, left[start + static_cast<size_t>(i)]);
            buffer.setSample(1, i,
                             right != nullptr ? (*right)[start + static_cast<size_t>(i)]
                                              : left[start + static_cast<size_t>(i)]);
        }
        chain.process(buffer, n);
        for (int i = 0; i < n; ++i)
        {
            out.left[start + static_cast<size_t>(i)] = buffer.getSample(0, i);
            out.right[start + static_cast<size_t>(i)] = buffer.getSample(1, i);
        }
    }
    return out;
}

std::vector<float> sine(double hz, float amplitude, size_t length)
{
    std::vector<float> s(length);
    for (size_t i = 0; i < length; ++i)
        s[i] = amplitude * static_cast<float>(std::sin(twoPi * hz * static_cast<double>(i) / rate));
    return s;
}

std::vector<float> impulse(size_t length, size_t at = 0)
{
    std::vector<float> s(length, 0.0f);
    s[at] = 1.0f;
    return s;
}

// Amplitude of the `hz` component of `signal` over [begin, end), by correlation.
double amplitudeAt(const std::vector<float>& signal, double hz, size_t begin, size_t end)
{
    double re = 0.0, im = 0.0;
    for (size_t i = begin; i < end; ++i)
    {
        const double phase = twoPi * hz * static_cast<double>(i) / rate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(end - begin);
}

std::unique_ptr<EffectChain> preparedChain(const EffectSettings& settings, double sampleRate = rate,
                                           int block = blockSize)
{
    auto chain = std::make_unique<EffectChain>();
    chain->updateParameters(settings);
    chain->prepare(sampleRate, block);
    return chain;
}

// An impulse response that is a single unit sample `delay` samples late.
PendingImpulseResponse* delayedImpulseResponse(int delay)
{
    return impulse_response_echo::delayedImpulseResponse(delay, rate);
}
} // namespace

TEST(EffectChain, UnpreparedChainOutputsSilence)
{
    EffectChain chain;
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.applyGain(0.0f);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.5f);
    chain.process(buffer, 64);
    EXPECT_EQ(buffer.getMagnitude(0, 64), 0.0f);
}

// With every effect off the chain is exactly its alignment delay, whatever the host's block
// size relative to the prepared one (longer blocks are cut into sub-blocks).
TEST(EffectChain, AllStagesOffIsThePureAlignmentDelay)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> left(3000), right(3000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise(random);
        right[i] = noise(random);
    }

    for (const int hostBlock : { 1, 64, 128, 500 })
    {
        SCOPED_TRACE(hostBlock);
        auto chain = preparedChain(EffectSettings {});
        const auto out = run(*chain, left, hostBlock, &right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const float expectedLeft = i >= chainDelay ? left[i - chainDelay] : 0.0f;
            const float expectedRight = i >= chainDelay ? right[i - chainDelay] : 0.0f;
            ASSERT_EQ(out.left[i], expectedLeft) << "sample " << i;
            ASSERT_EQ(out.right[i], expectedRight) << "sample " << i;
        }
    }
}

TEST(EffectChain, NonFiniteInputBecomesSilenceAndExtraChannelsAreCleared)
{
    auto chain = preparedChain(EffectSettings {});
    juce::AudioBuffer<float> buffer(3, 256);
    buffer.clear();
    buffer.setSample(0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample(1, 1, std::numeric_limits<float>::infinity());
    buffer.setSample(0, 2, 0.25f);
    buffer.setSample(2, 5, 1.0f);
    chain->process(buffer, 256);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(buffer.getSample(0, i), i == chainDelay + 2 ? 0.25f : 0.0f) << i;
        EXPECT_EQ(buffer.getSample(1, i), 0.0f) << i;
        EXPECT_EQ(buffer.getSample(2, i), 0.0f) << i;
    }
}

TEST(EffectChain, MonoBufferGetsTheProcessedLeftChannel)
{
    auto chain = preparedChain(EffectSettings {});
    juce::AudioBuffer<float> buffer(1, 256);
    buffer.clear();
    buffer.setSample(0, 3, 0.5f);
    chain->process(buffer, 256);
    EXPECT_EQ(buffer.getSample(0, chainDelay + 3), 0.5f);
    EXPECT_FLOAT_EQ(buffer.getMagnitude(0, 0, 256), 0.5f);
}

// The drive's wet path (oversampled and compensated) lines up with the dry path: at a gain of
// 0 dB and low level the shaper is nearly linear, so a half-wet mix must equal the delayed dry
// signal. The filters' latency is rounded to whole samples, which leaves at most half a sample
// (about 3 % at 1 kHz); a wet path off by two samples or more would miss by over 6 %.
TEST(EffectChain, DriveAddsHarmonicsAndStaysAlignedWithTheDryPath)
{
    const size_t length = 24000;
    const double hz = 1000.0;

    EffectSettings drive;
    drive.driveEnabled = true;
    drive.driveDb = 24.0f;
    const auto loud = sine(hz, 0.5f, length);
    const auto driven = run(*preparedChain(drive), loud);
    const auto clean = run(*preparedChain(EffectSettings {}), loud);
    const double drivenThird =
        amplitudeAt(driven.left, 3 * hz, 4800, length) / amplitudeAt(driven.left, hz, 4800, length);
    const double cleanThird = amplitudeAt(clean.left, 3 * hz, 4800, length) / amplitudeAt(clean.left, hz, 4800, length);
    EXPECT_GT(drivenThird, 0.1);
    EXPECT_LT(cleanThird, 1e-4);

    EffectSettings halfWet;
    halfWet.driveEnabled = true;
    halfWet.driveDb = 0.0f;
    halfWet.driveMix = 0.5f;
    const auto quiet = sine(hz, 0.01f, length);
    const auto mixed = run(*preparedChain(halfWet), quiet);
    double worst = 0.0;
    for (size_t i = 4800; i < length; ++i)
        worst = std::max(worst, std::abs(static_cast<double>(mixed.left[i]) - quiet[i - chainDelay]));
    EXPECT_LT(worst, 0.01 * 0.06);
}

TEST(EffectChain, CabinetCutsBelowTheLowCutAndAboveTheHighCut)
{
    EffectSettings cab;
    cab.cabEnabled = true;
    cab.cabLowCut = 200.0f;
    cab.cabHighCut = 2000.0f;

    const size_t length = 24000;
    std::map<double, double> gain;
    for (const double hz : { 30.0, 630.0, 15000.0 })
    {
        auto chain = std::make_unique<EffectChain>();
        chain->handOverImpulseResponse(delayedImpulseResponse(0));
        chain->updateParameters(cab);
        chain->prepare(rate, blockSize);
        const auto out = run(*chain, sine(hz, 0.5f, length));
        gain[hz] = amplitudeAt(out.left, hz, 9600, length) / 0.5;
    }
    EXPECT_GT(gain[630.0], 0.05);
    EXPECT_LT(gain[30.0], gain[630.0] * 0.05);
    EXPECT_LT(gain[15000.0], gain[630.0] * 0.05);
}

// A change of input at float rounding (every sample moved by one step) must stay that small at the
// output. A float low cut at a high rate amplifies its own rounding, which any such change
// reshuffles, to some 80 dB below the signal.
TEST(EffectChain, CabinetFiltersAddNoRoundingNoiseOfTheirOwn)
{
    constexpr double highRate = 96000.0;
    EffectSettings cab;
    cab.cabEnabled = true;
    cab.cabLowCut = 80.0f;
    cab.cabHighCut = 6500.0f;

    // A low E's first harmonics, decaying.
    std::vector<float> note(static_cast<size_t>(highRate / 2));
    for (size_t i = 0; i < note.size(); ++i)
    {
        const double t = static_cast<double>(i) / highRate;
        double sample = 0.0;
        for (int harmonic = 1; harmonic <= 8; ++harmonic)
            sample += std::sin(twoPi * 82.41 * harmonic * t) * std::exp(-3.0 * t * harmonic) / harmonic;
        note[i] = static_cast<float>(0.2 * sample);
    }
    std::vector<float> moved = note;
    for (size_t i = 0; i < moved.size(); ++i)
        moved[i] = std::nextafter(moved[i], i % 2 == 0 ? 1.0f : -1.0f);

    const auto play = [&](const std::vector<float>& input) {
        auto chain = std::make_unique<EffectChain>();
        chain->handOverImpulseResponse(impulse_response_echo::delayedImpulseResponse(0, highRate));
        chain->updateParameters(cab);
        chain->prepare(highRate, blockSize);
        return run(*chain, input).left;
    };
    const auto heard = play(note);
    const auto heardMoved = play(moved);
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        peak = std::max(peak, std::abs(heard[i]));
        worst = std::max(worst, std::abs(heard[i] - heardMoved[i]));
    }
    ASSERT_GT(peak, 0.05f);
    EXPECT_LT(worst, peak * 3.0e-6f) << 20.0 * std::log10(worst / peak) << " dB below the peak";
}

TEST(EffectChain, DelayRepeatsAtItsTimeAndKeepsRunningWhileSwitchedOff)
{
    EffectSettings delay;
    delay.delayEnabled = true;
    delay.delayMs = 10.0f; // 480 samples
    delay.delayFeedback = 0.9f;
    delay.delayMix = 1.0f;
    auto chain = preparedChain(delay);

    const auto first = run(*chain, impulse(2048));
    const auto peak = std::max_element(first.left.begin(), first.left.end(),
                                       [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(peak - first.left.begin(), chainDelay + 480);
    EXPECT_FLOAT_EQ(*peak, 1.0f);
    EXPECT_GT(std::abs(first.left[chainDelay + 960]), 0.3f); // the first repeat of the feedback

    // Switched off, the mix glides out over 20 ms instead of dropping at once.
    delay.delayEnabled = false;
    chain->updateParameters(delay);
    const std::vector<float> silence(1920, 0.0f);
    const auto gliding = run(*chain, silence);
    const size_t nextEcho = 5 * 480 + chainDelay - 2048; // the fifth repeat, halfway through the glide
    EXPECT_GT(std::abs(gliding.left[nextEcho]), 0.0f);
    EXPECT_EQ(gliding.left[nextEcho + 480], 0.0f);

    // The line kept circulating: switching back on replays the current echoes.
    delay.delayEnabled = true;
    chain->updateParameters(delay);
    const auto back = run(*chain, std::vector<float>(9600, 0.0f));
    float tail = 0.0f;
    for (size_t i = 960; i < back.left.size(); ++i)
        tail = std::max(tail, std::abs(back.left[i]));
    EXPECT_GT(tail, 0.001f);
}

TEST(EffectChain, ReverbLeavesATailAfterTheInputStops)
{
    EffectSettings reverb;
    reverb.reverbEnabled = true;
    reverb.reverbMix = 1.0f;
    reverb.reverbSize = 0.8f;
    const auto out = run(*preparedChain(reverb), impulse(48000));
    double lateEnergy = 0.0;
    for (size_t i = 24000; i < 48000; ++i)
        lateEnergy += static_cast<double>(out.left[i]) * out.left[i];
    EXPECT_GT(lateEnergy, 1e-6);

    // And nothing of it is heard with the reverb off.
    const auto dry = run(*preparedChain(EffectSettings {}), impulse(48000));
    EXPECT_EQ(dry.left[24000], 0.0f);
}

// Disabling any stage ramps its mix down over 20 ms: the output moves away from the fully wet
// signal gradually and is exactly the dry chain once the ramp (plus the alignment) has passed.
TEST(EffectChain, DisabledStagesRampToBypass)
{
    struct Row
    {
        const char* name;
        void (*enable)(EffectSettings&, bool);
    };
    // clang-format off
    const Row rows[] = {
        { "drive", [](EffectSettings& s, bool on) { s.driveEnabled = on; } },
        { "modulation", [](EffectSettings& s, bool on) { s.modEnabled = on; s.modType = 3; s.modDepth = 1.0f; s.modMix = 1.0f; } },
        { "delay", [](EffectSettings& s, bool on) { s.delayEnabled = on; s.delayMix = 1.0f; } },
        { "reverb", [](EffectSettings& s, bool on) { s.reverbEnabled = on; s.reverbMix = 1.0f; } },
        { "cabinet", [](EffectSettings& s, bool on) { s.cabEnabled = on; s.cabHighCut = 1000.0f; } },
    };
    // clang-format on
    const auto input = sine(3000.0, 0.3f, 4800);
    const auto dryReference = run(*preparedChain(EffectSettings {}), sine(3000.0, 0.3f, 4800 + 4800));

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EffectSettings settings;
        row.enable(settings, true);
        auto chain = preparedChain(settings);
        run(*chain, input);

        row.enable(settings, false);
        chain->updateParameters(settings);
        std::vector<float> next(4800);
        for (size_t i = 0; i < next.size(); ++i)
            next[i] = 0.3f * static_cast<float>(std::sin(twoPi * 3000.0 * static_cast<double>(i + 4800) / rate));
        const auto out = run(*chain, next);

        // Right after the switch the stage is still (nearly fully) in.
        double earlyDifference = 0.0;
        for (size_t i = chainDelay; i < chainDelay + 32; ++i)
            earlyDifference =
                std::max(earlyDifference, std::abs(static_cast<double>(out.left[i]) - dryReference.left[i + 4800]));
        EXPECT_GT(earlyDifference, 0.01);

        // No step larger than the signal itself could make while gliding out.
        for (size_t i = 1; i < 2000; ++i)
            ASSERT_LT(std::abs(out.left[i] - out.left[i - 1]), 0.5f) << "sample " << i;

        for (size_t i = 960 + 2 * chainDelay; i < out.left.size(); ++i)
            ASSERT_NEAR(out.left[i], dryReference.left[i + 4800], 1e-6f) << "sample " << i;
    }
}

TEST(EffectChain, OutOfRangeAndNonFiniteSettingsAreClamped)
{
    // modType 7 acts as tremolo, driveType -1 as overdrive, an infinite delay time as 320 ms.
    EffectSettings odd;
    odd.modEnabled = true;
    odd.modType = 7;
    odd.modDepth = 1.0f;
    odd.modMix = 1.0f;
    EffectSettings tremolo = odd;
    tremolo.modType = 3;
    const std::vector<float> constant(4800, 0.5f);
    EXPECT_EQ(run(*preparedChain(odd), constant).left, run(*preparedChain(tremolo), constant).left);

    EffectSettings infiniteDelay;
    infiniteDelay.delayEnabled = true;
    infiniteDelay.delayMix = 1.0f;
    infiniteDelay.delayFeedback = 0.0f;
    infiniteDelay.delayMs = std::numeric_limits<float>::infinity();
    const auto echoed = run(*preparedChain(infiniteDelay), impulse(20000));
    const auto peak = std::max_element(echoed.left.begin(), echoed.left.end());
    EXPECT_EQ(peak - echoed.left.begin(), chainDelay + 15360); // 320 ms at 48 kHz

    EffectSettings negativeType;
    negativeType.driveEnabled = true;
    negativeType.driveType = -1;
    EffectSettings overdrive = negativeType;
    overdrive.driveType = 0;
    const auto tone = sine(440.0, 0.4f, 4800);
    EXPECT_EQ(run(*preparedChain(negativeType), tone).left, run(*preparedChain(overdrive), tone).left);
}

TEST(EffectChain, PrepareSizesForAnyRateAndBlock)
{
    for (const double sampleRate :
         { 8000.0, 32000.0, 44100.0, 384000.0, 1000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        SCOPED_TRACE(sampleRate);
        EffectChain chain;
        EffectSettings all;
        all.driveEnabled = all.modEnabled = all.delayEnabled = all.reverbEnabled = all.cabEnabled = true;
        all.cabHighCut = 20000.0f;
        chain.updateParameters(all);
        chain.prepare(sampleRate, 0);
        EXPECT_TRUE(chain.isPrepared());
        EXPECT_GE(chain.getSampleRate(), 8000.0);
        EXPECT_LE(chain.getSampleRate(), 384000.0);
        // A second of a loud tone: cut-offs above the rate's Nyquist limit (the default 12 kHz
        // at 8 kHz, 20 kHz at 32 kHz) must be limited, or the cabinet filter would run away.
        juce::AudioBuffer<float> buffer(2, 300);
        const int blocks = static_cast<int>(chain.getSampleRate()) / 300;
        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < 300; ++i)
                buffer.setSample(0, i, 0.8f * std::sin(static_cast<float>(block * 300 + i) * 0.3f));
            buffer.copyFrom(1, 0, buffer, 0, 0, 300);
            chain.process(buffer, 300);
            for (int i = 0; i < 300; ++i)
                ASSERT_LT(std::abs(buffer.getSample(0, i)), 10.0f) << "block " << block;
        }
    }
}

// The audio thread takes a handed-over response at the next block boundary, passes it to the
// convolution without allocating or freeing, and parks the emptied record for the message thread.
TEST(EffectChain, ImpulseResponseHandOverIsLockFreeAndOnlyTheLastLoadPlays)
{
    const EffectSettings cab = impulse_response_echo::cabinetOnly();
    auto chain = std::make_unique<EffectChain>();
    chain->handOverImpulseResponse(delayedImpulseResponse(0));
    chain->updateParameters(cab);
    chain->prepare(rate, blockSize);

    // One click per block: the click's echo position shows which response is playing.
    juce::AudioBuffer<float> buffer(2, blockSize);
    const auto clickBlock = [&] { return impulse_response_echo::clickEcho(*chain, buffer); };
    for (int i = 0; i < 8; ++i)
        clickBlock();
    EXPECT_LE(clickBlock(), 2);

    auto* overtaken = delayedImpulseResponse(20);
    auto* latest = delayedImpulseResponse(40);
    chain->handOverImpulseResponse(overtaken); // deleted by the next hand-over, never heard
    chain->handOverImpulseResponse(latest);

    {
        AllocationCounter counter;
        clickBlock();
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(chain->pendingImpulseResponse.load(), nullptr);
    EXPECT_EQ(chain->retiredImpulseResponses.load(), latest);
    EXPECT_EQ(latest->buffer.getNumSamples(), 0);

    // The convolution builds the new engine on its own thread and switches at a block boundary.
    int position = 0;
    for (int attempt = 0; attempt < 400 && position != 40; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        position = clickBlock();
        ASSERT_TRUE(position <= 2 || (position >= 40 && position <= 42)) << position;
        if (position >= 40)
            position = 40;
    }
    EXPECT_EQ(position, 40);
    for (int i = 0; i < 40; ++i)
        clickBlock(); // the convolution's own crossfade
    for (int i = 0; i < 10; ++i)
    {
        const int settled = clickBlock();
        ASSERT_TRUE(settled >= 40 && settled <= 42) << settled;
    }

    chain->freeRetiredImpulseResponses();
    EXPECT_EQ(chain->retiredImpulseResponses.load(), nullptr);
}
} // namespace effect_chain_test

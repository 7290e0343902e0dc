/*
 * Renders notes through the engine and checks the samples that come out: how voices end, how
 * strings strike the frets, and that block splits and kernel choice leave the sound alone. The
 * fixture prepares an engine at 48 kHz; a test may configure it, starts voices and then pulls
 * audio through renderSamples. Slots, bursts and fades are read between render calls, mostly
 * through EngineProbe. Notes must be started after configure, because prepare resets the pool.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"

#include "engine/StringEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

class StringEngineRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<StringEngine>();
        engine->prepare(sampleRate);
    }

    void configure(const EngineSettings& settings)
    {
        engine->applySettings(settings);
        engine->prepare(sampleRate);
    }

    std::vector<float> renderSamples(int32_t count)
    {
        std::vector<float> out(static_cast<size_t>(count));
        engine->render(out.data(), nullptr, count);
        return out;
    }

    std::unique_ptr<StringEngine> engine;
};

bool allFinite(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); });
}

// Looks at the half-open range [from, to), cut to the vector's size; an empty range gives 0. A NaN
// sample fails the comparison inside std::max and leaves the peak as it was, so finiteness needs
// its own check with allFinite.
float peakOf(const std::vector<float>& samples, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

TEST_F(StringEngineRender, PluckedNoteSoundsAndEndsByItsOwnDecay)
{
    EngineSettings settings;
    settings.decay = 0.3f;
    configure(settings);
    StringVoice* voice = engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 50.0, 0.7f);
    ASSERT_NE(voice, nullptr);

    const std::vector<float> out = renderSamples(static_cast<int32_t>(8 * sampleRate));
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peakOf(out, 0, 4800), 1e-3f);
    EXPECT_LT(std::abs(out[0]), 0.05f * peakOf(out, 0, 4800)) << "the note starts without a step";
    EXPECT_EQ(EngineProbe::activeCount(*engine), 0) << "the voice ended after dying away";
    // Exact zeros, not just small values: once the pool is empty, no tail or filter memory may
    // still reach the output.
    EXPECT_EQ(peakOf(out, out.size() - 100, out.size()), 0.0f);
}

// A voice with no partials has died away at once: it fades for 40 ms and is then removed.
TEST_F(StringEngineRender, SilentVoiceFadesForFortyMillisecondsThenLeaves)
{
    const struct
    {
        double rate;
        int32_t fadeSamples;
    } rows[] = { { 48000.0, 1920 }, { 44100.0, 1764 }, { 8000.0, 320 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        engine->prepare(row.rate);
        StringVoice& voice = placeVoice(*engine, 3, TestVoice {}.unrendered());
        // The first sample finds the voice silent and sets the fade length. At 48 kHz the voice is
        // still there after 1 + 1919 samples and gone after one more, 1921 in all.
        renderSamples(1);
        EXPECT_EQ(voice.fadeLength, row.fadeSamples);
        renderSamples(row.fadeSamples - 1);
        EXPECT_TRUE(slotActive(*engine, 3));
        renderSamples(1);
        EXPECT_FALSE(slotActive(*engine, 3));
        EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
    }
}

TEST_F(StringEngineRender, StolenVoiceFadesFiveMillisecondsThenLeaves)
{
    EngineSettings settings;
    settings.voices = 1;
    configure(settings);
    engine->startVoice(0, 0, 0, TechniqueCode::NormalPick, 40.0, 0.7f);
    renderSamples(960);
    // The new note goes to another string, so it is the limit of one voice, not a choke, that
    // pushes the first voice out of slot 0 into overflow slot 128.
    engine->startVoice(0, 3, 0, TechniqueCode::NormalPick, 55.0, 0.7f);
    ASSERT_TRUE(slotActive(*engine, 128));
    const StringVoice& fading = EngineProbe::voices(*engine)[128];
    // 5 ms at 48 kHz is 240 samples. The steal sets the fade before the next render, so 239
    // samples leave the voice alive and the 240th removes it.
    EXPECT_EQ(fading.fadeRemaining, 240);

    renderSamples(239);
    EXPECT_TRUE(slotActive(*engine, 128));
    renderSamples(1);
    EXPECT_FALSE(slotActive(*engine, 128));
    EXPECT_TRUE(slotActive(*engine, 0));
}

// Without the passive contact the fret is a hard stop: each impact reflects the fret-point
// velocity, is at least 0.75 ms after the last, starts a fret-contact noise, and there are at most
// buzzLimit of them.
TEST_F(StringEngineRender, FretBuzzImpactsAreSpacedLimitedAndNoisy)
{
    EngineSettings settings;
    settings.ordinaryPassiveContact = false;
    settings.fretNoise = 1.0f;
    configure(settings);
    StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::NormalPick, 40.0, 1.0f);
    ASSERT_NE(voice, nullptr);
    ASSERT_FALSE(voice->ordinary.passiveContact);
    // Set on the voice itself before its first sample, which gives the count below a known ceiling
    // of 5.
    voice->ordinary.buzzLimit = 5;
    // 0.00075 s x 48000 Hz = 36 samples.
    const int32_t cooldown = static_cast<int32_t>(0.00075 * sampleRate);

    std::vector<int32_t> impactSamples;
    for (int32_t i = 0; i < static_cast<int32_t>(0.4 * sampleRate); ++i)
    {
        // Rendering one sample at a time turns a step in buzzCount into the exact sample index of
        // the impact.
        const int32_t before = voice->buzzCount;
        renderSamples(1);
        if (voice->buzzCount == before)
            continue;
        impactSamples.push_back(i);
        const bool noiseStarted =
            std::any_of(std::begin(EngineProbe::bursts(*engine)), std::end(EngineProbe::bursts(*engine)),
                        [](const ContactNoiseBurst& b) {
                            // A burst born in the sample just rendered has used up one of its
                            // samples, which tells it apart from older ones still sounding.
                            return b.type == ContactNoiseType::FretContact && b.remaining == b.length - 1;
                        });
        EXPECT_TRUE(noiseStarted) << "impact at sample " << i;
    }
    ASSERT_FALSE(impactSamples.empty()) << "a hard pick on the low string strikes the fret";
    EXPECT_LE(impactSamples.size(), 5u);
    for (size_t k = 1; k < impactSamples.size(); ++k)
        EXPECT_GE(impactSamples[k] - impactSamples[k - 1], cooldown);
}

TEST_F(StringEngineRender, PassivePickContactEngagesWithNoiseAndLetsGo)
{
    EngineSettings settings;
    settings.fretNoise = 1.0f;
    configure(settings);
    StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::NormalPick, 40.0, 1.0f);
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(voice->ordinary.passiveContact);

    bool engaged = false;
    std::vector<float> out;
    for (int32_t i = 0; i < static_cast<int32_t>(0.6 * sampleRate); ++i)
    {
        const std::vector<float> sample = renderSamples(1);
        out.push_back(sample[0]);
        engaged = engaged || voice->ordinary.contactEngaged;
    }
    EXPECT_TRUE(engaged);
    EXPECT_GT(voice->buzzCount, 0) << "each new engagement counts and sounds";
    EXPECT_FALSE(voice->ordinary.contactEngaged);
    EXPECT_EQ(voice->ordinary.contactSamples, 0);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(voice->energy, 1e-4) << "the string still rings after the contact";
}

// How the output is split into render calls never changes it, and a reset replays it exactly.
TEST_F(StringEngineRender, OutputIsIndependentOfBlockSplitsAndRepeatsAfterReset)
{
    EngineSettings settings;
    settings.seedLock = false; // every start draws from the engine's generator
    configure(settings);
    const int32_t total = 6000;
    const int32_t laterNoteAt = 2500;
    const auto play = [&](const std::vector<int32_t>& blockSizes) {
        // With the seed lock off, starts draw from the engine's generator, so a replay can match
        // because the reset rewinds that generator too.
        engine->resetVoices();
        // Open strings in standard tuning: 40, 45, 50, 55, then 40 + 20 - 1 = 59 and 40 + 25 - 1 =
        // 64, with velocities from 0.6 to 1.0.
        for (int32_t s = 0; s < 6; ++s)
            engine->startVoice(0, s, 0, TechniqueCode::NormalPick, 40.0 + 5 * s - (s > 3 ? 1 : 0), 0.6f + 0.08f * s);
        std::vector<float> out(total);
        int32_t done = 0;
        size_t block = 0;
        while (done < total)
        {
            // A block is cut short at sample 2500, so the later note starts on the same sample for
            // any split. With blocks of 512, four reach 2048 and the fifth is min(512, 452) = 452.
            const int32_t end = done < laterNoteAt ? laterNoteAt : total;
            const int32_t n = std::min(blockSizes[block++ % blockSizes.size()], end - done);
            engine->render(out.data() + done, nullptr, n);
            done += n;
            if (done == laterNoteAt)
                engine->startVoice(1, 1, 0, TechniqueCode::NormalPick, 47.0, 1.0f);
        }
        return out;
    };

    const std::vector<float> whole = play({ total });
    ASSERT_GT(peakOf(whole, 0, whole.size()), 1e-3f);
    for (int32_t size : { 1, 17, 64, 512 })
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(play({ size }), whole);
    }
    EXPECT_EQ(play({ 1, 17, 64, 512 }), whole);
}

TEST_F(StringEngineRender, WideKernelsSoundLikeTheGenericOne)
{
    const auto play = [&](ModalKernelIsa isa) {
        engine->useModalKernel(isa);
        engine->resetVoices();
        for (int32_t s = 0; s < 6; ++s)
            engine->startVoice(0, s, 0, TechniqueCode::NormalPick, 45.0 + 4 * s, 0.7f); // soft: no contact
        return renderSamples(static_cast<int32_t>(0.5 * sampleRate));
    };
    const std::vector<float> generic = play(ModalKernelIsa::Generic);
    EXPECT_GT(peakOf(generic, 0, generic.size()), 1e-3f);
    // Wide kernels may differ in the last bits, for instance because a fused multiply-add rounds
    // once where separate steps round twice, so the test sets a bound of 1e-6 and does not ask for
    // equality.
    for (const ModalKernelIsa isa : { ModalKernelIsa::Avx2Fma, ModalKernelIsa::Avx512 })
    {
        SCOPED_TRACE(static_cast<int>(isa));
        if (!modalKernelSupported(isa))
            continue; // the processor lacks it; the engine never picks it there
        const std::vector<float> wide = play(isa);
        float largestDifference = 0.0f;
        for (size_t i = 0; i < generic.size(); ++i)
            largestDifference = std::max(largestDifference, std::abs(generic[i] - wide[i]));
        EXPECT_LT(largestDifference, 1e-6f);
    }
}
} // namespace

#include "processor/BlockTanh.h"
#include "processor/DriveOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// The drive's own block-wise oversampler and tanh stand in for juce::dsp::Oversampling and
// std::tanh sample by sample; the sound must not move by a bit.
namespace
{
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Every 4099th float pattern (both signs, zeros, denormals, infinities, NaNs), and a run of floats
// on both sides of each threshold where the C library's tanh or expm1 changes case.
TEST(BlockTanhTest, GivesTheLibraryTanhToTheBit)
{
    std::vector<float> input;
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 4099)
        input.push_back(floatOf(static_cast<uint32_t>(bits)));
    const uint32_t thresholds[] = { 0x00000000u, 0x24000000u, 0x33000000u, 0x3eb17218u, 0x3f851592u,
                                    0x3f800000u, 0x41b00000u, 0x4195b844u, 0x7f800000u };
    for (uint32_t threshold : thresholds)
        for (uint32_t sign : { 0u, 0x80000000u })
            for (int offset = -300; offset <= 300; ++offset)
                input.push_back(floatOf((threshold + static_cast<uint32_t>(offset)) ^ sign));
    // Where k = x / ln 2 crosses each whole number, for every k tanh's expm1 reaches.
    for (int k = 1; k < 64; ++k)
        for (float edge : { (static_cast<float>(k) - 0.5f) * 0.6931472f, -(static_cast<float>(k) - 0.5f) * 0.6931472f })
            for (int offset = -50; offset <= 50; ++offset)
                input.push_back(floatOf(bitsOf(edge / 2.0f) + static_cast<uint32_t>(offset)));
    input.resize((input.size() + 7) / 8 * 8, 0.5f);

    std::vector<float> output(input.size());
    blockTanh(input.data(), output.data(), static_cast<int>(input.size()));
    int mismatches = 0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = std::tanh(input[i]);
        if (std::isnan(expected) ? !std::isnan(output[i]) : bitsOf(expected) != bitsOf(output[i]))
            if (++mismatches <= 5)
                ADD_FAILURE() << std::hexfloat << "tanh(" << input[i] << ") = " << expected << ", blockTanh gave "
                              << output[i];
    }
    EXPECT_EQ(mismatches, 0);
}

// Up, a shaping step, and down, through both oversamplers over blocks of changing size: the same
// samples and the same latency as JUCE's oversampler with the same two stages. Runs of blocks with
// the same signal on both channels, long and short, let ours compute one channel for both: the
// stereo blocks after them must still match.
TEST(DriveOversamplerTest, MatchesJuceOversamplingToTheBit)
{
    constexpr int maximumBlock = 512;
    juce::dsp::Oversampling<float> reference(2);
    using Filter = juce::dsp::Oversampling<float>::FilterType;
    reference.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.05f, -90.0f, 0.06f, -75.0f);
    reference.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.1f, -80.0f, 0.12f, -65.0f);
    reference.initProcessing(maximumBlock);
    DriveOversampler oversampler;
    oversampler.prepare(maximumBlock);
    EXPECT_EQ(oversampler.getLatencyInSamples(), reference.getLatencyInSamples());

    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    juce::AudioBuffer<float> input(2, maximumBlock), expected(2, maximumBlock), actual(2, maximumBlock);
    const int blocks[] = { 128, 1, 77, 512, 33, 128, 7, 64 };
    int blockIndex = 0, oneChannelBlocks = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (int m : blocks)
        {
            const bool twin = blockIndex++ % 3 != 2;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < m; ++i)
                    input.setSample(ch, i, ch == 1 && twin ? input.getSample(0, i) : noise(random));

            auto up = reference.processSamplesUp(
                juce::dsp::AudioBlock<const float>(input.getArrayOfReadPointers(), 2, 0, static_cast<size_t>(m)));
            ASSERT_EQ(static_cast<int>(up.getNumSamples()), DriveOversampler::factor * m);
            const auto ours = oversampler.processSamplesUp(input.getArrayOfReadPointers(), m);
            const int channels = oversampler.channelsRun();
            oneChannelBlocks += channels == 1 ? 1 : 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* mine = ours[static_cast<size_t>(std::min(ch, channels - 1))];
                const float* theirs = up.getChannelPointer(static_cast<size_t>(ch));
                for (int i = 0; i < DriveOversampler::factor * m; ++i)
                    ASSERT_EQ(bitsOf(mine[i]), bitsOf(theirs[i])) << "up, block " << m << ", sample " << i;
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < DriveOversampler::factor * m; ++i)
                {
                    float* theirs = up.getChannelPointer(static_cast<size_t>(ch));
                    theirs[i] = std::tanh(3.0f * theirs[i]);
                    if (ch < channels)
                        ours[static_cast<size_t>(ch)][i] = std::tanh(3.0f * ours[static_cast<size_t>(ch)][i]);
                }

            juce::dsp::AudioBlock<float> expectedBlock(expected.getArrayOfWritePointers(), 2, 0,
                                                       static_cast<size_t>(m));
            reference.processSamplesDown(expectedBlock);
            oversampler.processSamplesDown(actual.getArrayOfWritePointers(), m);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < m; ++i)
                    ASSERT_EQ(bitsOf(actual.getSample(ch, i)), bitsOf(expected.getSample(ch, i)))
                        << "down, block " << m << ", sample " << i;
        }
    EXPECT_GT(oneChannelBlocks, 0) << "no block ran one channel";
}
} // namespace

#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PreparePlayback, ReportsLookaheadPlusChainLatency)
{
    struct Row
    {
        double sampleRate;
        float prePickMs;
        int latency;
    };
    const Row rows[] = {
        { 44100.0, 20.0f, 882 + 128 }, { 48000.0, 20.0f, 960 + 128 }, { 96000.0, 0.0f, 128 },
        { 8000.0, 80.0f, 640 + 128 },  { 1000.0, 20.0f, 160 + 128 }, // a rate below 8 kHz is prepared as 8 kHz
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.sampleRate);
        ProcessorHarness harness(row.sampleRate, 256, false);
        harness.set("prePickMs", row.prePickMs);
        harness.prepare(row.sampleRate, 256);
        EXPECT_EQ(harness.processor().getLatencySamples(), row.latency);
    }
}

// Any rate the device reports and any block size the host gives, including none at all, and a
// host block longer than the one it prepared for, must play with every effect on.
TEST(PreparePlayback, AnyRateAndBlockSizePlaysWithEveryEffectOn)
{
    struct Row
    {
        double sampleRate;
        int preparedBlock;
        int hostBlock;
    };
    const Row rows[] = {
        { 8000.0, 0, 1 },
        { 44100.0, 512, 512 },
        { 48000.0, 64, 1000 },
        { 384000.0, 4096, 4096 },
        { std::numeric_limits<double>::quiet_NaN(), 128, 128 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.sampleRate) + " / " + juce::String(row.preparedBlock));
        ProcessorHarness harness(row.sampleRate, row.preparedBlock, false);
        for (const char* id : { "driveEnabled", "modEnabled", "delayEnabled", "reverbEnabled", "cabEnabled" })
            harness.set(id, 1.0f);
        harness.prepare(row.sampleRate, row.preparedBlock);
        for (int block = 0; block < 4; ++block)
        {
            const auto out = harness.processBlock(row.hostBlock);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < row.hostBlock; ++i)
                    ASSERT_TRUE(std::isfinite(out.getSample(channel, i)));
        }
    }
}

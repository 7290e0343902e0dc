/*
 * Checks the contact noise generator sample by sample, then once through the engine's render.
 * makeBurst supplies a known starting state, and the tests set the fields that turn it into a
 * pulse, plain noise or a scrape before stepping it until its remaining count falls below 1. Each
 * nextSample call advances state held in the burst itself, so a copy carries on from the same
 * point; the fade test relies on this to compare a faded run with an unfaded one. The last test
 * places a burst inside StringEngine through EngineProbe and judges the peak of the output.
 */
#include "EngineProbe.h"
#include "engine/ContactNoiseBurst.h"
#include "engine/EngineRandom.h"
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

// length stays fixed while remaining counts down, so both start equal. The fixed seed makes the
// noise repeatable from run to run.
ContactNoiseBurst makeBurst(ContactNoiseType type, int32_t length, double amplitude)
{
    ContactNoiseBurst burst;
    burst.type = type;
    burst.length = burst.remaining = length;
    burst.amplitude = amplitude;
    burst.seed = 0x1234567u;
    burst.lowpassCoeff = 0.4;
    burst.highpassCoeff = 0.05;
    burst.resonatorCos = 0.9;
    burst.resonatorSin = 0.3;
    return burst;
}

// Works on the caller's burst, not a copy, so its final state, such as the seed, can be checked
// afterwards. The loop ends only because nextSample lowers remaining.
std::vector<double> play(ContactNoiseBurst& burst)
{
    std::vector<double> out;
    while (burst.remaining >= 1)
        out.push_back(burst.nextSample(sampleRate));
    return out;
}

TEST(ContactNoiseBurst, PulseIsOneSmoothCycleOfItsAmplitude)
{
    // An odd length puts a sample exactly at the middle: indices run from 0 to 1000, with 500
    // halfway.
    ContactNoiseBurst burst = makeBurst(ContactNoiseType::PickAttack, 1001, 2.0);
    burst.pulse = true;
    const std::vector<double> out = play(burst);

    ASSERT_EQ(out.size(), 1001u);
    EXPECT_EQ(out.front(), 0.0);
    EXPECT_NEAR(out.back(), 0.0, 1e-15);
    EXPECT_NEAR(out[500], 0.0, 1e-12) << "crosses zero at the middle";
    const auto peak = std::max_element(out.begin(), out.end());
    const auto trough = std::min_element(out.begin(), out.end());
    EXPECT_NEAR(*peak, 2.0 * 1.002, 2e-3);
    EXPECT_NEAR(*trough, -2.0 * 1.002, 2e-3);
    // A plain sine would peak at 250 and dip at 750. This cycle has both drawn towards the middle
    // and mirrored about it: 500 - 276 and 724 - 500 are both 224.
    EXPECT_NEAR(peak - out.begin(), 276, 2);
    EXPECT_NEAR(trough - out.begin(), 724, 2);
    EXPECT_EQ(burst.seed, 0x1234567u) << "a pulse draws no noise";
}

// With the band filter opened and the resonator stopped, the output is 1.0168 n g amplitude, so
// replaying the noise recovers the envelope g.
TEST(ContactNoiseBurst, PlainBurstEnvelopeRisesFastAndFallsToZero)
{
    ContactNoiseBurst burst = makeBurst(ContactNoiseType::FretContact, 1001, 0.5);
    burst.lowpassCoeff = 1.0;
    burst.highpassCoeff = 0.0;
    burst.resonatorCos = burst.resonatorSin = 0.0;
    // Copied before play, which moves the burst's own seed on; the copy then yields the same draws
    // again.
    uint32_t noiseSeed = burst.seed;
    const std::vector<double> out = play(burst);

    std::vector<double> envelope;
    for (double sample : out)
    {
        const double noise = 2.0 * nextRandomUnit(noiseSeed) - 1.0;
        // Divides out everything but the envelope; 0.5 is the burst's amplitude. With noise at 0.5
        // and the envelope at 0.66, the sample is about 0.1678, and dividing by 0.2542 gives 0.66
        // back.
        envelope.push_back(sample / (1.0168 * noise * 0.5));
    }
    EXPECT_EQ(out.front(), 0.0);
    EXPECT_NEAR(out.back(), 0.0, 1e-15);
    const auto peak = std::max_element(envelope.begin(), envelope.end());
    EXPECT_NEAR(*peak, 0.66, 0.005);
    // The peak comes within the first twentieth of the burst; the remainder is the fall.
    EXPECT_NEAR(peak - envelope.begin(), 47, 2);
}

TEST(ContactNoiseBurst, EarlyStopFadeScalesDownAndEndsTheBurst)
{
    struct Row
    {
        std::string name;
        bool pulse;
        bool shaped;
    };
    const Row rows[] = { { "pulse", true, false }, { "plain noise", false, false }, { "scrape", false, true } };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ContactNoiseBurst faded = makeBurst(ContactNoiseType::PreContact, 2000, 0.3);
        faded.pulse = row.pulse;
        faded.shaped = row.shaped;
        // The scrape fields are set for every row, but only the last row has shaped switched on.
        faded.scrapeRate = 40.0;
        faded.scrapeDecay = 0.99;
        faded.scrapeWeight = 1.0;
        faded.scrapeLength = 2000.0;
        // Runs well into the burst, so that the fade starts from a state in full motion and not
        // from the silent first sample.
        for (int32_t i = 0; i < 600; ++i)
            faded.nextSample(sampleRate);
        // Copied before the fade is armed, so both bursts continue from identical noise and filter
        // state.
        ContactNoiseBurst unfaded = faded;
        faded.fadeLength = faded.fadeRemaining = 24;

        for (int32_t k = 0; k < 24; ++k)
        {
            ASSERT_GE(faded.remaining, 1) << "sample " << k;
            // The fade's first sample is still at full level (24/24) and its last is at 1/24.
            const double expected = unfaded.nextSample(sampleRate) * (24 - k) / 24.0;
            EXPECT_NEAR(faded.nextSample(sampleRate), expected, 1e-15) << "sample " << k;
        }
        // Without the fade, 2000 - 600 - 24 = 1376 samples would still remain.
        EXPECT_EQ(faded.remaining, 0) << "the fade's end frees the burst";

        // A fade whose length was never set still ends cleanly instead of dividing by zero.
        ContactNoiseBurst unset = unfaded;
        unset.fadeRemaining = 3;
        unset.fadeLength = 0;
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(unset.nextSample(sampleRate))) << "sample " << k;
        EXPECT_EQ(unset.remaining, 0);
    }
}

TEST(ContactNoiseBurst, ScrapeImpulsesStayBoundedAndTheScrapeEndsSilent)
{
    for (const ContactNoiseType type : { ContactNoiseType::PreContact, ContactNoiseType::MuteContact })
    {
        SCOPED_TRACE(static_cast<int>(type));
        ContactNoiseBurst burst = makeBurst(type, 3000, 0.2);
        burst.shaped = true;
        burst.scrapeRate = 900.0; // far more impulses than decay: the clamp must hold
        burst.scrapeDecay = 1.0;
        burst.scrapeWeight = 1.0;
        burst.scrapeLength = 3000.0;
        double largestImpulse = 0.0;
        std::vector<double> out;
        while (burst.remaining >= 1)
        {
            out.push_back(burst.nextSample(sampleRate));
            // Read after every sample, because the running impulse may be large only briefly.
            largestImpulse = std::max(largestImpulse, std::abs(burst.scrapeImpulse));
            ASSERT_TRUE(std::isfinite(out.back()));
        }
        // Shows that impulses really did pile up beyond a single weight of 1; otherwise the upper
        // bound below would prove nothing.
        EXPECT_GT(largestImpulse, 1.0);
        EXPECT_LE(largestImpulse, 2.0);
        EXPECT_EQ(out.back(), 0.0) << "a scrape ends with its short fade";
    }
}

// Contact noise is split by the pickup blend and passes the tone filter of the pickup it goes to;
// a pickup switched off is silent.
TEST(ContactNoiseBurst, BlendSendsTheNoiseToItsPickup)
{
    constexpr int32_t pickupOff = 6;
    struct Row
    {
        std::string name;
        float blend;
        int32_t bridgeType;
        int32_t neckType;
        bool heard;
    };
    const Row rows[] = {
        { "all to the neck, neck off", 1.0f, 0, pickupOff, false },
        { "all to the bridge, bridge off", 0.0f, pickupOff, 0, false },
        { "all to the neck, bridge off", 1.0f, pickupOff, 0, true },
        { "half each, neck off", 0.5f, 0, pickupOff, true },
    };
    auto engine = std::make_unique<StringEngine>();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings settings;
        settings.pickupBlend = row.blend;
        settings.pickupTypeBridge = row.bridgeType;
        settings.pickupTypeNeck = row.neckType;
        engine->applySettings(settings);
        engine->prepare(sampleRate);
        // Put straight into the engine with no note started. The null check matters: if no burst
        // were allocated, the rows that expect silence would pass for the wrong reason.
        ASSERT_NE(
            EngineProbe::allocateContactNoise(*engine, ContactNoiseType::FretContact, 0, 200, 77, false, 0.5, 0.5),
            nullptr);
        float out[256];
        engine->render(out, nullptr, 256);
        float peak = 0.0f;
        for (float sample : out)
            peak = std::max(peak, std::abs(sample));
        // A pickup that is off must give exact zeros, so even a trace leaking through the other
        // pickup fails the row.
        if (row.heard)
            EXPECT_GT(peak, 1e-5f);
        else
            EXPECT_EQ(peak, 0.0f);
    }
}
} // namespace

/*
 * Compares the fast routines behind a voice's partials with plain library calls, at tolerances
 * close to double rounding. Sines, near-zero exponentials and pickup couplings are first tested
 * alone over wide ranges, including inputs where a routine must hand over to the library. The last
 * test then starts voices in a complete engine and recomputes their mode banks from written-out
 * formulas, using the tuning and settings the engine actually holds. An error in a routine
 * therefore tends to show twice, and the isolated test is the easier one to read.
 */
#include "EngineProbe.h"
#include "engine/AngleTrig.h"
#include "engine/MathConstants.h"
#include "engine/NearZeroExp.h"
#include "engine/PickupCoupling.h"
#include "engine/StringEngine.h"
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// A voice's partials are set up from recurrences, tables and a short series instead of one
// library call per partial; these tests hold them to the library's values.
namespace
{
void expectRelative(double actual, double expected, double tolerance, const char* what, int32_t partial)
{
    EXPECT_NEAR(actual, expected, tolerance * std::max(1e-6, std::abs(expected))) << what << " of partial " << partial;
}
} // namespace

TEST(AngleTrig, SeriesMatchesTheLibraryOverItsRangeAndFallsBackOutsideIt)
{
    double worst = 0.0;
    for (int32_t k = 0; k <= 20000; ++k)
    {
        // The 20001 angles include both ends, 0 and pi, where a series is usually at its weakest.
        const double theta = pi * k / 20000.0;
        double s = 0.0;
        double c = 0.0;
        sinCosOfAngle(theta, s, c);
        worst = std::max({ worst, std::abs(s - std::sin(theta)), std::abs(c - std::cos(theta)) });
        // An absolute bound says little about tiny sines: at the first step, about 1.57e-4, an
        // error of 1e-15 would already be 6e-12 in relative terms. Zero is left out because the
        // ratio would divide by it.
        if (theta > 0.0 && theta < 1e-3)
        {
            EXPECT_NEAR(s / std::sin(theta), 1.0, 1e-15); // small angles stay exact in relative terms
        }
    }
    EXPECT_LT(worst, 1e-15);

    // Beyond 0 to pi the results must equal the library's exactly, not just closely, so a series
    // stretched past its range would fail.
    for (const double outside : { -0.5, 4.0, 100.0 })
    {
        double s = 0.0;
        double c = 0.0;
        sinCosOfAngle(outside, s, c);
        EXPECT_EQ(s, std::sin(outside));
        EXPECT_EQ(c, std::cos(outside));
    }
}

// A partial's radius is exp of its loss per sample; one ulp off the library is an amplitude error
// of about 1e-16 per sample. Exponents beyond the series' reach, and not-a-number, take the
// library's value itself.
TEST(NearZeroExp, WithinAnUlpOfTheLibraryInReachAndTheLibraryBeyond)
{
    std::vector<double> x;
    // Evenly spaced exponents from -reach to +reach, with both ends and 0 among them.
    for (int32_t k = -4000; k <= 4000; ++k)
        x.push_back(near_zero_exp::reach * k / 4000.0);
    for (int32_t e = 1; e <= 60; ++e)
        x.push_back(-std::ldexp(1.2345, -e)); // the tiny losses of low partials at high rates
    const std::vector<double> beyond = { 0.1251, -0.2, -3.0, 2.0, -800.0, 800.0, std::nan("") };
    x.insert(x.end(), beyond.begin(), beyond.end());
    std::vector<double> out(x.size());
    expsNearZero(x.data(), static_cast<int32_t>(x.size()), out.data());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double library = std::exp(x[i]);
        // Negating the <= instead of writing > matters for not-a-number: every comparison with it
        // is false, so only this form sends it to the library branch.
        if (!(std::abs(x[i]) <= near_zero_exp::reach))
        {
            // Bytes are compared because not-a-number is unequal even to itself.
            EXPECT_EQ(std::memcmp(&out[i], &library, sizeof library), 0) << "x " << x[i];
            continue;
        }
        // The bits of positive doubles, read as integers, rise by one from each double to the
        // next, so the difference counts ulps. Both results are exponentials near 1, so the sign
        // bit never disturbs this.
        int64_t a = 0;
        int64_t b = 0;
        std::memcpy(&a, &out[i], sizeof a);
        std::memcpy(&b, &library, sizeof b);
        EXPECT_LE(std::abs(a - b), 1) << "x " << x[i];
    }
}

TEST(AngleTrig, HarmonicSinesFollowTheLibraryForEveryPartial)
{
    double sines[128];
    for (const double a : { 1e-4, 0.05, 0.5, 1.7, 3.1 })
    {
        harmonicSines(a, 128, sines);
        // sines[n - 1] holds the sine of n times a. The angle grows to 128 * 3.1 = 396.8, many
        // turns past pi, and errors can add up along the partials, hence a wider bound than for a
        // single angle.
        for (int32_t n = 1; n <= 128; ++n)
            ASSERT_NEAR(sines[n - 1], std::sin(n * a), 1e-13) << "a " << a << " n " << n;
    }
}

TEST(AngleTrig, HarmonicSinesSideBySideAreTheSameBitsAsOneByOne)
{
    double apart[3][128];
    double together[3][128];
    const double angles[3] = { 1e-4, 0.9, 3.1 };
    for (int32_t k = 0; k < 3; ++k)
        harmonicSines(angles[k], 128, apart[k]);
    // Exact equality is asked for here: computing three angles together may change the speed but
    // not one bit of the result.
    harmonicSinesSideBySide(angles, 128, { together[0], together[1], together[2] });
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t n = 0; n < 128; ++n)
            ASSERT_EQ(together[k][n], apart[k][n]) << "a " << angles[k] << " n " << n + 1;
}

TEST(PickupCoupling, AllPartialsAtOnceMatchOnePartialAtATime)
{
    EngineSettings settings;
    double frequencies[128];
    double couplings[128];
    const double fundamental = 98.0;
    // The partials are stretched like those of a stiff string, so they are not whole multiples of
    // the fundamental. Partial 128 lies about 1.62 times higher than 128 * 98 Hz, which exposes a
    // batch version that ignores the frequencies it is given.
    for (int32_t i = 0; i < 128; ++i)
        frequencies[i] = fundamental * (i + 1) * std::sqrt(1.0 + 1e-4 * (i + 1) * (i + 1));
    for (int32_t type = 0; type <= 6; ++type)
        for (const int32_t string : { 0, 5 })
            for (const double length : { 0.6477, 0.31 })
            {
                SCOPED_TRACE(testing::Message() << "type " << type << " string " << string << " length " << length);
                pickupModeCouplings(settings, string, type, 128, frequencies, length, fundamental, 0.22, couplings);
                // The allowed error grows with the partial number, from 1e-11 for the first to
                // 1.28e-9 for the last.
                for (int32_t i = 0; i < 128; ++i)
                    ASSERT_NEAR(
                        couplings[i],
                        pickupModeCoupling(settings, string, type, i + 1, frequencies[i], length, fundamental, 0.22),
                        1e-11 * (i + 1))
                        << "partial " << i + 1;
            }
}

// The set-up of a started voice against the library formulas, partial by partial. With the
// variation at 0 the random draws change nothing, so the loss and shape of every partial follow
// from the voice's own tuning.
TEST(PartialSetUp, StartedVoiceMatchesTheLibraryFormulas)
{
    // The free bass row passes -1 as its string, so the formulas below take string and modelString
    // from the started voice instead of the row.
    const struct
    {
        const char* name;
        double sampleRate;
        int32_t guitarRange;
        int32_t allocationMode;
        int32_t stringCharacter;
        int32_t string;
        double pitch;
        float velocity;
    } rows[] = {
        { "low E at 48 kHz", 48000.0, 0, 0, 0, 0, 40.0, 0.8f },
        { "fretted at 96 kHz", 96000.0, 0, 0, 0, 3, 62.0, 0.95f },
        { "free bass voice", 48000.0, 2, 2, 0, -1, 31.0, 0.6f },
        { "vintage strings", 44100.0, 0, 0, 1, 5, 76.0, 0.7f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto engine = std::make_unique<StringEngine>();
        EngineSettings settings;
        settings.variation = 0.0f;
        settings.guitarRange = row.guitarRange;
        settings.allocationMode = row.allocationMode;
        settings.stringCharacter = row.stringCharacter;
        engine->applySettings(settings);
        engine->prepare(row.sampleRate);
        const EngineSettings& s = EngineProbe::settings(*engine);
        const StringVoice* voice =
            engine->startVoice(0, row.string, 0, TechniqueCode::NormalPick, row.pitch, row.velocity);
        ASSERT_NE(voice, nullptr);
        // Without this the loop over the partials could pass with next to nothing to compare.
        ASSERT_GT(voice->ordinary.modeCount, 10);
        const ModalBank& m = voice->ordinary.modes;
        const StringTuning tuning = tuneString(s, voice->string, voice->modelString, voice->pitch);
        const double sr = row.sampleRate;
        const bool bass = s.guitarRange == 2;
        const double v = voice->velocity;
        const double b = s.brightness;
        const double p = voice->pluckPosition;
        // A wider pick damps high partials more. The spread grows as brightness or velocity falls:
        // at brightness 1 and velocity 1 it is 0.002 * 0.67, and range 2 doubles it.
        const double pickSpread = ((1.0 - b) * (1.0 - b) * 0.017 + 0.002) * (1.42 - 0.75 * v) * (bass ? 2.0 : 1.0);
        // The corner frequency runs from 1900 Hz at brightness 0 to 13500 Hz at brightness 1 with
        // velocity 1.
        const double brightnessHz = b * 11600.0 * (0.75 * v * v + 0.25) + 1900.0;
        // An ideal pluck at position p, sin(n pi p) / n^2, times a Gaussian for the pick's width
        // and a roll-off that has dropped to 1 / sqrt(2) where f equals brightnessHz.
        const auto plainShape = [&](int32_t n, double f) {
            const double ratio = f / brightnessHz;
            return std::sin(n * pi * p) / (n * n) * std::exp(-0.5 * (pickSpread * n * pi) * (pickSpread * n * pi))
                   / std::sqrt(1.0 + ratio * ratio * ratio * ratio);
        };

        for (int32_t i = 0; i < voice->ordinary.modeCount; ++i)
        {
            const int32_t n = i + 1;
            const double f = m.frequency[i];
            uint32_t unused = 1;
            const ModeLoss loss = computeModeLoss(s, sr, tuning, voice->modelString, unused, n, f);
            expectRelative(m.radius[i], loss.radius, 1e-15, "radius", n);
            expectRelative(m.twinRadius[i], loss.twinRadius, 1e-15, "twin radius", n);

            const double theta = 2.0 * pi * f / sr;
            expectRelative(m.rotCos[i], loss.radius * std::cos(theta), 1e-14, "rotation cosine", n);
            expectRelative(m.rotSin[i], loss.radius * std::sin(theta), 1e-14, "rotation sine", n);
            // The twin is capped at 0.465 of the sample rate, 22320 Hz at 48 kHz, so that detuning
            // a high partial upwards cannot carry it past half the rate and fold it back.
            const double twinTheta = std::min(0.465 * sr, voice->ordinary.twinRatio * f) * 2.0 * pi / sr;
            expectRelative(m.twinRotSin[i], loss.twinRadius * std::sin(twinTheta), 1e-14, "twin rotation sine", n);

            const double fretWeight =
                std::sin(n * pi * 0.9438743126816935) * std::exp(-0.5 * std::pow(n * pi * 0.0022, 2));
            EXPECT_NEAR(m.fretWeight[i], fretWeight, 1e-14) << "fret weight of partial " << n;
            // The target already contains the blend, so at pickupBlend 1 the expected bridge
            // coupling is 0 for all partials.
            const double bridge = (1.0 - s.pickupBlend)
                                  * pickupModeCoupling(s, voice->modelString, s.pickupTypeBridge, n, f, tuning.length,
                                                       tuning.fundamental, s.pickup);
            EXPECT_NEAR(m.bridgeCouplingTarget[i], bridge, 1e-11 * n) << "bridge coupling of partial " << n;

            // The pick's shape, relative to the first partial's, where it is not vanishingly small.
            const double shape = plainShape(n, f) / plainShape(1, m.frequency[0]);
            // When the pluck sits near a node of a partial, its sine is mostly rounding error and
            // a relative comparison would mean nothing.
            if (std::abs(shape) > 1e-9)
            {
                // Dividing by the first partial cancels whatever overall scale the voice applies
                // to its displacements.
                expectRelative(m.pickDisplacement[i] / m.pickDisplacement[0], shape, 1e-12, "pick shape", n);
            }
        }
    }
}

/*
 * Checks the second-order filter that shapes the tone of each pickup type. designPickupToneFilter
 * turns a type and sample rate into coefficients, which become a filter's target. From there reset
 * puts them to use at once, glide moves the current set towards them a step at a time, and process
 * filters one sample through the states s1 and s2.
 */
#include "engine/PickupToneFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// At DC every delayed sample equals the present one, so the transfer function reduces to the sum
// of the feedforward terms over the sum of the feedback terms, whose leading coefficient is
// normalised to 1. Type 0 gives 55/58 = 0.94828, a coil resistance of 3/55 of the load.
double dcGain(const ToneFilterCoefficients& c) { return (c.b0 + c.b1 + c.b2) / (1.0 + c.a1 + c.a2); }
} // namespace

// At DC the coil is its resistance into the load: gain RL / (Rdc + RL) for every sample rate.
TEST(PickupToneFilter, DcGainOfEveryType)
{
    const double expected[7] = { 0.94827586206896552,
                                 0.94108019639934537,
                                 0.94975490196078427,
                                 0.92526690391459077,
                                 0.93800978792822187,
                                 0.97213220998055738,
                                 0.0 };
    for (const double sampleRate : { 44100.0, 96000.0 })
        for (int32_t type = 0; type < 7; ++type)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << sampleRate << " Hz");
            const ToneFilterCoefficients c = designPickupToneFilter(type, sampleRate);
            EXPECT_NEAR(dcGain(c), expected[type], 1e-12);

            // Run as the render loop does: a held input settles at the DC gain.
            PickupToneFilter filter;
            // The target must be set before reset, because no glide runs in this loop to bring the
            // coefficients in later.
            filter.target = c;
            filter.reset();
            double y = 0.0;
            for (int i = 0; i < 20000; ++i)
                y = filter.process(1.0);
            EXPECT_NEAR(y, expected[type], 1e-9);
        }
}

TEST(PickupToneFilter, OffKeepsTheHumbuckerPolesAndOutOfRangeTypesClamp)
{
    const ToneFilterCoefficients off = designPickupToneFilter(6, 48000.0);
    const ToneFilterCoefficients mm = designPickupToneFilter(5, 48000.0);
    EXPECT_EQ(off.a1, mm.a1);
    EXPECT_EQ(off.a2, mm.a2);
    // 99 clamps to type 6, whose feedforward terms are zero, and -4 clamps to type 0.
    EXPECT_EQ(designPickupToneFilter(99, 48000.0).b0, 0.0);
    EXPECT_EQ(designPickupToneFilter(-4, 48000.0).b0, designPickupToneFilter(0, 48000.0).b0);
}

TEST(PickupToneFilter, CoefficientsGlideAndStateFlushesToZero)
{
    PickupToneFilter filter;
    filter.target = designPickupToneFilter(2, 48000.0);
    // A 12 ms time constant at 48 kHz is 576 samples, so each glide covers about 0.17 percent of
    // the remaining distance. The current coefficients start at zero, which is why one glide
    // yields target * smoothing.
    const double smoothing = 1.0 - std::exp(-1.0 / (0.012 * 48000.0));
    filter.glide(smoothing);
    EXPECT_NEAR(filter.current.b0, filter.target.b0 * smoothing, 1e-18);
    for (int i = 0; i < 48000; ++i)
        filter.glide(smoothing);
    EXPECT_NEAR(filter.current.a1, filter.target.a1, 1e-12);

    filter.process(1.0);
    double y = 1.0;
    // Exponential decay only gets ever smaller, so the loop waits for both states to become
    // exactly zero and gives up after 200000 samples.
    for (int i = 0; i < 200000 && (filter.s1 != 0.0 || filter.s2 != 0.0); ++i)
        y = filter.process(0.0);
    EXPECT_EQ(filter.s1, 0.0);
    EXPECT_EQ(filter.s2, 0.0);
    EXPECT_LT(std::abs(y), 1e-20);
}

/*
 * Compares each instruction-set version of the slap mode kernels with plain scalar loops. Two
 * banks built from the same seed start out identical; one is advanced by the kernel and the other
 * by referenceStep, so any difference in the arithmetic shows up and carries into later samples.
 * In each sample the contact sums are read before the step, from the state both sides are about to
 * advance. The run passes through a response ramp, a steady stretch and a stretch with extra
 * common damping.
 */
#include "engine/MathConstants.h"
#include "engine/SlapModeKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace
{
// With four lanes 37 leaves one mode over, and with eight lanes it leaves five.
constexpr int32_t modeCount = 37; // not a whole number of lane groups: the tail must add nothing

// A bank of modes in plausible ranges, with idle modes past the count.
std::unique_ptr<SlapModeBank> makeBank(uint32_t seed)
{
    auto bank = std::make_unique<SlapModeBank>();
    bank->resetToIdle();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int32_t i = 0; i < modeCount; ++i)
    {
        // Harmonics of 55 Hz, each raised by up to 0.1 percent, so the highest mode lies near 2
        // kHz.
        const double omega = 2.0 * pi * 55.0 * (i + 1) * (1.0 + 0.001 * unit(random));
        bank->displacement[i] = (unit(random) - 0.5) * 1e-3;
        bank->quadrature[i] = (unit(random) - 0.5) * 1e-3;
        bank->angularFrequency[i] = omega;
        bank->dampingRate[i] = 0.5 + 20.0 * unit(random);
        // The per-sample rotation and decay must come from the same frequency and damping rate
        // stored above, since velocity is computed from the rates and motion from these factors.
        bank->stepCos[i] = std::cos(omega / 48000.0);
        bank->stepSin[i] = std::sin(omega / 48000.0);
        bank->stepDecay[i] = std::exp(-bank->dampingRate[i] / 48000.0);
        bank->modeGain[i] = 0.9 + 0.1 * unit(random);
        bank->bandFade[i] = i > 30 ? 0.5 : 1.0;
        bank->bridgeResponse[i] = unit(random) - 0.5;
        bank->neckResponse[i] = unit(random) - 0.5;
        bank->bridgeResponseTarget[i] = unit(random) - 0.5;
        bank->neckResponseTarget[i] = unit(random) - 0.5;
    }
    return bank;
}

// The same step written plainly, one mode at a time.
SlapModeSums referenceStep(SlapModeBank& m, const SlapModeStepInput& in)
{
    SlapModeSums sums;
    for (int32_t i = 0; i < modeCount; ++i)
    {
        if (in.responseRamp > 0)
        {
            // Dividing the remaining distance by the remaining samples gives a straight line. With
            // 100 left the step is 1/100 of the distance, then 1/99 of the remaining 99/100, which
            // is 1/100 again, and a count of 1 lands on the target.
            m.bridgeResponse[i] += (m.bridgeResponseTarget[i] - m.bridgeResponse[i]) / in.responseRamp;
            m.neckResponse[i] += (m.neckResponseTarget[i] - m.neckResponse[i]) / in.responseRamp;
        }
        const double x = m.displacement[i];
        const double q = m.quadrature[i];
        // This is the time derivative of the decaying rotation below. The band fade scales only
        // what the pickups receive and never enters the stored state.
        const double velocity = (-m.dampingRate[i] * x - m.angularFrequency[i] * q) * m.bandFade[i];
        sums.bridge += velocity * m.bridgeResponse[i];
        sums.neck += velocity * m.neckResponse[i];
        const double g = m.stepDecay[i] * in.commonGain * m.modeGain[i];
        // Both new values need the old x and q, hence the copies taken above. The rotation
        // preserves the mode's amplitude, so only g changes it.
        m.displacement[i] = g * (x * m.stepCos[i] - q * m.stepSin[i]);
        m.quadrature[i] = g * (x * m.stepSin[i] + q * m.stepCos[i]);
        sums.absoluteSum += std::abs(m.displacement[i]) + std::abs(m.quadrature[i]);
    }
    return sums;
}

// Lanes add the modes in another order and fused operations round differently, so exact equality
// can't be expected. The scale sets the tolerance for each quantity: 1e-2 allows 1e-13, and 1e2
// allows 1e-9.
void expectClose(double actual, double expected, double scale, const char* what)
{
    EXPECT_NEAR(actual, expected, 1e-11 * scale) << what;
}
} // namespace

TEST(SlapModeKernel, MatchesAPlainLoopSampleBySample)
{
    for (ModalKernelIsa isa : { ModalKernelIsa::Generic, ModalKernelIsa::Avx2Fma, ModalKernelIsa::Avx512 })
    {
        SCOPED_TRACE(static_cast<int>(isa));
        if (!modalKernelSupported(isa))
            continue; // the processor lacks it; the engine never picks it there
        const SlapModeStepFunction step = slapModeStepFunction(isa);
        const SlapContactFunction contact = slapContactFunction(isa);
        auto kernelBank = makeBank(7);
        auto referenceBank = makeBank(7);
        double weights[maxSlapModes] = {};
        for (int32_t i = 0; i < modeCount; ++i)
            weights[i] = std::sin((i + 1) * 0.3);

        for (int32_t n = 0; n < 400; ++n)
        {
            SCOPED_TRACE("sample " + std::to_string(n));
            SlapModeStepInput input;
            input.commonGain = n < 200 ? 1.0 : 0.9995;
            // Counts down from 100 to 1 over the first hundred samples, then stays at 0, where the
            // responses must hold still.
            input.responseRamp = n < 100 ? 100 - n : 0;

            const SlapContactSums got = contact(*kernelBank, weights, modeCount);
            SlapContactSums want;
            for (int32_t i = 0; i < modeCount; ++i)
            {
                const SlapModeBank& m = *referenceBank;
                want.displacement += weights[i] * m.displacement[i];
                // Contact velocity leaves out the band fade that the pickup velocity applies.
                want.velocity +=
                    weights[i] * (-m.dampingRate[i] * m.displacement[i] - m.angularFrequency[i] * m.quadrature[i]);
                want.weightSquares += weights[i] * weights[i];
            }
            expectClose(got.displacement, want.displacement, 1e-2, "contact displacement");
            expectClose(got.velocity, want.velocity, 1e2, "contact velocity");
            expectClose(got.weightSquares, want.weightSquares, 1e2, "weight squares");

            const SlapModeSums a = step(*kernelBank, modeCount, input);
            const SlapModeSums b = referenceStep(*referenceBank, input);
            expectClose(a.bridge, b.bridge, 1e2, "bridge");
            expectClose(a.neck, b.neck, 1e2, "neck");
            expectClose(a.absoluteSum, b.absoluteSum, 1e-1, "energy");
            // The state feeds back into itself, so one mismatch would repeat in the samples that
            // follow. Returning here keeps the report to the first bad sample.
            if (HasFailure())
                return;
        }
        // A kernel working in whole lane groups also touches slots past the mode count, and those
        // must still hold exact zeros after 400 steps.
        for (int32_t i = modeCount; i < maxSlapModes; ++i)
        {
            ASSERT_EQ(kernelBank->displacement[i], 0.0) << "the idle tail stays idle";
            ASSERT_EQ(kernelBank->quadrature[i], 0.0);
        }
    }
}

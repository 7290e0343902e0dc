/*
 * Holds the fast kernels that advance a voice's partials to a plainly written loop, and their
 * block form to their single steps. exciteBank copies a bank from a freshly started voice, and
 * inputAt turns a sample number into step inputs that switch features on and off over time. The
 * first parameterised test advances equal banks with a kernel and with referenceStep and allows a
 * small rounding difference; the second demands identical bits from runs and single steps of one
 * kernel. Both skip instruction sets the processor lacks, and the last test checks which kernel
 * the engine settles on.
 */
#include "engine/MathConstants.h"
#include "engine/ModalKernel.h"
#include "engine/StringEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The partial update written plainly, one partial at a time, with one running sum per quantity.
ModalStepSums referenceStep(ModalBank& m, int32_t modeCount, const ModalStepInput& in)
{
    // Collects this step only, while the bank is changed in place. A sum whose flag is off keeps
    // its default value, and the kernel is held to that as well, since the test compares every sum
    // on each sample.
    ModalStepSums sums;
    for (int32_t i = 0; i < modeCount; ++i)
    {
        const double n = i + 1;
        // A straight ramp without a stored slope: the distance left is divided by the steps left.
        // From 0 to 1 with 4 steps left it moves 0.25, then 0.75 / 3 = 0.25 again, and lands on
        // the target when the count is 1. At 0 it is skipped, which also avoids dividing by zero.
        if (in.couplingRamp > 0)
        {
            m.bridgeCoupling[i] += (m.bridgeCouplingTarget[i] - m.bridgeCoupling[i]) / in.couplingRamp;
            m.neckCoupling[i] += (m.neckCouplingTarget[i] - m.neckCoupling[i]) / in.couplingRamp;
        }
        // Comes before g and g2 are formed, so a gain change already acts on this sample.
        if (in.gainRamp > 0)
        {
            m.gain[i] += (m.gainTarget[i] - m.gain[i]) / in.gainRamp;
            m.twinGain[i] += (m.twinGainTarget[i] - m.twinGain[i]) / in.gainRamp;
        }
        const double phi = m.tensionRate[i] * in.tensionShift;
        // A rotation by about phi without trigonometry. Since c * c + s * s is 1, it bends the
        // pitch without adding or removing energy. For phi = 0.2, q is 0.01, c is 0.9802 and s is
        // 0.1980, against a true cosine of 0.9801 and sine of 0.1987.
        const double q = (phi / 2.0) * (phi / 2.0);
        const double c = (1.0 - q) / (1.0 + q);
        const double s = phi / (1.0 + q);
        const double g = m.gain[i] * in.dampingGain * m.muteDamping[i];
        const double g2 = m.twinGain[i] * in.dampingGain * m.muteDamping[i];
        // Kept because x and y are overwritten below, while the free displacement and the pickup
        // sums need the values from before the step.
        const double oldX = m.x[i];
        const double oldY = m.y[i];
        const double oldTwinY = m.twinY[i];

        if (in.passiveContact)
        {
            // Where unitCos and unitSin are the cosine and sine of one angle, the brackets are one
            // minus the cosine, and the sine, of that angle turned further by the tension shift.
            // The results are stored in the bank, so the test compares them too.
            m.contactCos[i] = m.inverseRatioSquared[i] * (m.unitSin[i] * s + 1.0 - c * m.unitCos[i]);
            m.contactSin[i] = m.inverseRatioSquared[i] * (m.unitSin[i] * c + m.unitCos[i] * s);
            sums.contactCompliance += m.fretWeight[i] * m.fretWeight[i] * m.contactCos[i];
            sums.freeDisplacement += m.radius[i] * oldX * g * m.fretWeight[i];
        }

        // The partial swings about the point where the pick holds it, not about zero: the offset
        // is taken off, the rest is turned and damped, and the offset is put back. A partial
        // resting exactly there (u = 0, y = 0) stays put, and at pick level 0 this is a plain
        // decaying rotation.
        const double held = in.pickLevel * m.pickDisplacement[i];
        const double u = m.x[i] - held;
        const double p = u * m.rotCos[i] - m.rotSin[i] * m.y[i];
        const double r = u * m.rotSin[i] + m.rotCos[i] * m.y[i];
        m.x[i] = (p * c - s * r) * g + held;
        m.y[i] = (p * s + r * c) * g;

        // The twin has its own rotation, hold point and gain but shares c and s, so a tension
        // shift moves both together.
        const double twinHeld = in.pickLevel * m.twinPickDisplacement[i];
        const double tu = m.twinX[i] - twinHeld;
        const double tp = tu * m.twinRotCos[i] - m.twinRotSin[i] * m.twinY[i];
        const double tr = tu * m.twinRotSin[i] + m.twinRotCos[i] * m.twinY[i];
        m.twinX[i] = (tp * c - s * tr) * g2 + twinHeld;
        m.twinY[i] = (tp * s + tr * c) * g2;

        // Uses the states just updated. The n * n weight makes high partials count for more: the
        // third counts nine times as much as the first at equal size.
        if (in.energyPass)
            sums.tensionEnergy +=
                n * n * (m.x[i] * m.x[i] + m.y[i] * m.y[i] + m.twinX[i] * m.twinX[i] + m.twinY[i] * m.twinY[i]);
        // Also taken after the update. As x and y turn together, the rate of change of x follows
        // -y, hence the subtraction in the velocity.
        if (in.contactWindow)
        {
            sums.fretDisplacement += m.fretWeight[i] * m.x[i];
            sums.fretVelocity -= m.fretWeight[i] * m.harmonicRatio[i] * m.y[i];
        }
        // The pickups read y from before this step, so a kernel that used the new value would be
        // one sample early.
        const double w = oldY + 0.38 * oldTwinY;
        sums.bridge -= m.bridgeCoupling[i] * w * m.bandFade[i];
        sums.neck -= m.neckCoupling[i] * w * m.bandFade[i];
        sums.absoluteSum += std::abs(m.x[i]) + std::abs(m.y[i]) + std::abs(m.twinX[i]) + std::abs(m.twinY[i]);
    }
    return sums;
}

// A realistic bank: a plucked voice's partials, with ramps toward new couplings and gains armed.
void exciteBank(ModalBank& bank, int32_t& modeCount, double pitch, bool muted)
{
    // The engine lives only inside this function, so the bank is copied out of its voice. Results
    // go through reference parameters because ASSERT_NE needs a function that returns void.
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(48000.0);
    const StringVoice* voice = engine->startVoice(0, -1, 0, TechniqueCode::NormalPick, pitch, 0.95f);
    ASSERT_NE(voice, nullptr);
    bank = voice->ordinary.modes;
    modeCount = voice->ordinary.modeCount;
    for (int32_t i = 0; i < modeCount; ++i)
    {
        // Moves the targets away from the present values, so that the ramps have a distance to
        // cover and a kernel that ignored them would be caught.
        bank.bridgeCouplingTarget[i] *= 1.3;
        bank.neckCouplingTarget[i] *= 0.6;
        bank.gainTarget[i] = 0.8;
        bank.twinGainTarget[i] = 0.7;
        // Both tests pass the opposite of hints here, so the extra damping is present only in runs
        // that do not claim unity gains.
        bank.muteDamping[i] = muted ? 0.9999 : 1.0;
    }
}

// The first partial whose band fade is below 1 (maxModesPerVoice where none is).
int32_t firstFadedPartial(const ModalBank& bank)
{
    for (int32_t i = 0; i < maxModesPerVoice; ++i)
        if (bank.bandFade[i] != 1.0)
            return i;
    return maxModesPerVoice;
}

// Each sample switches a different part of the update on or off, so every kernel variant runs.
// With hints, the kernel is told what holds of the bank: unity gains until the gain ramp starts,
// and the first partial whose band fade is below 1.
constexpr int32_t gainRampStart = 100;

ModalStepInput inputAt(int32_t sample, bool hints, int32_t bandFadeFrom)
{
    // Depends on its arguments alone, so the tests can ask for any sample again and get the same
    // input.
    ModalStepInput in;
    // A half cosine that lets the pick go over 24 samples: about 0.999 at sample 0, 0.467 at 12,
    // 0.001 at 23, then exactly 0.
    in.pickLevel = sample < 24 ? (1.0 + std::cos((sample + 0.5) * pi / 24.0)) / 2.0 : 0.0;
    in.tensionShift = 0.01 + 0.004 * std::sin(sample * 0.01);
    in.dampingGain = sample < 700 ? 1.0 : 0.9995;
    // Both ramps count the steps left, as the update expects. The coupling ramp runs from 576 down
    // to 1 at sample 575; the gain ramp starts at 300 on sample 100 and is 1 at sample 399.
    in.couplingRamp = sample < 576 ? 576 - sample : 0;
    in.gainRamp = sample >= gainRampStart && sample < 400 ? 400 - sample : 0;
    // The two contact flags overlap: both are on up to sample 249, only the window up to 499, and
    // neither after that.
    in.contactWindow = sample < 500;
    in.passiveContact = sample < 250;
    in.energyPass = sample % 16 == 0;
    // The claim is dropped on the very sample where the gain ramp starts, since from there on the
    // gains are no longer 1.
    in.unityGains = hints && sample < gainRampStart;
    // 0 makes no promise: fades may begin at the first partial.
    in.bandFadeFrom = hints ? bandFadeFrom : 0;
    return in;
}

constexpr double stateTolerance = 1e-12; // absolute, for states and coefficients of order 1
constexpr double sumTolerance = 1e-11;   // relative to the sum's size, for the reduced sums

void expectSumNear(double actual, double expected, const char* what, int32_t sample)
{
    // Adding 1 keeps the bound usable near zero: an expected 0 allows 1e-11 and an expected 99
    // allows 1e-9.
    EXPECT_NEAR(actual, expected, sumTolerance * (1.0 + std::abs(expected))) << what << " at sample " << sample;
}

struct KernelCase
{
    std::string name;
    ModalKernelIsa isa;
};

class ModalKernelAgainstReference : public ::testing::TestWithParam<KernelCase>
{
};

TEST_P(ModalKernelAgainstReference, MatchesThePlainLoopSampleBySampleAndAgainAfterAReset)
{
    // Must come before the kernel is called, as running instructions the processor does not have
    // would end the whole test program.
    if (!modalKernelSupported(GetParam().isa))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const ModalStepFunction kernel = modalStepFunction(GetParam().isa);

    auto fast = std::make_unique<ModalBank>();
    auto plain = std::make_unique<ModalBank>();
    // A low note fills the bank; a high one leaves a partial lane group and an idle tail, and
    // fades its top partials. Each runs with and without the hints (and without, muted).
    const struct
    {
        double pitch;
        bool hints;
    } runs[] = { { 40.0, false }, { 40.0, true }, { 86.0, false }, { 86.0, true } };
    for (const auto& [pitch, hints] : runs)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << pitch << (hints ? " with hints" : ""));
        fast->resetToIdle();
        int32_t modeCount = 0;
        exciteBank(*fast, modeCount, pitch, !hints);
        *plain = *fast;
        // Taken from the excited bank, since the place where fading starts depends on the pitch
        // just played.
        const int32_t bandFadeFrom = firstFadedPartial(*fast);
        if (pitch > 80.0)
        {
            // Without a faded partial inside the active range, the band-fade hint would go
            // untested.
            ASSERT_LT(bandFadeFrom, modeCount) << "the high note must fade some partials";
        }

        // Long enough to pass every switch in inputAt, the last being the damping change at sample
        // 700.
        for (int32_t sample = 0; sample < 1000; ++sample)
        {
            const ModalStepInput in = inputAt(sample, hints, bandFadeFrom);
            // Each side advances its own bank and neither is realigned, so rounding differences
            // may build up; the tolerance has to hold for the whole stretch.
            const ModalStepSums got = kernel(*fast, modeCount, in);
            const ModalStepSums want = referenceStep(*plain, modeCount, in);
            expectSumNear(got.bridge, want.bridge, "bridge", sample);
            expectSumNear(got.neck, want.neck, "neck", sample);
            expectSumNear(got.absoluteSum, want.absoluteSum, "absolute sum", sample);
            expectSumNear(got.tensionEnergy, want.tensionEnergy, "tension energy", sample);
            expectSumNear(got.fretDisplacement, want.fretDisplacement, "fret displacement", sample);
            expectSumNear(got.fretVelocity, want.fretVelocity, "fret velocity", sample);
            expectSumNear(got.contactCompliance, want.contactCompliance, "contact compliance", sample);
            expectSumNear(got.freeDisplacement, want.freeDisplacement, "free displacement", sample);
            // Covers the entire bank, not just the active partials, so a stray write beyond
            // modeCount shows up as well.
            for (int32_t i = 0; i < maxModesPerVoice; ++i)
            {
                const ModalResonator a = fast->get(i);
                const ModalResonator b = plain->get(i);
                ASSERT_NEAR(a.x, b.x, stateTolerance) << "partial " << i << " sample " << sample;
                ASSERT_NEAR(a.y, b.y, stateTolerance) << "partial " << i << " sample " << sample;
                ASSERT_NEAR(a.twinX, b.twinX, stateTolerance) << "partial " << i << " sample " << sample;
                ASSERT_NEAR(a.twinY, b.twinY, stateTolerance) << "partial " << i << " sample " << sample;
                ASSERT_NEAR(a.bridgeCoupling, b.bridgeCoupling, stateTolerance) << "partial " << i;
                ASSERT_NEAR(a.neckCoupling, b.neckCoupling, stateTolerance) << "partial " << i;
                ASSERT_NEAR(a.gain, b.gain, stateTolerance) << "partial " << i;
                ASSERT_NEAR(a.twinGain, b.twinGain, stateTolerance) << "partial " << i;
                ASSERT_NEAR(a.contactCos, b.contactCos, stateTolerance) << "partial " << i;
                ASSERT_NEAR(a.contactSin, b.contactSin, stateTolerance) << "partial " << i;
            }
        }

        // The idle tail past modeCount was run in lane groups and must still be exactly idle.
        const ModalResonator idle;
        // Compared exactly with a default resonator, because the tolerance above would let a tiny
        // value creep into the tail unnoticed.
        for (int32_t i = modeCount; i < maxModesPerVoice; ++i)
        {
            const ModalResonator tail = fast->get(i);
            ASSERT_EQ(tail.x, idle.x) << "partial " << i;
            ASSERT_EQ(tail.y, idle.y) << "partial " << i;
            ASSERT_EQ(tail.twinX, idle.twinX) << "partial " << i;
            ASSERT_EQ(tail.contactCos, idle.contactCos) << "partial " << i;
            ASSERT_EQ(tail.gain, idle.gain) << "partial " << i;
        }
    }
}

// Applies to each TEST_P of this fixture, including the one further down. The case's name becomes
// the last part of the test's name, so a failure tells which kernel it was.
INSTANTIATE_TEST_SUITE_P(Kernels, ModalKernelAgainstReference,
                         ::testing::Values(KernelCase { "Generic", ModalKernelIsa::Generic },
                                           KernelCase { "Avx2Fma", ModalKernelIsa::Avx2Fma },
                                           KernelCase { "Avx512", ModalKernelIsa::Avx512 }),
                         [](const ::testing::TestParamInfo<KernelCase>& row) { return row.param.name; });

// A run of samples must give exactly what that many single steps give: the render loop mixes
// the two as a voice's contacts come and go. Runs of every length up to the longest, with the
// pick letting go inside a run, energy passes, the high note's band fades, the coupling and
// gain ramps (a release's) starting at a run and ending inside one, and, once the ramps have
// ended, held tension shifts that change every few samples inside a run.
TEST_P(ModalKernelAgainstReference, RunsGiveTheSameBitsAsSingleSteps)
{
    if (!modalKernelSupported(GetParam().isa))
        GTEST_SKIP() << "this processor lacks the instruction set";
    const ModalStepFunction step = modalStepFunction(GetParam().isa);
    const ModalRunFunction run = modalRunFunction(GetParam().isa);

    auto stepped = std::make_unique<ModalBank>();
    auto ran = std::make_unique<ModalBank>();
    for (const double pitch : { 40.0, 86.0 })
    {
        for (const bool hints : { false, true })
        {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << (hints ? " with hints" : ""));
            int32_t modeCount = 0;
            exciteBank(*ran, modeCount, pitch, !hints);
            *stepped = *ran;
            const int32_t bandFadeFrom = firstFadedPartial(*ran);

            int32_t sample = 0;
            // Lengths go 1, 2, 3 and so on up to maxModalRun, then start again at 1, so run
            // borders fall at ever different places relative to the ramps and the pick.
            for (int32_t length = 1; sample < 800; length = length % maxModalRun + 1)
            {
                double pickLevel[maxModalRun];
                // Set if even one sample of the run still has the pick on the string. A run of 6
                // from sample 20 would pass four levels and two zeros; a run from sample 24 on
                // passes a null pointer instead.
                bool picking = false;
                for (int32_t t = 0; t < length; ++t)
                {
                    const ModalStepInput in = inputAt(sample + t, hints, bandFadeFrom);
                    pickLevel[t] = in.pickLevel;
                    picking = picking || in.pickLevel != 0.0;
                }
                // A run is given the ramp counts of its first sample and must count them down
                // itself.
                const ModalStepInput first = inputAt(sample, hints, bandFadeFrom);
                ModalRunInput input;
                input.length = length;
                input.pickLevel = picking ? pickLevel : nullptr;
                input.tensionShift = first.tensionShift;
                input.dampingGain = 0.9995;
                input.couplingRamp = first.couplingRamp;
                input.gainRamp = first.gainRamp;
                input.energyPass = length % 3 == 0;
                // The hint has to hold for every sample of the run. Five samples from 95 end at 99
                // and may claim it; six would include sample 100, where the gain ramp starts.
                input.unityGains = hints && sample + length <= gainRampStart;
                input.bandFadeFrom = hints ? bandFadeFrom : 0;
                double heldShifts[maxModalRun];
                // The coupling ramp lasts until sample 576, so held shifts first appear in a run
                // that starts there or later.
                if (input.couplingRamp == 0 && input.gainRamp == 0)
                {
                    // Rounds t down to a multiple of 3: samples 0, 1 and 2 of the run share one
                    // shift, and 3, 4 and 5 the next.
                    for (int32_t t = 0; t < length; ++t)
                        heldShifts[t] = inputAt(sample + t - t % 3, hints, bandFadeFrom).tensionShift;
                    input.heldShifts = heldShifts;
                }
                ModalRunSums got;
                run(*ran, modeCount, input, got);

                ModalStepSums want;
                for (int32_t t = 0; t < length; ++t)
                {
                    ModalStepInput in;
                    in.pickLevel = pickLevel[t];
                    // The single steps must see the shift that the run used: the held one where
                    // given, otherwise the same value throughout.
                    in.tensionShift = input.heldShifts != nullptr ? input.heldShifts[t] : input.tensionShift;
                    in.dampingGain = input.dampingGain;
                    // Mirrors the countdown inside the run. A ramp with 2 steps left in a run of 5
                    // gives 2, 1, 0, 0, 0, and the clamp keeps the count from going negative.
                    in.couplingRamp = std::max(0, input.couplingRamp - t);
                    in.gainRamp = std::max(0, input.gainRamp - t);
                    // A run reports one tension energy, that of its final sample, so only the last
                    // single step measures it.
                    in.energyPass = input.energyPass && t == length - 1;
                    in.unityGains = input.unityGains;
                    in.bandFadeFrom = input.bandFadeFrom;
                    want = step(*stepped, modeCount, in);
                    ASSERT_EQ(got.bridge[t], want.bridge) << "sample " << sample + t;
                    ASSERT_EQ(got.neck[t], want.neck) << "sample " << sample + t;
                }
                // After the loop, want holds the last step's sums, which is the sample that the
                // run's absolute sum describes.
                ASSERT_EQ(got.absoluteSum, want.absoluteSum) << "sample " << sample;
                if (input.energyPass)
                {
                    ASSERT_EQ(got.tensionEnergy, want.tensionEnergy) << "sample " << sample;
                }
                sample += length;
            }
            // Checked once after the whole sequence: the banks are never realigned, so a
            // difference in an earlier run would carry through to here.
            for (int32_t i = 0; i < maxModesPerVoice; ++i)
            {
                ASSERT_EQ(ran->x[i], stepped->x[i]) << "partial " << i;
                ASSERT_EQ(ran->y[i], stepped->y[i]) << "partial " << i;
                ASSERT_EQ(ran->twinX[i], stepped->twinX[i]) << "partial " << i;
                ASSERT_EQ(ran->twinY[i], stepped->twinY[i]) << "partial " << i;
                ASSERT_EQ(ran->bridgeCoupling[i], stepped->bridgeCoupling[i]) << "partial " << i;
                ASSERT_EQ(ran->neckCoupling[i], stepped->neckCoupling[i]) << "partial " << i;
                ASSERT_EQ(ran->gain[i], stepped->gain[i]) << "partial " << i;
                ASSERT_EQ(ran->twinGain[i], stepped->twinGain[i]) << "partial " << i;
            }
        }
    }
}

TEST(ModalKernel, EngineFallsBackToTheGenericKernelWhereTheProcessorLacksOne)
{
    auto engine = std::make_unique<StringEngine>();
    // A new engine picks the fastest supported kernel without being asked.
    EXPECT_EQ(engine->modalKernel(), fastestModalKernel());
    EXPECT_TRUE(modalKernelSupported(fastestModalKernel()));
    for (const ModalKernelIsa isa : { ModalKernelIsa::Avx2Fma, ModalKernelIsa::Avx512 })
    {
        engine->useModalKernel(isa);
        // An unsupported request must lead to the generic kernel and not leave the previous choice
        // in place. On a processor with AVX2 and FMA but no AVX-512, the first request gives
        // Avx2Fma and the second must give Generic.
        EXPECT_EQ(engine->modalKernel(), modalKernelSupported(isa) ? isa : ModalKernelIsa::Generic);
    }
}
} // namespace

/*
 * Checks how slapped and popped bass strings behave by starting voices on a real engine and
 * reading the model's state between samples. The fixture owns one engine, which prepareBass sets
 * up with a sample rate and bass settings before a test starts its voices. Some tests use the
 * engine's own render call, while others step one voice by hand through EngineProbe, which lets
 * them stop at an exact sample and look at modes, strike energy or fret contacts. Motion is
 * compared as displacement and velocity per mode, because quadrature alone changes its meaning
 * when a mode's frequency or damping changes.
 */
#include "EngineProbe.h"
#include "engine/MathConstants.h"
#include "engine/StringEngine.h"
#include "engine/StringPhysics.h"
#include "harness/FourStringBass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

EngineSettings bassSettings()
{
    EngineSettings bass = fourStringBassSettings();
    return bass;
}

// One voice alone, the way the engine's loop runs it: pitch movement, then its sample.
std::vector<double> renderVoice(StringEngine& engine, StringVoice& voice, int32_t samples)
{
    // The result is shorter than asked for when the voice goes inactive on the way, so a caller
    // that needs the full length must check that the voice is still sounding.
    std::vector<double> out;
    out.reserve(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples && voice.active; ++i)
    {
        EngineProbe::advancePitchMovement(engine, voice);
        out.push_back(EngineProbe::slapModel(engine).renderSample(voice));
        // The engine's own loop isn't running here, so the clock has to be moved on by hand after
        // each sample.
        ++EngineProbe::sampleClock(engine);
    }
    return out;
}

// The end is clamped to the data, so a window wholly past it gives 0. A NaN never wins the
// comparison and is passed over, so finiteness has to be tested separately.
double windowPeak(const std::vector<double>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

// The string's velocity in mode i: what the pickups hear and what a change of tuning, bend or
// damping must leave alone.
double modeVelocity(const SlapModeBank& m, int32_t i)
{
    // The time derivative of a decaying rotation: damping pulls on the displacement and the
    // frequency scales the quadrature. If displacement is 0 and the frequency doubles, the
    // quadrature must be halved for this value to stay the same.
    return -m.dampingRate[i] * m.displacement[i] - m.angularFrequency[i] * m.quadrature[i];
}

class SlapModel : public ::testing::Test
{
protected:
    void prepareBass(double rate, EngineSettings settings = bassSettings())
    {
        engine->prepare(rate);
        engine->applySettings(settings);
    }

    // GoogleTest builds a new fixture for each test, so tests share no engine. Loops inside one
    // test do reuse it and prepare it again on each pass.
    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

// Every technique on every bass string, open to the last fret, at the common rates: the voice's
// output stays finite, inside the output range, and dies away rather than growing while held.
TEST_F(SlapModel, StaysBoundedAndDecaysWhileHeld)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (TechniqueCode technique : { TechniqueCode::MutedSlap, TechniqueCode::ForceSlap, TechniqueCode::ForcePop })
        {
            for (int32_t string = 0; string < 4; ++string)
            {
                for (int32_t fret : { 0, 5, 12, 24 })
                {
                    SCOPED_TRACE("rate " + std::to_string(rate) + " technique "
                                 + std::to_string(techniqueNumber(technique)) + " string " + std::to_string(string)
                                 + " fret " + std::to_string(fret));
                    prepareBass(rate);
                    const int32_t open = openStringNote(EngineProbe::settings(*engine), string);
                    StringVoice* voice = engine->startVoice(0, string, 0, technique, open + fret, 1.0f);
                    ASSERT_NE(voice, nullptr);
                    ASSERT_TRUE(voice->slapModel);
                    // The render covers four of these windows, for example 4 x 4800 samples at 48
                    // kHz.
                    const auto tenth = static_cast<size_t>(rate * 0.1);
                    const auto out = renderVoice(*engine, *voice, static_cast<int32_t>(4 * tenth));
                    // The voice must still be held here, otherwise the fading checked below could
                    // come from a release and not from the string's own damping.
                    ASSERT_TRUE(voice->held);

                    // This comes before the peak checks because windowPeak would skip a NaN and
                    // let it pass unnoticed.
                    bool finite = true;
                    for (double y : out)
                        finite = finite && std::isfinite(y);
                    ASSERT_TRUE(finite);
                    EXPECT_LT(windowPeak(out, 0, out.size()), 1.0);
                    EXPECT_GT(windowPeak(out, 0, tenth), 0.01) << "the strike is heard";
                    // Compares window 2 with 1 and window 3 with 2. Window 0 holds the strike and
                    // is left out. The 5 % allows for small swings in level, and 1e-12 covers
                    // strings that have almost died away.
                    for (size_t w = 1; w + 1 < 4; ++w)
                        EXPECT_LE(windowPeak(out, (w + 1) * tenth, (w + 2) * tenth),
                                  windowPeak(out, w * tenth, (w + 1) * tenth) * 1.05 + 1e-12)
                            << "window " << w;
                }
            }
        }
    }
}

TEST_F(SlapModel, WithoutVariationTheSameSlapAfterAResetSoundsTheSame)
{
    EngineSettings settings = bassSettings();
    settings.variation = 0.0f;
    settings.seedLock = false; // the stream comes from the generators, which the reset re-seeds
    for (TechniqueCode technique : { TechniqueCode::ForceSlap, TechniqueCode::ForcePop })
    {
        SCOPED_TRACE(techniqueNumber(technique));
        prepareBass(48000.0, settings);
        // 9600 samples are 0.2 s at 48 kHz, long enough to include the strike and part of the
        // ringing.
        std::vector<float> first(9600);
        std::vector<float> second(9600);
        engine->startVoice(0, 1, 0, technique, 38.0, 0.9f);
        engine->render(first.data(), nullptr, static_cast<int32_t>(first.size()));
        engine->resetVoices();
        engine->startVoice(0, 1, 0, technique, 38.0, 0.9f);
        engine->render(second.data(), nullptr, static_cast<int32_t>(second.size()));
        // Two silent buffers would also be equal, so the first must be shown to hold sound. The
        // comparison after it is exact, sample by sample.
        EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.01f);
        EXPECT_EQ(first, second);
    }
}

TEST_F(SlapModel, TheThumbDeliversItsStrikeWithinTheEnergyCap)
{
    prepareBass(48000.0);
    StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::ForceSlap, 33.0, 1.0f);
    // 85 samples are about 1.8 ms at 48 kHz. The next call renders just that many, so the energy
    // is read at the moment the pulse ends.
    ASSERT_EQ(voice->slap.strikeSamples, 85);
    renderVoice(*engine, *voice, 85);
    const double delivered = voice->slap.strikeEnergy;
    EXPECT_GT(delivered, 0.5 * voice->slap.strikeEnergyCap) << "the pulse delivers most of its energy";
    // The tiny factor leaves room for rounding in the running energy sum.
    EXPECT_LE(delivered, voice->slap.strikeEnergyCap * (1.0 + 1e-9));
    renderVoice(*engine, *voice, 200);
    EXPECT_EQ(voice->slap.strikeEnergy, delivered) << "no force after the pulse";
}

TEST_F(SlapModel, FretContactsRattleOnlyWhileHeldAndFretted)
{
    prepareBass(48000.0);
    StringVoice* held = engine->startVoice(0, 0, 0, TechniqueCode::ForcePop, 28.0, 1.0f);
    ASSERT_GT(held->slap.fretContactCount, 0);
    renderVoice(*engine, *held, 4800);
    EXPECT_GT(held->slap.fretHits, 0);
    // Fret hits are the sole source of this voice's buzz count, so the two counters must agree.
    EXPECT_EQ(held->buzzCount, held->slap.fretHits);

    // The hit count is taken after the release, and another 0.1 s of rendering must leave it
    // unchanged.
    EngineProbe::releaseVoice(*engine, *held);
    const int32_t hits = held->slap.fretHits;
    renderVoice(*engine, *held, 4800);
    EXPECT_EQ(held->slap.fretHits, hits) << "a released string no longer rattles";
    EXPECT_LT(held->slap.releaseDecay, 1.0);

    EngineSettings fretless = bassSettings();
    fretless.fretless = true;
    prepareBass(48000.0, fretless);
    StringVoice* smooth = engine->startVoice(0, 0, 0, TechniqueCode::ForcePop, 28.0, 1.0f);
    // Without frets the voice starts with no contact points at all, so the hit count below has
    // nothing that could raise it.
    EXPECT_EQ(smooth->slap.fretContactCount, 0);
    renderVoice(*engine, *smooth, 4800);
    EXPECT_EQ(smooth->slap.fretHits, 0);
}

TEST_F(SlapModel, ContactTestsRunAtMost48000TimesASecond)
{
    for (double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        prepareBass(rate);
        StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::ForcePop, 28.0, 1.0f);
        // With a single contact the cursor could wrap back to the same value and a test would go
        // unseen. Two or more make each advance visible as a change.
        ASSERT_GT(voice->slap.fretContactCount, 1);
        // The cursor advances once per test.
        const auto samples = static_cast<int32_t>(rate / 100.0);
        // Ten milliseconds are rendered at each rate: 480, 960 or 1920 samples. A test on every
        // sample, every second or every fourth gives 480 in each case.
        int32_t tests = 0;
        int32_t cursor = voice->slap.fretContactCursor;
        for (int32_t i = 0; i < samples; ++i)
        {
            EngineProbe::slapModel(*engine).renderSample(*voice);
            tests += voice->slap.fretContactCursor != cursor ? 1 : 0;
            cursor = voice->slap.fretContactCursor;
        }
        EXPECT_EQ(tests, 480);
    }
}

// Bends, re-tunes and restrikes change the modes' frequencies and damping, never the string's
// motion at that instant.
TEST_F(SlapModel, PitchChangesKeepTheStringMoving)
{
    prepareBass(48000.0);
    StringVoice* voice = engine->startVoice(0, 1, 0, TechniqueCode::ForceSlap, 38.0, 0.9f);
    renderVoice(*engine, *voice, 500);
    // This is a reference to the live bank, so the checks below see each change. The velocities
    // are copied into a separate vector to keep the earlier state.
    const SlapModeBank& m = voice->slap.modes;
    const int32_t count = voice->slap.modeCount;

    std::vector<double> before(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        before[static_cast<size_t>(i)] = modeVelocity(m, i);
    const double fundamental = m.angularFrequency[0];
    // setPitchBend counts channels from 1 while startVoice counts from 0, so both calls mean the
    // same channel. Two semitones raise the frequency by 2^(2/12), about 1.122.
    engine->setPitchBend(1, 2.0f);
    EXPECT_NEAR(m.angularFrequency[0], fundamental * std::exp2(2.0 / 12.0), 1e-9 * fundamental);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_NEAR(modeVelocity(m, i), before[static_cast<size_t>(i)],
                    1e-9 * (std::abs(before[static_cast<size_t>(i)]) + 1e-9));
    const double bent = m.quadrature[0];
    // Equality is exact because converting the quadrature again, even by a factor of 1, could add
    // rounding each time a controller repeats its value.
    engine->setPitchBend(1, 2.0f);
    EXPECT_EQ(m.quadrature[0], bent) << "the same bend again changes nothing";

    // Five frets up with the bend still applied: the fundamental follows the shorter string.
    for (int32_t i = 0; i < count; ++i)
        before[static_cast<size_t>(i)] = modeVelocity(m, i);
    EngineProbe::slapModel(*engine).retune(*voice, 5.0, true);
    const StringTuning tuning = tuneBassString(EngineProbe::settings(*engine), 1, 1, 38.0);
    // The expected value is a plain tuning at pitch 38 times the bend, so a retune that dropped
    // the bend would miss it by about 12 %.
    EXPECT_NEAR(m.angularFrequency[0] / (2.0 * pi), tuning.fundamental * std::exp2(2.0 / 12.0),
                1e-6 * tuning.fundamental);
    // A move along the string ends the strike and the fret contacts, and leaves a response ramp
    // running.
    EXPECT_FALSE(voice->slap.contactEnabled);
    EXPECT_EQ(voice->slap.strikeSamples, 0);
    EXPECT_GT(voice->slap.responseRamp, 0);
    for (int32_t i = 0; i < count; ++i)
        ASSERT_NEAR(modeVelocity(m, i), before[static_cast<size_t>(i)],
                    1e-9 * (std::abs(before[static_cast<size_t>(i)]) + 1e-9));
}

TEST_F(SlapModel, AStruckAgainStringCarriesItsVibration)
{
    prepareBass(48000.0);
    StringVoice* ringing = engine->startVoice(0, 2, 0, TechniqueCode::ForcePop, 45.0, 0.8f);
    renderVoice(*engine, *ringing, 2000);
    *EngineProbe::scratchVoice(*engine) = *ringing;
    // The old state is read from the scratch copy because the new voice takes over slot 0, where
    // the ringing one lived.
    const StringVoice& old = *EngineProbe::scratchVoice(*engine);
    EngineProbe::removeActiveVoice(*engine, 0);
    StringVoice* fresh = engine->startVoice(0, 2, 0, TechniqueCode::ForcePop, 45.0, 0.8f);
    ASSERT_EQ(fresh, &EngineProbe::voices(*engine)[0]);
    // Copied before the transfer, so that what the new strike had already set up can be told from
    // what the old string adds.
    const StringVoice started = *fresh;

    SlapVoiceModel::transferModalState(*fresh, old);
    const SlapModeBank& m = fresh->slap.modes;
    for (int32_t i = 0; i < fresh->slap.modeCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(m.displacement[i], started.slap.modes.displacement[i] + old.slap.modes.displacement[i]);
        // Velocities are summed, not quadratures, so the expectation holds even where the two
        // voices' modes differ in frequency or damping.
        const double expected = modeVelocity(started.slap.modes, i) + modeVelocity(old.slap.modes, i);
        ASSERT_NEAR(modeVelocity(m, i), expected, 1e-9 * (std::abs(expected) + 1e-6));
    }
    // The follower and the circuit voltage are taken over as they stand, not added to the new
    // voice's own values.
    EXPECT_EQ(fresh->slap.levelFollower, old.slap.levelFollower);
    EXPECT_EQ(fresh->slap.circuit.nodeVoltage[4], old.slap.circuit.nodeVoltage[4]);
}

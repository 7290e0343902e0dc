/*
 * Checks the state a voice has right after startVoice, and what the start does to the rest of the
 * engine. A start picks a slot, records identity and serials, sets up either the ordinary partials
 * or the slap model and may add contact noise; an earlier voice on the same string is choked, or
 * stolen when the limit is reached. The fixture gives a six-string engine at 48 kHz and, one test
 * aside, nothing is rendered. Voice pointers are slots in the pool, so a later start may reuse
 * what they point to.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"
#include "harness/FourStringBass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
constexpr uint64_t fretboardKey = SourceKey::gestureBit;

class StringEngineVoiceStart : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(48000.0); } // standard six-string guitar: 40 45 50 55 59 64

    // A burst counts while it has samples left; its type alone would also match slots not in use.
    int32_t countBursts(ContactNoiseType type) const
    {
        int32_t count = 0;
        for (const auto& burst : EngineProbe::bursts(*engine))
            count += burst.remaining > 0 && burst.type == type ? 1 : 0;
        return count;
    }

    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

TEST_F(StringEngineVoiceStart, GivesTheVoiceItsIdentity)
{
    // Start order comes from noteCounter and identity from a separate voice counter; the value 41
    // keeps startSerial and serial 1 apart.
    EngineProbe::noteCounter(*engine) = 41;
    StringVoice* fretted = engine->startVoice(3, 2, 0, TechniqueCode::NormalPick, 52.3, 0.7f);
    ASSERT_NE(fretted, nullptr);
    EXPECT_EQ(fretted, &EngineProbe::voices(*engine)[0]);
    EXPECT_TRUE(fretted->active);
    EXPECT_TRUE(fretted->held);
    // String 2 is open at 50: pitch 52.3 gives note 52, fret 52 - 50 = 2 and the unrounded
    // position 2.3.
    EXPECT_EQ(fretted->note, 52);
    EXPECT_EQ(fretted->channel, 3);
    EXPECT_EQ(fretted->string, 2);
    EXPECT_EQ(fretted->modelString, 2);
    EXPECT_EQ(fretted->fret, 2);
    EXPECT_EQ(fretted->targetFret, 2);
    EXPECT_NEAR(fretted->fretPosition, 2.3, 1e-12);
    EXPECT_EQ(fretted->serial, 1u);
    EXPECT_EQ(fretted->startSerial, 41u);
    // The table maps channel and note to the voice's serial. Serials begin at 1, so 0 can mean no
    // voice.
    EXPECT_EQ(EngineProbe::noteVoiceSerial(*engine)[3][52], 1u);
    EXPECT_EQ(EngineProbe::lastFret(*engine), 2.0);
    EXPECT_GT(fretted->ordinary.modeCount, 20);
    EXPECT_GE(fretted->pluckPosition, EngineProbe::settings(*engine).pluckMin);
    EXPECT_LE(fretted->pluckPosition, EngineProbe::settings(*engine).pluckMax);
    EXPECT_DOUBLE_EQ(fretted->ordinary.tensionShift, OrdinaryVoiceModel::tensionModulationAmount(*fretted));

    // A free voice above every string borrows the top string's physics; a gesture key leaves
    // the MIDI note table alone.
    StringVoice* freeVoice = engine->startVoice(0, -1, fretboardKey, TechniqueCode::NormalPick, 100.0, 0.5f);
    ASSERT_NE(freeVoice, nullptr);
    EXPECT_EQ(freeVoice, &EngineProbe::voices(*engine)[1]);
    EXPECT_EQ(freeVoice->modelString, 5);
    EXPECT_EQ(freeVoice->fret, -1);
    // -1 stands for no fret, although string 5 lends its physics.
    EXPECT_EQ(freeVoice->fretPosition, -1.0);
    EXPECT_EQ(freeVoice->serial, 2u);
    EXPECT_EQ(EngineProbe::noteVoiceSerial(*engine)[0][100], 0u);
    EXPECT_EQ(engine->startVoice(0, -1, 0, TechniqueCode::NormalPick, 20.0, 0.5f)->modelString, 0)
        << "below every string";
}

TEST_F(StringEngineVoiceStart, PartialsPastTheCountStayInert)
{
    // The render loop may run whole lane groups past modeCount; those partials must add nothing.
    StringVoice* voice = engine->startVoice(0, 5, 0, TechniqueCode::NormalPick, 76.0, 1.0f);
    ASSERT_GT(voice->ordinary.modeCount, 0);
    // Note 76 leaves fewer partials below the band limit than a low note. Were the bank full, the
    // loop below would have nothing to look at.
    ASSERT_LT(voice->ordinary.modeCount, maxModesPerVoice);
    const ModalBank& m = voice->ordinary.modes;
    for (int32_t i = voice->ordinary.modeCount; i < maxModesPerVoice; ++i)
    {
        SCOPED_TRACE(i);
        for (double value : { m.x[i], m.y[i], m.twinX[i], m.twinY[i], m.pickDisplacement[i], m.twinPickDisplacement[i],
                              m.bridgeCoupling[i], m.neckCoupling[i], m.bridgeCouplingTarget[i],
                              m.neckCouplingTarget[i], m.fretWeight[i] })
            ASSERT_EQ(value, 0.0);
    }
}

// A slot is reset only as far as its last voice used it: a voice that ended by its fade leaves
// the next one the same idle bank and slap-model state as a slot never used.
TEST_F(StringEngineVoiceStart, ASlotEndedByItsFadeStartsItsNextVoiceFromIdle)
{
    // A low note fills many partials and a slap fills the slap model, so the two slots hold plenty
    // of old state.
    StringVoice* low = engine->startVoice(0, 0, 0, TechniqueCode::NormalPick, 40.0, 1.0f);
    StringVoice* slap = engine->startVoice(0, 1, 0, TechniqueCode::ForceSlap, 45.0, 1.0f);
    ASSERT_TRUE(slap->slapModel);
    // Taken now: the slot is reused below, and low will then point at the new voice.
    const int32_t lowCount = low->ordinary.modeCount;
    float left[128];
    float right[128];
    for (int32_t block = 0; block < 20; ++block)
        engine->render(left, right, 128);
    engine->startVoice(0, 0, 0, TechniqueCode::NormalPick, 41.0, 0.5f); // chokes both
    engine->startVoice(0, 1, 0, TechniqueCode::NormalPick, 46.0, 0.5f);
    // The cap of 100 blocks is 12800 samples, about 267 ms, against the 14 ms in which a choke
    // falls by 60 dB. It keeps the test from running on if a voice fails to end.
    for (int32_t block = 0; block < 100 && (low->active || slap->active); ++block)
        engine->render(left, right, 128);
    ASSERT_FALSE(low->active);
    ASSERT_FALSE(slap->active);

    // Slots 2 and 3 hold the choking notes, so the freed slots 0 and 1 are next. The new note is
    // high and needs fewer partials than the old one, which leaves a range where old values could
    // linger.
    StringVoice* high = engine->startVoice(0, 5, 0, TechniqueCode::NormalPick, 88.0, 1.0f);
    StringVoice* afterSlap = engine->startVoice(0, 4, 0, TechniqueCode::NormalPick, 83.0, 1.0f);
    ASSERT_EQ(high, low);
    ASSERT_EQ(afterSlap, slap);
    ASSERT_LT(high->ordinary.modeCount, lowCount);
    const ModalResonator idle {};
    for (const StringVoice* voice : { high, afterSlap })
    {
        for (int32_t i = voice->ordinary.modeCount; i < maxModesPerVoice; ++i)
        {
            SCOPED_TRACE(i);
            const ModalResonator partial = voice->ordinary.modes.get(i);
// Expanded once per entry of the field list, so a field added to that list is compared as well.
#define TVG_EXPECT_IDLE_FIELD(name, value) ASSERT_EQ(partial.name, idle.name) << #name;
            TVG_MODAL_RESONATOR_FIELDS(TVG_EXPECT_IDLE_FIELD)
#undef TVG_EXPECT_IDLE_FIELD
        }
    }
    EXPECT_FALSE(afterSlap->slapModel);
    const SlapModelState fresh;
    EXPECT_EQ(afterSlap->slap.modeCount, fresh.modeCount);
    EXPECT_EQ(afterSlap->slap.strikeImpulse, fresh.strikeImpulse);
    EXPECT_EQ(afterSlap->slap.fretContactCount, fresh.fretContactCount);
    for (int32_t i = 0; i < maxSlapModes; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(afterSlap->slap.modes.displacement[i], 0.0);
        ASSERT_EQ(afterSlap->slap.modes.quadrature[i], 0.0);
        ASSERT_EQ(afterSlap->slap.modes.stepDecay[i], 0.0);
        ASSERT_EQ(afterSlap->slap.modes.modeGain[i], 1.0);
    }
}

TEST_F(StringEngineVoiceStart, IgnoresStartsItCannotIndexOrConvert)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::string name;
        int32_t channel;
        double pitch;
        float velocity;
    } rows[] = {
        { "channel 16", 16, 60.0, 0.5f },
        { "negative channel", -1, 60.0, 0.5f },
        { "NaN pitch", 0, nan, 0.5f },
        { "infinite pitch", 0, std::numeric_limits<double>::infinity(), 0.5f },
        { "NaN velocity", 0, 60.0, std::numeric_limits<float>::quiet_NaN() },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(engine->startVoice(row.channel, 0, 0, TechniqueCode::NormalPick, row.pitch, row.velocity), nullptr);
        EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
        // A refused start uses up no serial number.
        EXPECT_EQ(EngineProbe::voiceCounter(*engine), 0u);
    }

    // Unlike infinity, a huge finite pitch is accepted and clamped, here to note 127.
    StringVoice* high = engine->startVoice(0, -1, 0, static_cast<TechniqueCode>(99), 1.0e12, 0.5f);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->note, 127) << "pitch clamps before it becomes a note";
    EXPECT_EQ(high->technique, TechniqueCode::NormalPick) << "unknown techniques play as a normal pick";
}

TEST_F(StringEngineVoiceStart, SecondNoteOnAStringChokesTheFirst)
{
    StringVoice* first = engine->startVoice(0, 1, 0, TechniqueCode::NormalPick, 47.0, 0.8f);
    StringVoice* other = engine->startVoice(0, 3, 0, TechniqueCode::NormalPick, 57.0, 0.8f);
    engine->startVoice(0, 1, 0, TechniqueCode::NormalPick, 49.0, 0.8f);
    EXPECT_TRUE(first->active);
    EXPECT_FALSE(first->held);
    EXPECT_TRUE(first->releasing);
    // 0.014 s x 48000 Hz = 672 samples, and the gain to that power is 0.001, which is -60 dB.
    EXPECT_NEAR(std::pow(first->dampingGain, 0.014 * 48000.0), 0.001, 1e-9) << "-60 dB in 14 ms";
    EXPECT_TRUE(other->held);
    // A choke stays on its own string; a gain of 1 means no damping.
    EXPECT_EQ(other->dampingGain, 1.0);
}

TEST_F(StringEngineVoiceStart, AtTheLimitTheChokedVoiceIsStolenAndFadesInOverflow)
{
    EngineSettings incoming;
    incoming.voices = 1;
    engine->applySettings(incoming);
    engine->startVoice(0, 1, 0, TechniqueCode::NormalPick, 47.0, 0.8f);
    // The move to an overflow slot is for voices that have been heard; no sample was rendered
    // here, so the output value is set by hand.
    EngineProbe::voices(*engine)[0].bridgeOut = 0.1; // it has sounded
    StringVoice* next = engine->startVoice(0, 1, 0, TechniqueCode::NormalPick, 49.0, 0.8f);

    EXPECT_EQ(next, &EngineProbe::voices(*engine)[0]);
    EXPECT_EQ(next->note, 49);
    ASSERT_TRUE(slotActive(*engine, 128));
    EXPECT_EQ(EngineProbe::voices(*engine)[128].note, 47);
    EXPECT_EQ(EngineProbe::voices(*engine)[128].fadeRemaining, 240);
    EXPECT_EQ(engine->activeVoicesBelow128(), 1);
}

TEST_F(StringEngineVoiceStart, SeedLockRepeatsTheVoiceWhilePluckPointFollowsStartOrder)
{
    StringVoice* first = engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 55.0, 0.6f);
    // A copy, not a pointer: the reset and the next starts write over the slot.
    const StringVoice reference = *first;

    engine->resetVoices();
    engine->startVoice(0, 4, 0, TechniqueCode::NormalPick, 62.0, 0.9f); // one start earlier draws the pluck point
    StringVoice* again = engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 55.0, 0.6f);
    // With the seed lock, detune, twin ratio and partials do not depend on the starts before this
    // one. The pluck point takes its draws from a running sequence and moves with the order of
    // starts.
    EXPECT_EQ(again->detuneCents, reference.detuneCents);
    EXPECT_EQ(again->ordinary.twinRatio, reference.ordinary.twinRatio);
    EXPECT_EQ(again->random, reference.random);
    EXPECT_EQ(again->ordinary.modeCount, reference.ordinary.modeCount);
    for (int32_t i = 0; i < reference.ordinary.modeCount; ++i)
        ASSERT_EQ(again->ordinary.modes.radius[i], reference.ordinary.modes.radius[i]) << "partial " << i;
    EXPECT_NE(again->pluckPosition, reference.pluckPosition);

    // After a reset the same first start repeats the pluck point as well, so the reset rewinds
    // that sequence.
    engine->resetVoices();
    EXPECT_EQ(engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 55.0, 0.6f)->pluckPosition,
              reference.pluckPosition);

    EngineSettings unlocked;
    unlocked.seedLock = false;
    engine->applySettings(unlocked);
    const double firstDetune = engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 55.0, 0.6f)->detuneCents;
    // Without the lock, successive starts draw on from the generator, so the same note gets a new
    // detune.
    EXPECT_NE(engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 55.0, 0.6f)->detuneCents, firstDetune);
}

// A free voice sounds as the highest string reaching its note, so it must ring out like that
// note picked on that string, at the start and after a legato move.
TEST_F(StringEngineVoiceStart, FreeVoiceDecaysLikeTheSameNoteOnItsString)
{
    const auto expectSameLosses = [](const StringVoice& onString, const StringVoice& free) {
        ASSERT_EQ(free.ordinary.modeCount, onString.ordinary.modeCount);
        for (int32_t i = 0; i < onString.ordinary.modeCount; ++i)
        {
            // The radius is the factor per sample, so -ln(radius) is the loss. Radii near 1 look
            // alike even when losses differ: 0.9999 and 0.9998 are 0.01 % apart, their losses a
            // factor of 2.
            const double loss = -std::log(onString.ordinary.modes.radius[i]);
            ASSERT_NEAR(-std::log(free.ordinary.modes.radius[i]), loss, 1e-9 * loss) << "partial " << i + 1;
            const double twinLoss = -std::log(onString.ordinary.modes.twinRadius[i]);
            ASSERT_NEAR(-std::log(free.ordinary.modes.twinRadius[i]), twinLoss, 1e-9 * twinLoss) << "partial " << i + 1;
        }
    };

    const struct
    {
        int32_t note;
        int32_t string; // the highest string whose open note is at or below the note
    } rows[] = { { 64, 5 }, { 70, 5 }, { 47, 1 }, { 40, 0 } };
    // The open notes are 40, 45, 50, 55, 59 and 64: 47 is above 45 and below 50, so its string is
    // 1.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.note);
        // A second engine, since allocationMode is structural and switching it on a shared one
        // would silence the voice under comparison.
        auto freeEngine = std::make_unique<StringEngine>();
        freeEngine->prepare(48000.0);
        EngineSettings free;
        free.allocationMode = 2;
        freeEngine->applySettings(free);
        engine->resetVoices();

        StringVoice* onString = engine->startVoice(0, row.string, 0, TechniqueCode::NormalPick, row.note, 0.8f);
        StringVoice* freeVoice = freeEngine->startVoice(0, -1, 0, TechniqueCode::NormalPick, row.note, 0.8f);
        ASSERT_EQ(freeVoice->modelString, row.string);
        expectSameLosses(*onString, *freeVoice);

        // Two semitones up stay on the same string in each row; 47 becomes 49, still below 50, so
        // the two voices remain comparable.
        engine->legatoTransition(*onString, row.note + 2, false, 0.8f);
        freeEngine->legatoTransition(*freeVoice, row.note + 2, false, 0.8f);
        expectSameLosses(*onString, *freeVoice);
    }
}

TEST_F(StringEngineVoiceStart, FundamentalAboveTheBandStartsASilentVoice)
{
    engine->prepare(8000.0);
    StringVoice* voice = engine->startVoice(0, -1, 0, TechniqueCode::NormalPick, 120.0, 0.8f); // 8.4 kHz
    ASSERT_NE(voice, nullptr);
    // Note 120 is 440 x 2^(51/12), about 8372 Hz, above half the 8000 Hz rate, so not one partial
    // fits. The start still succeeds and returns a voice.
    EXPECT_EQ(voice->ordinary.modeCount, 0);
    EXPECT_EQ(voice->energy, 0.0);
}

TEST_F(StringEngineVoiceStart, PickAttackNoiseOnlyForPickedStarts)
{
    const struct
    {
        TechniqueCode technique;
        int32_t bursts;
        bool pickRelease;
    } rows[] = { { TechniqueCode::NormalPick, 2, true },
                 { TechniqueCode::MediumMute, 2, true },
                 { TechniqueCode::LegatoSlide, 0, false },
                 { TechniqueCode::SlideIn, 0, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(techniqueNumber(row.technique));
        engine->resetVoices();
        StringVoice* voice = engine->startVoice(0, 2, 0, row.technique, 57.0, 0.9f);
        EXPECT_EQ(countBursts(ContactNoiseType::PickAttack), row.bursts);
        // pickPhase below pickWidth means the release of the pick is still to run.
        EXPECT_EQ(voice->ordinary.pickPhase < voice->ordinary.pickWidth, row.pickRelease);
    }

    engine->resetVoices();
    StringVoice* voice = engine->startVoice(0, 2, 77, TechniqueCode::NormalPick, 57.0, 0.9f);
    int32_t pulses = 0;
    for (const auto& burst : EngineProbe::bursts(*engine))
    {
        if (burst.remaining < 1)
            continue;
        EXPECT_TRUE(burst.fretboardSource) << "a gesture key marks its noise";
        if (burst.pulse)
        {
            ++pulses;
            EXPECT_EQ(burst.sourceKey, voice->sourceKey);
            EXPECT_EQ(std::abs(burst.pulseSign), 1.0);
        }
    }
    // Of the two attack bursts one is a single pulse with sign +1 or -1, the other is not.
    EXPECT_EQ(pulses, 1);
}

TEST_F(StringEngineVoiceStart, SlideInStartsFourSemitonesLowAndGlidesUp)
{
    StringVoice* voice = engine->startVoice(0, 1, 0, TechniqueCode::SlideIn, 53.0, 0.7f); // fret 8 on the A string
    ASSERT_GT(voice->ordinary.modeCount, 0);
    EXPECT_EQ(voice->glideRemaining, 4320); // 0.09 s at 48 kHz
    EXPECT_TRUE(voice->slideActive);
    // Open string 1 is 45, so 53 is fret 8 and the glide begins at 8 - 4 = 4.
    EXPECT_DOUBLE_EQ(voice->fretPosition, 4.0);
    EXPECT_DOUBLE_EQ(voice->fretTarget, 8.0);
    // The frequency starts four semitones under its target: 2^(-4/12) is about 0.794.
    EXPECT_NEAR(voice->ordinary.modes.frequency[0] / voice->ordinary.modes.targetFrequency[0], std::exp2(-4.0 / 12.0),
                1e-9);
}

TEST_F(StringEngineVoiceStart, SlapAndPopUseThePhysicalStringModel)
{
    EngineSettings bass = fourStringBassSettings();
    engine->applySettings(bass);

    StringVoice* slap = engine->startVoice(0, 0, 0, TechniqueCode::ForceSlap, 33.0, 1.0f);
    ASSERT_NE(slap, nullptr);
    EXPECT_TRUE(slap->slapModel);
    EXPECT_EQ(slap->ordinary.modeCount, 0) << "no ordinary partials";
    EXPECT_GT(slap->slap.modeCount, 30);
    EXPECT_EQ(slap->slap.strikeSamples, 85) << "thumb pulse of about 1.77 ms";
    EXPECT_GT(slap->slap.strikeImpulse, 0.0);
    EXPECT_EQ(slap->slap.popDepth, 0.0);
    EXPECT_EQ(countBursts(ContactNoiseType::PickAttack), 0);

    StringVoice* pop = engine->startVoice(0, 3, 0, TechniqueCode::ForcePop, 50.0, 1.0f);
    EXPECT_EQ(pop->slap.strikeSamples, 0) << "a pop has no thumb pulse";
    EXPECT_GT(pop->slap.popDepth, 0.0);
    const SlapModeBank& modes = pop->slap.modes;
    EXPECT_NE(modes.displacement[0], 0.0);
    // At rest the velocity is zero: -damping x displacement - frequency x quadrature = 0, and
    // solving for the quadrature gives the value here. A quadrature of 0 would leave the damping
    // term as a starting velocity.
    EXPECT_NEAR(modes.quadrature[0], -modes.dampingRate[0] * modes.displacement[0] / modes.angularFrequency[0], 1e-15)
        << "the string starts at rest";

    // Without variation two identical slaps are identical.
    bass.variation = 0.0f;
    engine->applySettings(bass);
    engine->resetVoices();
    const double impulse = engine->startVoice(0, 0, 0, TechniqueCode::ForceSlap, 33.0, 0.8f)->slap.strikeImpulse;
    engine->resetVoices();
    EXPECT_EQ(engine->startVoice(0, 0, 0, TechniqueCode::ForceSlap, 33.0, 0.8f)->slap.strikeImpulse, impulse);
}

TEST_F(StringEngineVoiceStart, ContactNoisePoolRefusesEmptyRequestsAndRecyclesTheNearlyDone)
{
    // Arguments after the type include channel, length, source key, fretboard flag and amplitude.
    // This request is refused for its length of 0, the next for amplitude 0, the third for channel
    // 16, past the range 0 to 15.
    EXPECT_EQ(EngineProbe::allocateContactNoise(*engine, ContactNoiseType::FretContact, 0, 0, 1, false, 0.5, 0.5),
              nullptr);
    EXPECT_EQ(EngineProbe::allocateContactNoise(*engine, ContactNoiseType::FretContact, 0, 10, 1, false, 0.0, 0.5),
              nullptr);
    EXPECT_EQ(EngineProbe::allocateContactNoise(*engine, ContactNoiseType::FretContact, 16, 10, 1, false, 0.5, 0.5),
              nullptr);
    ContactNoiseBurst* shortest =
        EngineProbe::allocateContactNoise(*engine, ContactNoiseType::FretContact, 0, 1, 1, false, 0.5, 0.5);
    ASSERT_NE(shortest, nullptr);
    // A request for 1 sample is raised to 2.
    EXPECT_EQ(shortest->length, 2);

    for (int32_t i = 1; i < contactNoiseBurstCount; ++i)
        EngineProbe::allocateContactNoise(*engine, ContactNoiseType::MuteContact, 1, 100 + i, 1, false, 0.5, 0.5);
    EngineProbe::bursts(*engine)[7].remaining = 2; // ties with burst 0: the first one goes
    ContactNoiseBurst* taken =
        EngineProbe::allocateContactNoise(*engine, ContactNoiseType::SlideContact, 2, 50, 9, true, 0.3, 0.4);
    // With the pool full, the burst with the fewest samples left is cut off and written over with
    // the new request.
    EXPECT_EQ(taken, &EngineProbe::bursts(*engine)[0]);
    EXPECT_EQ(taken->remaining, 50);
    EXPECT_EQ(taken->type, ContactNoiseType::SlideContact);
    EXPECT_TRUE(taken->fretboardSource);
}

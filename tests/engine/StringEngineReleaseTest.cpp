/*
 * Checks what happens when a key goes up or the pitch wheel moves: which voices respond, how their
 * partials are damped, and what contact noise they make. Voices are started through startVoice
 * with a source key that marks them as MIDI, strum or gesture, and note-off or pitch bend is then
 * sent to a channel numbered from 1. The tests read per-sample gains and rotations back from the
 * voice and turn them into decay rates and angles. Settings that shape a voice are applied before
 * it starts.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"
#include "engine/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr uint64_t strumKey = SourceKey::forStrum(5);
constexpr uint64_t gestureKey = SourceKey::forGesture(9);
constexpr double rate = 48000.0;

class StringEngineRelease : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(rate); } // standard six-string guitar: 40 45 50 55 59 64

    // A MIDI note as the note-on dispatch leaves it: counted as held, then started.
    StringVoice& press(int32_t channelIndex, int32_t string, int32_t note,
                       TechniqueCode technique = TechniqueCode::NormalPick)
    {
        // noteOff lowers this count and releases the voice once it reaches 0. The index counts
        // from 0 here, while noteOff takes channels from 1.
        ++EngineProbe::heldCount(*engine)[channelIndex][note];
        // startVoice can return null, so callers must pass a string that can play the note.
        return *engine->startVoice(channelIndex, string, 0, technique, note, 0.8f);
    }

    int32_t countBursts(ContactNoiseType type) const
    {
        // A finished burst may still carry its type, so only bursts with samples remaining are
        // counted.
        int32_t count = 0;
        for (const auto& burst : EngineProbe::bursts(*engine))
            count += burst.remaining > 0 && burst.type == type ? 1 : 0;
        return count;
    }

    // Starts from default settings on each call, so values from an earlier call are not kept. A
    // plain function pointer is enough because the lambdas passed in capture nothing.
    void useSettings(void (*change)(EngineSettings&))
    {
        EngineSettings s;
        change(s);
        engine->applySettings(s);
    }

    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

TEST_F(StringEngineRelease, NoteOffReleasesOnlyWhenEveryPressOfTheKeyIsUp)
{
    // The count is 2 after the extra press. The first note-off brings it to 1 and the voice stays
    // held, and the second brings it to 0 and releases it.
    StringVoice& voice = press(0, 2, 57);
    ++EngineProbe::heldCount(*engine)[0][57]; // the same key pressed twice

    engine->noteOff(57, 1);
    EXPECT_TRUE(voice.held);
    EXPECT_FALSE(voice.releasing);

    engine->noteOff(57, 1);
    EXPECT_FALSE(voice.held);
    EXPECT_TRUE(voice.releasing);
    EXPECT_EQ(EngineProbe::heldCount(*engine)[0][57], 0);

    // A count already at 0 does not stop the release of a voice still held.
    StringVoice& other = *engine->startVoice(0, 4, 0, TechniqueCode::NormalPick, 62.0, 0.8f);
    engine->noteOff(62, 1);
    EXPECT_TRUE(other.releasing);
}

TEST_F(StringEngineRelease, NoteOffTouchesOnlyHeldMidiVoicesOfItsChannelAndNote)
{
    StringVoice& target = press(2, 0, 45);
    StringVoice& otherChannel = press(3, 1, 45);
    StringVoice& strum = *engine->startVoice(2, 2, strumKey, TechniqueCode::NormalPick, 45.0 + 5.0, 0.8f);
    // String 2 is open at 50 and cannot play 45, so the voice starts at 50 and its note is
    // overwritten. Only the source key then sets it apart from the target.
    strum.note = 45; // a strum voice of the same note and channel
    StringVoice& gesture = *engine->startVoice(2, 3, gestureKey, TechniqueCode::NormalPick, 55.0, 0.8f);
    gesture.note = 45;

    engine->noteOff(45, 3);
    EXPECT_TRUE(target.releasing);
    EXPECT_TRUE(otherChannel.held);
    EXPECT_TRUE(strum.held);
    EXPECT_TRUE(gesture.held);
}

TEST_F(StringEngineRelease, UnderTheSustainPedalNoteOffOnlyLetsGo)
{
    StringVoice& voice = press(0, 2, 57);
    // The pedal is tracked per channel. While it is down, a note-off clears the held flag but
    // leaves the decay alone, so there is no mute noise either.
    EngineProbe::sustainDown(*engine)[0] = 1;
    engine->noteOff(57, 1);
    EXPECT_FALSE(voice.held);
    EXPECT_FALSE(voice.releasing);
    EXPECT_EQ(countBursts(ContactNoiseType::MuteContact), 0);
}

TEST_F(StringEngineRelease, NotesAndChannelsOutsideTheirRangesAreIgnored)
{
    StringVoice& voice = press(0, 2, 57);
    const struct
    {
        const char* name;
        int32_t note;
        int32_t channel;
        // clang-format off
    } rows[] = {
        { "note -1", -1, 1 }, { "note 128", 128, 1 }, { "huge note", std::numeric_limits<int32_t>::max(), 1 },
        { "channel 0", 57, 0 }, { "channel 17", 57, 17 }, { "negative channel", 57, -4 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->noteOff(row.note, row.channel);
        // The rows with a bad note use channel 1, where a bend would rightly apply, so only bad
        // channels are tried. They must be ignored and not moved to the nearest valid one, or
        // channel 0 would bend this voice.
        if (row.channel != 1)
            engine->setPitchBend(row.channel, 2.0f);
        EXPECT_TRUE(voice.held);
        EXPECT_FALSE(voice.releasing);
        EXPECT_EQ(EngineProbe::pitchBend(*engine)[0], 0.0f);
    }
}

// Every partial dies 60 dB in T / (1.42 g^2 + 0.32) seconds and its twin in T / (0.4 g^2 + 0.12),
// g between 0 and 1: the main oscillator always dies first.
TEST_F(StringEngineRelease, ReleaseRampsEveryPartialToADecayWithinItsBounds)
{
    useSettings([](EngineSettings& s) { s.release = 0.5f; });
    StringVoice& voice = press(0, 1, 52);
    // The damping contact is the square root of the energy, so 0.25 gives 0.5. The same factor
    // scales the mute noise checked below.
    voice.energy = 0.25; // half contact: m = 0.5
    EngineProbe::releaseVoice(*engine, voice);

    // 60 dB is a factor of 1000, so a per-sample gain of exp(-ln1000 * r / 24000) dies away in 0.5
    // / r seconds, and the logarithms below recover r. At g = 1 the main oscillator takes 0.5 /
    // 1.74 = 0.29 s and its twin 0.5 / 0.52 = 0.96 s.
    const double samples = 0.5 * rate;
    ASSERT_GT(voice.ordinary.modeCount, 10);
    EXPECT_EQ(voice.gainRamp, 96);
    for (int32_t i = 0; i < voice.ordinary.modeCount; ++i)
    {
        SCOPED_TRACE(i);
        const double mainRate = -std::log(voice.ordinary.modes.gainTarget[i]) * samples / ln1000;
        const double twinRate = -std::log(voice.ordinary.modes.twinGainTarget[i]) * samples / ln1000;
        EXPECT_GE(mainRate, 0.32 - 1e-9);
        EXPECT_LE(mainRate, 1.74 + 1e-9);
        // Solving both formulas for g squared must give the same number, which shows that one
        // damping value drives the pair.
        EXPECT_NEAR((mainRate - 0.32) / 1.42, (twinRate - 0.12) / 0.4, 1e-9) << "same damping point for both";
        EXPECT_GT(voice.ordinary.modes.twinGainTarget[i], voice.ordinary.modes.gainTarget[i]);
    }

    ASSERT_EQ(countBursts(ContactNoiseType::MuteContact), 1);
    for (const auto& burst : EngineProbe::bursts(*engine))
        if (burst.type == ContactNoiseType::MuteContact && burst.remaining > 0)
        {
            EXPECT_EQ(burst.length, 720);
            EXPECT_NEAR(burst.amplitude, EngineProbe::settings(*engine).muteNoise * 0.095 * 0.5, 1e-12);
            EXPECT_TRUE(burst.shaped);
            EXPECT_FALSE(burst.fretboardSource);
        }

    // A second release changes nothing.
    const double firstTarget = voice.ordinary.modes.gainTarget[0];
    // An arbitrary value that a repeated release would overwrite with 96.
    voice.gainRamp = 3;
    EngineProbe::releaseVoice(*engine, voice);
    EXPECT_EQ(voice.gainRamp, 3);
    EXPECT_EQ(voice.ordinary.modes.gainTarget[0], firstTarget);
    EXPECT_EQ(countBursts(ContactNoiseType::MuteContact), 1);
}

// A release sets the decays of the partials that had died away only when they wake: a legato
// move out of the release wakes them, and the partials it drops ring out with the release's decays.
TEST_F(StringEngineRelease, PartialsThatDiedAwayTakeTheReleaseDecaysWhenTheyWake)
{
    useSettings([](EngineSettings& s) { s.release = 0.5f; });
    StringVoice& voice = press(0, 1, 47);
    std::vector<float> out(static_cast<size_t>(rate));
    engine->render(out.data(), nullptr, static_cast<int32_t>(out.size()));
    const int32_t before = voice.ordinary.modeCount;
    // The test needs more than 8 sleeping partials, otherwise there would be too few to wake for
    // the checks below to mean anything.
    ASSERT_LT(voice.ordinary.liveModeCount + 8, before) << "a second of ringing lets the top partials die away";

    engine->noteOff(47, 1);
    ASSERT_TRUE(voice.releasing);
    // legatoMove takes a slot number, so the slot is found by comparing addresses. The loop ends
    // because the voice is one of the engine's own.
    int32_t slot = 0;
    while (&engine->voice(slot) != &voice)
        ++slot;
    engine->legatoMove(slot, 0, 59, TechniqueCode::NormalPick, 0.8f);
    ASSERT_EQ(voice.ordinary.liveModeCount, before);

    const double samples = 0.5 * rate;
    const ModalBank& m = voice.ordinary.modes;
    int32_t dropped = 0;
    for (int32_t i = 0; i < before; ++i)
    {
        // A partial that the new note leaves out has both coupling targets at 0. The others take
        // their decays from the new note, so the release bounds do not apply to them.
        if (m.bridgeCouplingTarget[i] != 0.0 || m.neckCouplingTarget[i] != 0.0)
            continue; // still in the new note's band
        SCOPED_TRACE(i);
        ++dropped;
        const double mainRate = -std::log(m.gainTarget[i]) * samples / ln1000;
        const double twinRate = -std::log(m.twinGainTarget[i]) * samples / ln1000;
        EXPECT_GE(mainRate, 0.32 - 1e-9);
        EXPECT_LE(mainRate, 1.74 + 1e-9);
        EXPECT_NEAR((mainRate - 0.32) / 1.42, (twinRate - 0.12) / 0.4, 1e-9);
        // The gain is already at its target, so no ramp is left to run for a dropped partial.
        EXPECT_EQ(m.gain[i], m.gainTarget[i]);
    }
    EXPECT_GT(dropped, 8);
}

TEST_F(StringEngineRelease, SlideOutGlidesDownAndFadesWithoutMuteNoise)
{
    useSettings([](EngineSettings& s) { s.release = 0.02f; });
    StringVoice& voice = press(0, 1, 52, TechniqueCode::SlideOut);
    const double firstPartial = voice.ordinary.modes.frequency[0];
    EngineProbe::releaseVoice(*engine, voice);

    EXPECT_EQ(countBursts(ContactNoiseType::MuteContact), 0);
    // The fade lasts 0.12 s and the glide 0.1 s, so the pitch arrives five semitones down, at
    // about 0.749 of the start, 20 ms before the sound is gone.
    EXPECT_EQ(voice.releaseFadeLength, 5760);
    EXPECT_EQ(voice.releaseFadeRemaining, 5760);
    EXPECT_EQ(voice.glideRemaining, 4800);
    EXPECT_NEAR(voice.ordinary.modes.targetFrequency[0] / firstPartial, std::exp2(-5.0 / 12.0), 1e-3);
    // The release time counts as at least 0.25 s.
    const double slowest = -std::log(voice.ordinary.modes.gainTarget[0]) * 0.25 * rate / ln1000;
    // With the 0.02 s from the settings the decay would be 12.5 times faster, and the rate
    // computed here would be at least 0.32 * 12.5 = 4, well over the upper bound.
    EXPECT_GE(slowest, 0.32 - 1e-9);
    EXPECT_LE(slowest, 1.74 + 1e-9);
}

TEST_F(StringEngineRelease, SlapModelReleaseDampsTheModelAndEndsItsContacts)
{
    useSettings([](EngineSettings& s) {
        s.guitarRange = 2;
        s.stringCount = 4;
        s.release = 0.3f;
    });
    StringVoice& voice = press(0, 0, 33, TechniqueCode::ForceSlap);
    // Both checks are preconditions: without the slap model and a live contact, the assertions
    // after the release would prove nothing.
    ASSERT_TRUE(voice.slapModel);
    ASSERT_TRUE(voice.slap.contactEnabled);
    EngineProbe::releaseVoice(*engine, voice);
    // The per-sample decay, raised to the number of samples in 0.3 s, must reach 0.001, which is
    // 60 dB down. The model's own sample rate is used for the count.
    EXPECT_NEAR(std::pow(voice.slap.releaseDecay, 0.3 * voice.slap.configuration.sampleRateHz), 0.001, 1e-9);
    EXPECT_FALSE(voice.slap.contactEnabled);
}

TEST_F(StringEngineRelease, PitchBendMovesKeyboardVoicesFromTheirUnbentPartials)
{
    StringVoice& bent = press(0, 2, 57);
    StringVoice& strum = *engine->startVoice(0, 4, strumKey, TechniqueCode::NormalPick, 62.0, 0.8f);
    StringVoice& gesture = *engine->startVoice(0, 3, gestureKey, TechniqueCode::NormalPick, 55.0, 0.8f);
    StringVoice& otherChannel = press(1, 1, 47);
    // A copy, not a reference, so it keeps the unbent coefficients while the engine changes the
    // voice.
    const StringVoice unbent = bent;
    const double gestureCos = gesture.ordinary.modes.rotCos[0];
    const double otherCos = otherChannel.ordinary.modes.rotCos[0];
    // The unit cosine and sine describe how far the partial turns per sample, so their angle
    // should equal 2 * pi * frequency / rate.
    const auto angle = [](const StringVoice& voice) {
        return std::atan2(voice.ordinary.modes.unitSin[0], voice.ordinary.modes.unitCos[0]);
    };

    // The repeated +2 must give the same pitch as the first one, which shows that a bend starts
    // from the stored frequency and does not add to the last bend.
    const struct
    {
        const char* name;
        float semitones;
        double applied;
    } rows[] = {
        { "+2", 2.0f, 2.0 },
        { "+2 again", 2.0f, 2.0 },
        { "+30 clamps", 30.0f, 24.0 },
        { "-7", -7.0f, -7.0 },
        { "NaN is 0", std::numeric_limits<float>::quiet_NaN(), 0.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->setPitchBend(1, row.semitones);
        EXPECT_EQ(EngineProbe::pitchBend(*engine)[0], static_cast<float>(row.applied));
        const double expected =
            std::min(unbent.ordinary.modes.frequency[0] * std::exp2(row.applied / 12.0), 0.465 * rate);
        EXPECT_NEAR(angle(bent), 2.0 * pi * expected / rate, 1e-12);
        EXPECT_GT(std::abs(angle(strum)), 0.0);
        EXPECT_EQ(bent.ordinary.modes.frequency[0], unbent.ordinary.modes.frequency[0])
            << "frequency itself never changes";
        EXPECT_EQ(gesture.ordinary.modes.rotCos[0], gestureCos) << "fretboard voices are never bent";
        EXPECT_EQ(otherChannel.ordinary.modes.rotCos[0], otherCos);
    }
    // Back at 0 the coefficients are exactly the unbent ones.
    for (int32_t i = 0; i < unbent.ordinary.modeCount; ++i)
    {
        // Relies on the last row, whose NaN counts as 0, having returned the wheel to the centre.
        // Exact equality is possible because the coefficients are computed afresh from the stored
        // frequency, so no rounding builds up.
        ASSERT_EQ(bent.ordinary.modes.rotCos[i], unbent.ordinary.modes.rotCos[i]) << i;
        ASSERT_EQ(bent.ordinary.modes.twinRotSin[i], unbent.ordinary.modes.twinRotSin[i]) << i;
        ASSERT_EQ(bent.ordinary.modes.bandFade[i], unbent.ordinary.modes.bandFade[i]) << i;
    }
}

TEST_F(StringEngineRelease, PitchBendRetunesSlapModelModes)
{
    useSettings([](EngineSettings& s) {
        s.guitarRange = 2;
        s.stringCount = 4;
    });
    StringVoice& voice = press(0, 0, 33, TechniqueCode::ForceSlap);
    ASSERT_TRUE(voice.slapModel);
    // The base frequency stays unbent and serves as the reference: 12 semitones is one octave, so
    // the running frequency and the rotation per sample must both double.
    const double base = voice.slap.modes.baseAngularFrequency[0];
    engine->setPitchBend(1, 12.0f);
    EXPECT_EQ(voice.slap.configuration.pitchBendSemitones, 12.0);
    EXPECT_NEAR(voice.slap.modes.angularFrequency[0], 2.0 * base, 1e-9 * base);
    EXPECT_NEAR(voice.slap.modes.stepCos[0], std::cos(2.0 * base / rate), 1e-12);
}

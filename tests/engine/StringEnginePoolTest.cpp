/*
 * Checks how the engine manages its voice slots: which string a note takes, how slots 0 to 127
 * hold notes, and how stolen voices fade out in slots 128 to 255. The tests put voices straight
 * into slots, reach internal state through EngineProbe, run an engine operation and compare the
 * state it leaves. When the overflow slots are full, the evicted voice's last output passes into
 * decaying tails that rendering mixes in. Reset, the display record, sound-off and the output
 * limiter are covered too. Where table rows place their own voices or tails, resetVoices runs
 * first.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"
#include "engine/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The gesture bit alone is enough to mark a voice as coming from the fretboard. A strum key is
// another kind of source: its voices still belong to their MIDI channel, which matters for tails
// and for sound-off.
constexpr uint64_t fretboardKey = SourceKey::gestureBit;
constexpr uint64_t strumKey = SourceKey::forStrum(5);

// GoogleTest builds a new fixture object for each test, so no engine state passes from one test to
// the next.
class StringEnginePool : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(48000.0); } // standard six-string guitar: 40 45 50 55 59 64
    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

// A hint of -1 leaves the choice to cost, while a hint of 0 or more allows that string alone. The
// fret is the note minus the open note and must lie in 0..24. Note 50 is open on string 2, fret 5
// on string 1 and fret 10 on string 0, so a held voice on string 2 pushes it to string 1, and a
// hand at fret 10 pulls it to string 0.
TEST_F(StringEnginePool, ChoosesTheCheapestStringThatReachesTheNote)
{
    struct Row
    {
        std::string name;
        int32_t note;
        int32_t hint;
        double lastFret;
        std::vector<TestVoice> voices;
        int32_t expected;
    };
    // clang-format off
    const std::vector<Row> rows = {
        { "open string is cheapest", 50, -1, 0.0, {}, 2 },
        { "held voice on the open string", 50, -1, 0.0, { TestVoice {}.onString(2) }, 1 },
        { "ringing voice costs 2.5", 50, -1, 0.0, { TestVoice {}.onString(2).released() }, 1 },
        { "releasing voice costs nothing", 50, -1, 0.0, { TestVoice {}.onString(2).inRelease() }, 2 },
        { "hand near fret 10", 50, -1, 10.0, {}, 0 },
        { "lowest note only on string 0", 40, -1, 0.0, {}, 0 },
        { "below every string", 39, -1, 0.0, {}, -1 },
        { "24th fret of the top string", 88, -1, 0.0, {}, 5 },
        { "past the top string's 24th fret", 89, -1, 0.0, {}, -1 },
        { "hint in range", 52, 0, 0.0, {}, 0 },
        { "hint at its 24th fret", 64, 0, 0.0, {}, 0 },
        { "hint more than 24 below", 65, 0, 0.0, {}, -1 },
        { "hint whose open note is above", 50, 3, 0.0, {}, -1 },
        { "hint past the string count", 70, 6, 0.0, {}, -1 },
        { "hint ignores held voices", 50, 2, 0.0, { TestVoice {}.onString(2) }, 2 },
        { "negative note", -1, -1, 0.0, {}, -1 },
        { "note above 127", 128, -1, 0.0, {}, -1 },
        { "huge note with a hint", 1 << 30, 0, 0.0, {}, -1 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->resetVoices();
        // Set after the reset, which puts the last fret back to 0. In the other order the row with
        // the hand near fret 10 would be tested at fret 0.
        EngineProbe::lastFret(*engine) = row.lastFret;
        for (size_t i = 0; i < row.voices.size(); ++i)
            placeVoice(*engine, static_cast<int32_t>(i), row.voices[i]);
        EXPECT_EQ(engine->chooseString(row.note, row.hint), row.expected);
    }
}

// The list stays sorted whatever order the voices arrive in, and entries below 128 are counted
// separately. Slots 5, 2, 130, 0 and 127 are listed as 0, 2, 5, 127, 130, which makes five active
// voices, four of them in note slots.
TEST_F(StringEnginePool, ActiveListStaysInSlotOrder)
{
    for (int32_t slot : { 5, 2, 130, 0, 127 })
        placeVoice(*engine, slot, {});
    EngineProbe::insertActiveVoice(*engine, 5);   // already active: no duplicate
    EngineProbe::insertActiveVoice(*engine, -1);  // not a slot
    EngineProbe::insertActiveVoice(*engine, 256); // not a slot
    ASSERT_EQ(EngineProbe::activeCount(*engine), 5);
    EXPECT_EQ(engine->activeVoicesBelow128(), 4);
    const int32_t expected[] = { 0, 2, 5, 127, 130 };
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(EngineProbe::activeSlots(*engine)[i], expected[i]);

    // Removal closes the gap in the list, lowers the count below 128 from 4 to 3 and clears the
    // voice's own active flag, so the list and the flags agree.
    EngineProbe::removeActiveVoice(*engine, 2);
    EngineProbe::removeActiveVoice(*engine, 2);   // no longer listed: nothing
    EngineProbe::removeActiveVoice(*engine, 400); // not a slot: nothing
    ASSERT_EQ(EngineProbe::activeCount(*engine), 4);
    EXPECT_EQ(engine->activeVoicesBelow128(), 3);
    EXPECT_FALSE(EngineProbe::voices(*engine)[2].active);
    const int32_t remaining[] = { 0, 5, 127, 130 };
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(EngineProbe::activeSlots(*engine)[i], remaining[i]);
}

TEST_F(StringEnginePool, StolenSoundingVoiceFadesOutInTheFirstOverflowSlot)
{
    EngineSettings incoming;
    incoming.voices = 1;
    engine->applySettings(incoming);
    StringVoice& victim = placeVoice(*engine, 0, TestVoice {}.onString(3));
    victim.note = 55;
    victim.gain = 0.8;
    // Contact and glide start out non-zero so that the checks after the steal can tell that it
    // ended them.
    victim.ordinary.contactSamples = 100;
    victim.ordinary.contactEngaged = true;
    victim.glideRemaining = 30;

    ASSERT_EQ(EngineProbe::chooseStealVictim(*engine), 0);
    EngineProbe::stealVoice(*engine, 0);

    EXPECT_FALSE(slotActive(*engine, 0));
    EXPECT_EQ(engine->activeVoicesBelow128(), 0) << "slot 0 is free for the new note";
    ASSERT_TRUE(slotActive(*engine, 128));
    // A slot refers to a voice record, and a steal changes which record it refers to. The
    // reference taken while the voice was in slot 0 therefore still names the same voice in slot
    // 128, and slot 0 now has a different record.
    const StringVoice& fading = EngineProbe::voices(*engine)[128];
    EXPECT_EQ(&fading, &victim) << "the voice moves with its record; nothing is copied";
    EXPECT_NE(&EngineProbe::voices(*engine)[0], &victim);
    EXPECT_EQ(fading.note, 55);
    EXPECT_EQ(fading.string, 3);
    EXPECT_FALSE(fading.held);
    EXPECT_TRUE(fading.releasing);
    EXPECT_EQ(fading.ordinary.contactSamples, 0);
    EXPECT_FALSE(fading.ordinary.contactEngaged);
    EXPECT_EQ(fading.glideRemaining, 0);
    // No fade was running when the voice was stolen, so its gain carries over unchanged and the
    // new fade starts from 0.8.
    EXPECT_EQ(fading.gain, 0.8);
    EXPECT_EQ(fading.fadeLength, 240); // 5 ms at 48 kHz
    EXPECT_EQ(fading.fadeRemaining, 240);
}

// A voice whose onset gain and outputs are all zero has not been heard, so it can vanish without a
// click and needs no overflow slot. One non-zero value among the three is enough to make the steal
// move it.
TEST_F(StringEnginePool, StealDecidesByWhetherTheVictimHasSounded)
{
    struct Row
    {
        std::string name;
        double onsetGain;
        double bridgeOut;
        double neckOut;
        bool moved;
    };
    // NaN compares unequal to 0, so a voice with a NaN output is treated as sounding and moved,
    // not dropped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        { "not yet rendered: dropped", 0.0, 0.0, 0.0, false },
        { "onset under way", 1e-6, 0.0, 0.0, true },
        { "bridge output", 0.0, -0.2, 0.0, true },
        { "neck output", 0.0, 0.0, 0.1, true },
        { "NaN output still counts as sounding", 0.0, nan, 0.0, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->resetVoices();
        StringVoice& voice = placeVoice(*engine, 4, TestVoice {}.unrendered());
        voice.onsetGain = row.onsetGain;
        voice.bridgeOut = row.bridgeOut;
        voice.neckOut = row.neckOut;
        EngineProbe::stealVoice(*engine, 4);
        EXPECT_FALSE(slotActive(*engine, 4));
        EXPECT_EQ(slotActive(*engine, 128), row.moved);
        EXPECT_EQ(EngineProbe::activeCount(*engine), row.moved ? 1 : 0);
    }

    // The last row moved its voice, so one voice is still active in slot 128, and both calls must
    // leave it there.
    EngineProbe::stealVoice(*engine, -1); // not a slot: nothing
    EngineProbe::stealVoice(*engine, 999);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1);
}

// The new fade has to begin at the level the old one had reached, or the sound would jump. A
// length of 101 has 100 steps, so 50 remaining is 50 / 100 = 0.5, and smoothstep gives 3 * 0.25 -
// 2 * 0.125 = 0.5. The gain of 1.0 becomes 0.5 and a full 240-sample fade follows.
TEST_F(StringEnginePool, VoiceStolenDuringItsEndFadeKeepsItsProgress)
{
    StringVoice& voice = placeVoice(*engine, 0, {});
    voice.gain = 1.0;
    voice.fadeLength = 101;
    voice.fadeRemaining = 50; // halfway: smoothstep(0.5) = 0.5
    EngineProbe::stealVoice(*engine, 0);
    EXPECT_DOUBLE_EQ(EngineProbe::voices(*engine)[128].gain, 0.5);
    EXPECT_EQ(EngineProbe::voices(*engine)[128].fadeRemaining, 240);
}

TEST_F(StringEnginePool, FullOverflowEvictsTheMostNearlyFinishedFaderIntoTails)
{
    // Fills all 128 overflow slots with remaining times from 228 to 355, far above the 3 given to
    // slots 200 and 210 below.
    for (int32_t slot = 128; slot < 256; ++slot)
    {
        StringVoice& fader = placeVoice(*engine, slot, TestVoice {}.inRelease().onChannel(1));
        fader.fadeLength = 240;
        fader.fadeRemaining = 100 + slot;
    }
    for (int32_t slot : { 200, 210 }) // equal: the lower slot goes
    {
        StringVoice& fader = EngineProbe::voices(*engine)[static_cast<size_t>(slot)];
        fader.fadeRemaining = 3;
        // The other faders are on channel 1 and the victim is on channel 5, so a value in tail
        // entry 2 can only come from slot 200 or 210.
        fader.channel = 2;
        fader.bridgeOut = 0.25;
        fader.neckOut = -0.5;
    }
    StringVoice& victim = placeVoice(*engine, 0, TestVoice {}.onChannel(5));
    victim.note = 61;

    EngineProbe::stealVoice(*engine, 0);

    // There were 129 active voices before the steal. One fader was evicted and the victim took its
    // slot, which leaves 128.
    EXPECT_EQ(EngineProbe::activeCount(*engine), 128);
    EXPECT_EQ(EngineProbe::voices(*engine)[200].note, 61) << "the victim fades in the evicted slot";
    EXPECT_EQ(EngineProbe::voices(*engine)[200].fadeRemaining, 240);
    EXPECT_EQ(EngineProbe::voices(*engine)[210].fadeRemaining, 3);
    // Both candidates carry the same outputs, so evicting the two of them would have added up to
    // 0.5 here.
    EXPECT_EQ(EngineProbe::bridgeTails(*engine)[2], 0.25);
    EXPECT_EQ(EngineProbe::neckTails(*engine)[2], -0.5);
    EXPECT_TRUE(EngineProbe::tailsActive(*engine));

    // The tail is heard at the next sample and then decays with the 2.5 ms time constant.
    float out[4];
    // Slot 210 is also on channel 2 and has 3 samples left, so its fade runs out within these 4
    // samples. The exact decay checked below shows that a fade ending normally adds nothing to the
    // tail.
    engine->render(out, nullptr, 4);
    EXPECT_DOUBLE_EQ(EngineProbe::bridgeTails(*engine)[2], 0.25 * std::pow(EngineProbe::tailDecay(*engine), 4));
}

// Tails are kept per channel, with entry 16 shared by fretboard voices whatever their channel.
// Ordinary voices leave their outputs in the bridge and neck tails, and slap-model voices leave
// theirs in the circuit tails.
TEST_F(StringEnginePool, EvictedOutputGoesToTheTailOfItsKind)
{
    struct Row
    {
        std::string name;
        bool slapModel;
        uint64_t sourceKey;
        int32_t channel;
        int32_t expectedIndex; // -1: dropped
    };
    const Row rows[] = {
        { "MIDI voice on its channel", false, 0, 9, 9 },
        { "strum voice on its channel", false, strumKey, 15, 15 },
        { "fretboard voice in the shared entry", false, fretboardKey, 0, 16 },
        { "slap-model voice bypasses the tone filters", true, 0, 3, 3 },
        { "channel outside 0..15 is never an index", false, 0, 40, -1 },
        { "negative channel is never an index", false, 0, -2, -1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->resetVoices();
        // The comma operator inside the cast runs placeVoice first, discards its result and yields
        // the slot number as the index. One expression thus places the fader and sets its
        // remaining time.
        for (int32_t slot = 128; slot < 256; ++slot)
            EngineProbe::voices(*engine)[static_cast<size_t>(placeVoice(*engine, slot, TestVoice {}.inRelease()), slot)]
                .fadeRemaining = 500;
        StringVoice& evicted = EngineProbe::voices(*engine)[128];
        // With 500 samples left in the other slots, slot 128 is the one to be evicted.
        evicted.fadeRemaining = 1;
        evicted.slapModel = row.slapModel;
        evicted.sourceKey = row.sourceKey;
        evicted.channel = row.channel;
        evicted.bridgeOut = 0.5;
        evicted.neckOut = row.slapModel ? 0.0 : 0.25;
        placeVoice(*engine, 0, {});
        EngineProbe::stealVoice(*engine, 0);

        // Summing all three tail arrays shows that nothing landed in a wrong entry as well as the
        // right one. An ordinary voice must total 0.5 + 0.25 = 0.75, a slap-model voice 0.5 and a
        // dropped one exactly 0.
        double total = 0.0;
        for (int32_t k = 0; k < tailChannelCount; ++k)
            total += EngineProbe::bridgeTails(*engine)[k] + EngineProbe::neckTails(*engine)[k]
                     + EngineProbe::circuitTails(*engine)[k];
        if (row.expectedIndex < 0)
        {
            EXPECT_EQ(total, 0.0);
            continue;
        }
        const double* direct = row.slapModel ? EngineProbe::circuitTails(*engine) : EngineProbe::bridgeTails(*engine);
        EXPECT_EQ(direct[row.expectedIndex], 0.5);
        EXPECT_EQ(EngineProbe::neckTails(*engine)[row.expectedIndex], row.slapModel ? 0.0 : 0.25);
        EXPECT_EQ(total, row.slapModel ? 0.5 : 0.75);
    }
}

// Each piece of state is first moved away from its starting value, because a field still at its
// default would pass whether or not the reset touched it.
TEST_F(StringEnginePool, ResetReturnsEverythingToItsStartingState)
{
    EngineSettings incoming;
    incoming.seed = 99;
    incoming.outputDb = -20.0f;
    incoming.pickupBlend = 0.3f;
    engine->applySettings(incoming);
    // Read after the settings are applied, since a reset must bring back the generator state that
    // belongs to seed 99. Repeated runs then start from the same random sequence.
    const uint32_t seededA = EngineProbe::randomA(*engine);
    const uint32_t seededB = EngineProbe::randomB(*engine);

    StringVoice& voice = placeVoice(*engine, 7, {});
    voice.ordinary.modeCount = 12;
    voice.ordinary.modes.x[3] = 0.4;
    placeVoice(*engine, 140, TestVoice {}.inRelease());
    EngineProbe::bursts(*engine)[0].remaining = 10;
    EngineProbe::sustainDown(*engine)[3] = 1;
    EngineProbe::pitchBend(*engine)[3] = 2.0f;
    EngineProbe::stringGestureKey(*engine)[1] = fretboardKey;
    EngineProbe::heldCount(*engine)[2][64] = 1;
    EngineProbe::noteVoiceSerial(*engine)[2][64] = 5;
    EngineProbe::noteOnStamp(*engine)[2][64] = 6;
    EngineProbe::noteVelocity(*engine)[2][64] = 0.7f;
    EngineProbe::randomA(*engine) = EngineProbe::randomB(*engine) = 12345;
    EngineProbe::noteCounter(*engine) = EngineProbe::voiceCounter(*engine) = EngineProbe::sampleClock(*engine) = 77;
    EngineProbe::lastFret(*engine) = 7.0;
    // Entry 16 is the shared fretboard tail, which a clear that covered just the 16 MIDI channels
    // would miss.
    EngineProbe::neckTails(*engine)[16] = 0.1;
    EngineProbe::tailsActive(*engine) = true;
    EngineProbe::neckToneFilter(*engine).s2 = 0.3;
    // The reset has to bring the running coefficients to their targets at once, not leave them to
    // approach from 42.
    EngineProbe::neckToneFilter(*engine).current.b0 = 42.0;
    EngineProbe::outputGain(*engine) = 1.0;
    EngineProbe::smoothedBlend(*engine) = 1.0;

    engine->resetVoices();

    EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
    EXPECT_EQ(engine->activeVoicesBelow128(), 0);
    EXPECT_FALSE(EngineProbe::voices(*engine)[7].active);
    EXPECT_EQ(EngineProbe::voices(*engine)[7].ordinary.modeCount, 0);
    EXPECT_EQ(EngineProbe::voices(*engine)[7].ordinary.modes.x[3], 0.0);
    EXPECT_EQ(EngineProbe::voices(*engine)[7].string, -1);
    EXPECT_FALSE(EngineProbe::voices(*engine)[140].active);
    EXPECT_EQ(EngineProbe::bursts(*engine)[0].remaining, 0);
    EXPECT_EQ(EngineProbe::sustainDown(*engine)[3], 0);
    EXPECT_EQ(EngineProbe::pitchBend(*engine)[3], 0.0f);
    EXPECT_EQ(EngineProbe::stringGestureKey(*engine)[1], 0u);
    EXPECT_EQ(EngineProbe::heldCount(*engine)[2][64], 0);
    EXPECT_EQ(EngineProbe::noteVoiceSerial(*engine)[2][64], 0u);
    EXPECT_EQ(EngineProbe::noteOnStamp(*engine)[2][64], 0u);
    EXPECT_EQ(EngineProbe::noteVelocity(*engine)[2][64], 0.0f);
    EXPECT_EQ(EngineProbe::randomA(*engine), seededA);
    EXPECT_EQ(EngineProbe::randomB(*engine), seededB);
    EXPECT_EQ(EngineProbe::noteCounter(*engine), 0u);
    EXPECT_EQ(EngineProbe::voiceCounter(*engine), 0u);
    EXPECT_EQ(EngineProbe::sampleClock(*engine), 0u);
    EXPECT_EQ(EngineProbe::lastFret(*engine), 0.0);
    EXPECT_EQ(EngineProbe::neckTails(*engine)[16], 0.0);
    EXPECT_FALSE(EngineProbe::tailsActive(*engine));
    EXPECT_EQ(EngineProbe::neckToneFilter(*engine).s2, 0.0);
    EXPECT_EQ(EngineProbe::neckToneFilter(*engine).current.b0, EngineProbe::neckToneFilter(*engine).target.b0);
    // Smoothed values restart at what the settings ask for, not at zero: -20 dB gives 10^(-20 /
    // 20) = 0.1. This way the first note after a reset has no gain or blend sweep.
    EXPECT_DOUBLE_EQ(EngineProbe::outputGain(*engine), std::pow(10.0, -20.0 / 20.0));
    EXPECT_EQ(EngineProbe::smoothedBlend(*engine), 0.3f);
}

// A false return means the record was not written, so a caller must check the result before it
// uses the values.
TEST_F(StringEnginePool, DescribesOnlyActiveVoicesOfTheNoteSlots)
{
    VoiceDisplayValues values;
    EXPECT_FALSE(engine->describeVoice(0, values));
    EXPECT_EQ(values.note, -1) << "an idle slot leaves the record untouched";

    StringVoice& voice = placeVoice(*engine, 0, TestVoice {}.onString(1));
    voice.note = 52;
    voice.fret = 7;
    voice.fretPosition = 6.5;
    // The displayed level must be usable for drawing whatever the follower holds: 0.1 shows as
    // 0.3, 1.0 as full level, and a negative or NaN follower as 0.
    struct
    {
        double follower;
        float level;
    } levels[] = { { 0.1, 0.3f }, { 1.0, 1.0f }, { -0.2, 0.0f }, { std::numeric_limits<double>::quiet_NaN(), 0.0f } };
    for (const auto& row : levels)
    {
        SCOPED_TRACE(row.follower);
        voice.outputFollower = row.follower;
        ASSERT_TRUE(engine->describeVoice(0, values));
        EXPECT_NEAR(values.level, row.level, 1e-6);
    }
    EXPECT_EQ(values.note, 52);
    EXPECT_EQ(values.string, 1);
    EXPECT_EQ(values.fret, 7);
    EXPECT_EQ(values.fretPosition, 6.5f);
    EXPECT_TRUE(values.held);

    placeVoice(*engine, 128, {});
    EXPECT_FALSE(engine->describeVoice(128, values)) << "overflow slots are not shown";
    EXPECT_FALSE(engine->describeVoice(-1, values));
}

// The public channel number counts from 1 and the stored one from 0, so allSoundOff(2) acts on
// entries with index 1. It ends voices in note and overflow slots alike, strum voices included,
// and clears the channel's held keys and sustain pedal.
TEST_F(StringEnginePool, ChannelSoundOffSparesOtherChannelsAndFretboardSounds)
{
    placeVoice(*engine, 0, TestVoice {}.onChannel(1));                       // MIDI channel 2
    placeVoice(*engine, 1, TestVoice {}.onChannel(0));                       // MIDI channel 1
    placeVoice(*engine, 2, TestVoice {}.onChannel(1).withKey(fretboardKey)); // fretboard voice
    placeVoice(*engine, 129, TestVoice {}.onChannel(1).withKey(strumKey).inRelease());
    // The two bursts differ only in their source flag, so the flag alone decides that the second
    // survives.
    EngineProbe::bursts(*engine)[0].remaining = EngineProbe::bursts(*engine)[1].remaining = 50;
    EngineProbe::bursts(*engine)[0].channel = EngineProbe::bursts(*engine)[1].channel = 1;
    EngineProbe::bursts(*engine)[1].fretboardSource = true;
    EngineProbe::heldCount(*engine)[1][60] = 1;
    EngineProbe::sustainDown(*engine)[1] = 1;

    engine->allSoundOff(2);

    EXPECT_FALSE(slotActive(*engine, 0));
    EXPECT_FALSE(slotActive(*engine, 129));
    EXPECT_TRUE(slotActive(*engine, 1));
    EXPECT_TRUE(slotActive(*engine, 2));
    EXPECT_EQ(EngineProbe::activeCount(*engine), 2);
    EXPECT_EQ(engine->activeVoicesBelow128(), 2);
    EXPECT_EQ(EngineProbe::activeSlots(*engine)[0], 1);
    EXPECT_EQ(EngineProbe::activeSlots(*engine)[1], 2);
    EXPECT_EQ(EngineProbe::bursts(*engine)[0].remaining, 0);
    EXPECT_EQ(EngineProbe::bursts(*engine)[1].remaining, 50);
    EXPECT_EQ(EngineProbe::heldCount(*engine)[1][60], 0);
    EXPECT_EQ(EngineProbe::sustainDown(*engine)[1], 0);

    engine->allSoundOff(1000); // the nearest channel, 16: nothing there
    EXPECT_EQ(EngineProbe::activeCount(*engine), 2);
}

TEST_F(StringEnginePool, OutputStageWritesBothChannelsAndLimitsSoftly)
{
    // At 0 dB the output gain is 1, and the reset makes it take effect at once, so the levels
    // below reach the limiter unscaled.
    EngineSettings incoming;
    incoming.outputDb = 0.0f;
    engine->applySettings(incoming);
    engine->resetVoices();

    float left[3] = { 9.0f, 9.0f, 9.0f };
    float right[3] = { 9.0f, 9.0f, 9.0f };
    engine->render(left, right, 0);
    EXPECT_EQ(left[0], 9.0f) << "a count of 0 writes nothing";
    // Either output pointer may be null. Time still advances by the 2 samples, while the call with
    // a count of 0 did not move the clock.
    engine->render(nullptr, right, 2);
    EXPECT_EQ(right[0], 0.0f);
    EXPECT_EQ(EngineProbe::sampleClock(*engine), 2u);

    // A slap-model tail reaches the output without the tone filters, so it sets the level
    // before the limiter exactly.
    const double dcCoeff = 1.0 - std::exp(-2.0 * pi * 8.0 / 48000.0);
    // Up to 0.88 the level passes unchanged. Above it the expected values follow 0.88 + 0.12 *
    // tanh((x - 0.88) / 0.12), so 1.0 gives 0.88 + 0.12 * 0.76159 = 0.97139 and 2.0 comes just
    // short of 1. Negative levels mirror this.
    const struct
    {
        double level;
        double limited;
    } rows[] = { { 0.5, 0.5 }, { 0.88, 0.88 }, { 1.0, 0.97139 }, { 2.0, 0.999999998 }, { -1.0, -0.97139 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.level);
        // The expected levels hold for the first sample after a reset only, before the DC filter
        // has built up any state.
        engine->resetVoices();
        // On its first sample the DC filter passes 1 - dcCoeff of its input, so the tail is
        // divided by that factor. For a level of 1.0 the tail is about 1.00105.
        EngineProbe::circuitTails(*engine)[0] = row.level / (1.0 - dcCoeff);
        // A steal raises this flag when it fills a tail. Here the tail is written by hand, so the
        // flag has to be set by hand too.
        EngineProbe::tailsActive(*engine) = true;
        engine->render(left, right, 1);
        EXPECT_NEAR(left[0], row.limited, 1e-5);
        EXPECT_EQ(left[0], right[0]);
    }
}

/*
 * Drives the dispatch in two ways and checks the engine state that results. Tests about timing or
 * the return value push stamped events into the scheduler and run whole blocks, while the others
 * hand single events to handle with no rendering between them. Small builders make the note,
 * controller and gesture events, and EngineProbe exposes voices, noise bursts and per-channel
 * tables. Events number channels from 1 to 16, but the engine's tables count from 0, so channel 3
 * is read at index 2. Engine, scheduler and gesture table persist across the short-lived
 * dispatches of one test.
 */
#include "engine/EngineProbe.h"
#include "processor/EventDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace event_dispatch_test
{
namespace
{
using Kind = PerformanceEventKind;
constexpr double rate = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
using SourceKey::gestureBit;
using SourceKey::strumBit;

// The dispatch over an engine and a scheduler the test can look into, one block at a time as
// processBlock runs it.
struct DispatchFixture : ::testing::Test
{
    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
    std::unique_ptr<PerformanceScheduler> scheduler = std::make_unique<PerformanceScheduler>();
    // Owned by the fixture, so resetting the engine's voices does not empty it; a test that reuses
    // a key has to clear it.
    EventDispatch::HeldGestures heldGestures {};

    void SetUp() override { engine->prepare(rate); } // standard six-string guitar: 40 45 50 55 59 64

    // Starts from default settings, not from the engine's current ones, so an earlier change is
    // undone unless it is made again. The plain function pointer accepts only lambdas without
    // captures.
    void useSettings(void (*change)(EngineSettings&))
    {
        EngineSettings s;
        change(s);
        engine->applySettings(s);
    }

    void push(ScheduledEvent event, uint64_t time)
    {
        // An absolute sample time on the scheduler's clock, not an offset into the block.
        event.time = time;
        // A failed ASSERT leaves only this helper; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(scheduler->pushEvent(event));
    }

    // Runs one block and advances the clock past it; true unless the gesture table overflowed.
    bool block(int32_t numSamples)
    {
        std::vector<float> left(static_cast<size_t>(numSamples)), right(static_cast<size_t>(numSamples));
        EventDispatch dispatch(*engine, *scheduler, heldGestures);
        const bool ok = dispatch.run(left.data(), right.data(), numSamples);
        // Has to follow run, which still needs the block's start time. After block(256) an event
        // stamped 256 falls on the first sample of the next block.
        scheduler->advanceClock(numSamples);
        return ok;
    }

    // Bypasses the scheduler, so the event's time plays no part and it acts at the engine's
    // present clock.
    void handle(const ScheduledEvent& event)
    {
        EventDispatch dispatch(*engine, *scheduler, heldGestures);
        dispatch.handle(event);
    }

    // A string of -1 gives no hint and leaves the choice to the engine.
    static ScheduledEvent note(Kind kind, int32_t channel, int32_t noteNumber, float velocity = 0.8f,
                               int32_t string = -1)
    {
        ScheduledEvent event;
        event.kind = kind;
        event.channel = channel;
        event.note = noteNumber;
        event.value = velocity;
        event.string = string;
        event.technique = TechniqueCode::NormalPick;
        return event;
    }

    static ScheduledEvent controller(Kind kind, int32_t channel, float value = 0.0f)
    {
        ScheduledEvent event;
        event.kind = kind;
        event.channel = channel;
        event.value = value;
        return event;
    }

    // Channel 16 is the default for editor gestures; strum tests that need another channel
    // overwrite it afterwards.
    static ScheduledEvent gesture(Kind kind, uint64_t key, int32_t string, float fret, float velocity = 0.8f)
    {
        ScheduledEvent event;
        event.kind = kind;
        event.channel = 16;
        event.sourceKey = key;
        event.string = string;
        event.fret = fret;
        event.value = velocity;
        event.technique = TechniqueCode::NormalPick;
        return event;
    }

    // The sounding voices in slots 0..127 of a note.
    std::vector<StringVoice*> voicesOf(int32_t noteNumber)
    {
        std::vector<StringVoice*> found;
        // Goes in slot order, not in order of starting, so back() is the highest matching slot.
        // Releasing voices are included for as long as they are active.
        for (int32_t slot = 0; slot < noteSlotCount; ++slot)
        {
            StringVoice& voice = EngineProbe::voices(*engine)[static_cast<size_t>(slot)];
            if (voice.active && voice.note == noteNumber)
                found.push_back(&voice);
        }
        return found;
    }

    StringVoice& only(int32_t noteNumber)
    {
        const auto found = voicesOf(noteNumber);
        EXPECT_EQ(found.size(), 1u) << "note " << noteNumber;
        // The scratch voice stands in when nothing matches, so a failed count is reported without
        // dereferencing an empty list. With several matches the lowest slot is returned.
        return found.empty() ? *EngineProbe::scratchVoice(*engine) : *found.front();
    }
};
} // namespace

TEST_F(DispatchFixture, EventsReachTheEngineAtTheirSampleInTimeThenPushOrder)
{
    // Pushed first but due last in this block, so playing in push order alone would fail.
    push(note(Kind::NoteOn, 1, 64), 200);
    push(note(Kind::NoteOn, 1, 45), 5);
    push(note(Kind::NoteOn, 1, 52), 5);
    push(note(Kind::NoteOn, 1, 60), 256); // next block
    ASSERT_TRUE(block(256));

    EXPECT_EQ(EngineProbe::sampleClock(*engine), 256u) << "the whole block is rendered";
    EXPECT_EQ(only(64).startClock, 200u);
    EXPECT_EQ(only(45).startClock, 5u);
    EXPECT_EQ(only(52).startClock, 5u);
    EXPECT_LT(only(45).serial, only(52).serial) << "same sample: push order, no render between";
    EXPECT_TRUE(voicesOf(60).empty());

    // An event pushed for a time already past plays at the next block's start.
    push(note(Kind::NoteOn, 1, 67), 3);
    // This block spans 256 to 319. The event for 256 lands on its first sample, and the late one
    // for 3 is moved up to that same sample.
    ASSERT_TRUE(block(64));
    EXPECT_EQ(only(60).startClock, 256u);
    EXPECT_EQ(only(67).startClock, 256u);
    EXPECT_TRUE(scheduler->isEmpty());
}

TEST_F(DispatchFixture, NoteOnCountsTheKeyAndStartsOnTheChosenString)
{
    handle(note(Kind::NoteOn, 3, 50, 0.6f));
    handle(note(Kind::NoteOn, 3, 57, 0.9f, 1));
    EXPECT_EQ(EngineProbe::heldCount(*engine)[2][50], 1);
    EXPECT_FLOAT_EQ(EngineProbe::noteVelocity(*engine)[2][50], 0.6f);
    // The stamps rise by one per accepted note across the two keys, which records which was
    // pressed later.
    EXPECT_EQ(EngineProbe::noteOnStamp(*engine)[2][50], 1u);
    EXPECT_EQ(EngineProbe::noteOnStamp(*engine)[2][57], 2u);
    EXPECT_EQ(only(50).string, 2) << "the open string is cheapest";
    EXPECT_EQ(only(50).channel, 2);
    EXPECT_EQ(only(57).string, 1) << "a hint string is kept";
    // String 1 is open at 45, and 57 - 45 = 12.
    EXPECT_EQ(only(57).fret, 12);

    // A note no string reaches, and a hint string that cannot play it, are dropped.
    handle(note(Kind::NoteOn, 3, 30));
    // 30 lies below the lowest open string, 40. String 3 is open at 55, so 41 would need fret -14,
    // and the hint is not traded for a string that could play it.
    handle(note(Kind::NoteOn, 3, 41, 0.8f, 3));
    EXPECT_TRUE(voicesOf(30).empty());
    EXPECT_TRUE(voicesOf(41).empty());
    // A dropped note must not count as held either.
    EXPECT_EQ(EngineProbe::heldCount(*engine)[2][30], 0);

    // Free voices take no string at all.
    useSettings([](EngineSettings& s) { s.allocationMode = 2; });
    // The same note 30 that was refused above now sounds, since no string limits its range.
    handle(note(Kind::NoteOn, 1, 30));
    EXPECT_EQ(only(30).string, -1);
}

TEST_F(DispatchFixture, NoteOnWithoutAPlayableVelocityIsANoteOff)
{
    // NaN fails every ordered comparison, so a test for velocity <= 0 would let it through as a
    // note; only asking whether it is above zero catches all three values.
    for (const float velocity : { 0.0f, -0.3f, notANumber })
    {
        SCOPED_TRACE(velocity);
        handle(note(Kind::NoteOn, 1, 57));
        StringVoice& voice = only(57);
        handle(note(Kind::NoteOn, 1, 57, velocity));
        EXPECT_FALSE(voice.held);
        EXPECT_TRUE(voice.releasing);
        EXPECT_EQ(EngineProbe::heldCount(*engine)[0][57], 0);
        // A releasing voice can still be active, and only(57) in the next pass expects exactly
        // one.
        engine->resetVoices();
    }
}

TEST_F(DispatchFixture, OutOfRangeNotesAndChannelsNeverIndexATable)
{
    // Both neighbours of the valid range 0 to 127, plus the extremes, where arithmetic on the
    // number before the range check could overflow.
    for (const int32_t bad : { -1, 128, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() })
    {
        SCOPED_TRACE(bad);
        handle(note(Kind::NoteOn, 1, bad));
        handle(note(Kind::NoteOff, 1, bad));
        handle(note(Kind::PickContact, 1, bad));
        EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
    }
    // Channels map to the nearest of 1 and 16.
    handle(note(Kind::NoteOn, 0, 50));
    // 0 becomes channel 1 and 99 becomes channel 16, which are indices 0 and 15.
    handle(note(Kind::NoteOn, 99, 57));
    EXPECT_EQ(only(50).channel, 0);
    EXPECT_EQ(only(57).channel, 15);
    handle(controller(Kind::Sustain, -7, 1.0f));
    EXPECT_EQ(EngineProbe::sustainDown(*engine)[0], 1);

    ScheduledEvent unknown = controller(Kind::NoteOn, 1);
    unknown.kind = static_cast<Kind>(16);
    // An unknown kind is ignored: the count stays at the two notes started above.
    handle(unknown);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 2);
}

TEST_F(DispatchFixture, SustainPedalHoldsReleasedKeyboardVoicesUntilItLifts)
{
    handle(controller(Kind::Sustain, 1, 1.0f));
    handle(note(Kind::NoteOn, 1, 57));
    // Started directly on the engine so that the source bit in the key can be chosen: one voice
    // passes for a strum, the other for an editor gesture.
    StringVoice& strum = *engine->startVoice(0, 0, strumBit | 4, TechniqueCode::NormalPick, 45.0, 0.8f);
    StringVoice& gesture = *engine->startVoice(0, 4, gestureBit | 4, TechniqueCode::NormalPick, 62.0, 0.8f);
    // Marks both as let go but not yet releasing, the state in which a lifted pedal may pick a
    // voice up.
    strum.held = gesture.held = false;
    handle(note(Kind::NoteOff, 1, 57));
    StringVoice& voice = only(57);
    EXPECT_FALSE(voice.held);
    EXPECT_FALSE(voice.releasing);

    handle(controller(Kind::Sustain, 2, 0.0f)); // another channel's pedal
    EXPECT_FALSE(voice.releasing);
    // Lifting the pedal releases voices whose key is already up; the let-go strum goes with them.
    handle(controller(Kind::Sustain, 1, 0.0f));
    EXPECT_TRUE(voice.releasing);
    EXPECT_TRUE(strum.releasing);
    EXPECT_FALSE(gesture.releasing) << "the pedal never reaches editor gestures";
}

TEST_F(DispatchFixture, AllNotesOffLetsGoOfTheChannelAndReleasesUnlessSustained)
{
    for (const bool pedal : { true, false })
    {
        SCOPED_TRACE(pedal ? "pedal down" : "pedal up");
        engine->resetVoices();
        handle(controller(Kind::Sustain, 2, pedal ? 1.0f : 0.0f));
        handle(note(Kind::NoteOn, 2, 50));
        // Two presses of the same key, so the single event below has to clear the whole count and
        // not just take one off.
        handle(note(Kind::NoteOn, 2, 50));
        handle(note(Kind::NoteOn, 1, 57));
        // The first press may still be dying away in a lower slot, so only(50) could find two
        // voices.
        StringVoice& voice = *voicesOf(50).back(); // the second press took over the string
        handle(controller(Kind::AllNotesOff, 2));

        EXPECT_FALSE(voice.held);
        EXPECT_EQ(voice.releasing, !pedal);
        EXPECT_EQ(EngineProbe::heldCount(*engine)[1][50], 0);
        // Serial 0 means the key no longer points to a voice.
        EXPECT_EQ(EngineProbe::noteVoiceSerial(*engine)[1][50], 0u);
        EXPECT_TRUE(only(57).held) << "other channels keep their notes";
        // With the pedal down this is what finally releases the voice; in the other pass it is
        // releasing already.
        handle(controller(Kind::Sustain, 2, 0.0f));
        EXPECT_TRUE(voice.releasing);
    }
}

TEST_F(DispatchFixture, ResetControllersLiftsThePedalAndUnbends)
{
    handle(note(Kind::NoteOn, 4, 57));
    StringVoice& voice = only(57);
    // The mode's rotation follows the pitch, so this coefficient shows whether a bend has reached
    // a voice that is already sounding.
    const double unbentCos = voice.ordinary.modes.rotCos[0];
    handle(controller(Kind::PitchBend, 4, 1.5f));
    handle(controller(Kind::Sustain, 4, 1.0f));
    handle(note(Kind::NoteOff, 4, 57));
    EXPECT_FLOAT_EQ(EngineProbe::pitchBend(*engine)[3], 1.5f);
    EXPECT_NE(voice.ordinary.modes.rotCos[0], unbentCos);
    EXPECT_FALSE(voice.releasing);

    // One event has two effects: the bend returns to zero, and the lifted pedal releases the voice
    // whose key came up under it.
    handle(controller(Kind::ResetControllers, 4));
    EXPECT_EQ(EngineProbe::sustainDown(*engine)[3], 0);
    EXPECT_EQ(EngineProbe::pitchBend(*engine)[3], 0.0f);
    // Compared exactly, so scaling the bent value back with a rounding error would not pass.
    EXPECT_EQ(voice.ordinary.modes.rotCos[0], unbentCos);
    EXPECT_TRUE(voice.releasing);
}

TEST_F(DispatchFixture, AllSoundOffSilencesOnlyItsChannel)
{
    handle(note(Kind::NoteOn, 1, 50));
    handle(note(Kind::NoteOn, 2, 57));
    handle(controller(Kind::AllSoundOff, 2));
    EXPECT_EQ(only(50).channel, 0);
    // The voice is no longer active at all, where a mere release would still leave it in the list.
    EXPECT_TRUE(voicesOf(57).empty());
}

TEST_F(DispatchFixture, PickContactScrapesAndStopPickContactFadesIt)
{
    ScheduledEvent contact = note(Kind::PickContact, 1, 57);
    contact.leadSamples = 960;
    contact.sourceKey = 31;
    handle(contact);
    // Same note and channel as the first scrape, so only the source key can tell them apart when
    // one is stopped.
    ScheduledEvent other = contact;
    other.sourceKey = 32;
    handle(other);

    ScheduledEvent stop = controller(Kind::StopPickContact, 1);
    stop.sourceKey = 31;
    handle(stop);
    int32_t fading = 0;
    for (const auto& burst : EngineProbe::bursts(*engine))
        if (burst.remaining > 0)
        {
            EXPECT_EQ(burst.type, ContactNoiseType::PreContact);
            // Only the scrape with key 31 gets the 24-sample fade, 0.5 ms at 48 kHz; the other
            // keeps a fade length of 0.
            EXPECT_EQ(burst.fadeLength, burst.sourceKey == 31 ? 24 : 0);
            fading += burst.fadeRemaining > 0 ? 1 : 0;
        }
    // Also proves that the loop met a live burst, since its checks are skipped when none is
    // sounding.
    EXPECT_EQ(fading, 1);
}

TEST_F(DispatchFixture, FretboardPluckSoundsTheFretAndIgnoresBadGestures)
{
    // All rows pluck string 1, open at 45. Fret 2.6 rounds to 3 and gives 48, or stays 47.6 when
    // fretless; -1 is raised to 0 and 40 is lowered to 24, giving 69. Infinity is refused, not
    // lowered to 24, so the finite check has to come before the clamp.
    const struct
    {
        const char* name;
        bool fretless;
        float fret;
        double pitch; // -1: nothing starts
        // clang-format off
    } rows[] = {
        { "fretted rounds", false, 2.6f, 48.0 }, { "fretless keeps the fraction", true, 2.6f, 45.0 + double { 2.6f } },
        { "below the nut is open", false, -1.0f, 45.0 }, { "beyond 24 is 24", false, 40.0f, 69.0 },
        { "NaN fret", false, notANumber, -1.0 },
        { "infinite fret", false, std::numeric_limits<float>::infinity(), -1.0 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings s;
        s.fretless = row.fretless;
        engine->applySettings(s);
        engine->resetVoices();
        // All rows use the same key, and a pluck whose key is still held is ignored, so an entry
        // left behind would silence the next row.
        heldGestures.fill(0);
        handle(gesture(Kind::FretboardPluck, gestureBit | 1, 1, row.fret));
        if (row.pitch < 0.0)
        {
            EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
            continue;
        }
        ASSERT_EQ(EngineProbe::activeCount(*engine), 1);
        const StringVoice& voice = EngineProbe::voices(*engine)[0];
        EXPECT_NEAR(voice.pitch, row.pitch, 1e-6);
        // The event came in on channel 16, yet the pluck sounds on the first channel.
        EXPECT_EQ(voice.channel, 0);
        EXPECT_EQ(voice.sourceKey, gestureBit | 1);
        EXPECT_EQ(EngineProbe::stringGestureKey(*engine)[1], gestureBit | 1);
        EXPECT_EQ(heldGestures[0], gestureBit | 1);
    }

    engine->resetVoices();
    handle(gesture(Kind::FretboardPluck, 0, 1, 3.0f));              // no key
    handle(gesture(Kind::FretboardPluck, gestureBit | 2, 6, 3.0f)); // no seventh string
    handle(gesture(Kind::FretboardPluck, gestureBit | 3, 1, 3.0f, 0.0f));
    EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
    handle(gesture(Kind::FretboardPluck, gestureBit | 4, 1, 3.0f));
    // The second pluck would start another voice if the held key were not recognised.
    handle(gesture(Kind::FretboardPluck, gestureBit | 4, 1, 5.0f)); // repeated while held
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1);
}

TEST_F(DispatchFixture, FretboardReleaseLetsGoOfItsVoiceAndFreesTheKey)
{
    handle(gesture(Kind::FretboardPluck, gestureBit | 7, 2, 0.0f));
    handle(gesture(Kind::FretboardPluck, gestureBit | 8, 4, 0.0f));
    handle(gesture(Kind::FretboardRelease, gestureBit | 7, 2, 0.0f));
    // Slots follow the order of the plucks: 0 belongs to key 7 and 1 to key 8.
    EXPECT_TRUE(EngineProbe::voices(*engine)[0].releasing);
    EXPECT_TRUE(EngineProbe::voices(*engine)[1].held);
    EXPECT_EQ(heldGestures[0], 0u);
    // Freeing entry 0 does not shift the later entry down.
    EXPECT_EQ(heldGestures[1], gestureBit | 8);
}

TEST_F(DispatchFixture, The33rdHeldGestureIsDroppedAndAsksForACancel)
{
    // Pick contacts fill the 32 entries without starting voices, so the voice count later speaks
    // for the plucks alone. The modulo spreads them over strings 0 to 5.
    for (uint64_t k = 1; k <= 32; ++k)
        push(gesture(Kind::FretboardPickContact, gestureBit | k, static_cast<int32_t>(k % 6), 1.0f), 0);
    ASSERT_TRUE(block(16));
    push(gesture(Kind::FretboardPluck, gestureBit | 33, 0, 3.0f), 16);
    // The full table shows in the return value, and the pluck neither sounds nor pushes out a held
    // key.
    EXPECT_FALSE(block(16));
    EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
    EXPECT_EQ(std::count(heldGestures.begin(), heldGestures.end(), gestureBit | 33), 0);

    // A key already held registers again without a new entry.
    push(gesture(Kind::FretboardPluck, gestureBit | 5, 0, 3.0f), 32);
    // The table is still full, but key 5 is in it already. It was registered by a pick contact and
    // not by a pluck, so this pluck does sound.
    EXPECT_TRUE(block(16));
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1);
}

TEST_F(DispatchFixture, FretboardPickContactScrapesOnItsStringForTheEditor)
{
    ScheduledEvent contact = gesture(Kind::FretboardPickContact, gestureBit | 3, 2, 2.5f);
    contact.leadSamples = 480;
    contact.fret = notANumber;
    handle(contact);
    // Finite but far beyond int32_t, where a conversion to integer is undefined. It is dropped,
    // unlike a pluck's fret, which is clamped to 24.
    contact.fret = 1.0e30f;
    handle(contact);
    // One past the last string index, 5, now with a valid fret so that the string alone is at
    // fault.
    contact.string = 6;
    contact.fret = 2.0f;
    handle(contact);
    for (const auto& burst : EngineProbe::bursts(*engine))
    {
        EXPECT_LT(burst.remaining, 1);
    }

    contact.string = 2;
    contact.fret = 2.5f; // halves to even: fret 2, note 52
    handle(contact);
    ASSERT_GT(EngineProbe::bursts(*engine)[0].remaining, 0);
    // The scrape keeps the editor's channel 16 as index 15, unlike a fretboard pluck, which sounds
    // on index 0.
    EXPECT_EQ(EngineProbe::bursts(*engine)[0].channel, 15);
    EXPECT_TRUE(EngineProbe::bursts(*engine)[0].fretboardSource);
    EXPECT_EQ(EngineProbe::bursts(*engine)[0].length, 480);
}

TEST_F(DispatchFixture, StrummingTheSameChordAgainStrikesTheRingingStrings)
{
    // Takes the engine as a parameter so that the same strikes can go to a ringing string and to a
    // silent one.
    const auto strum = [&](StringEngine& target, uint64_t serial, int32_t string, float fret) {
        ScheduledEvent event = gesture(Kind::StrumPluck, serial, string, fret);
        event.channel = 2;
        EventDispatch dispatch(target, *scheduler, heldGestures);
        dispatch.handle(event);
    };
    strum(*engine, 1, 0, 3.0f);
    strum(*engine, 2, 1, 2.0f);
    ASSERT_EQ(EngineProbe::activeCount(*engine), 2);
    StringVoice& low = EngineProbe::voices(*engine)[0];
    // The event carries a bare serial; the dispatch adds the strum bit to make the voice's key.
    EXPECT_EQ(low.sourceKey, strumBit | 1);
    EXPECT_EQ(low.pitch, 43.0);
    // It has been ringing.
    for (int32_t i = 0; i < low.ordinary.modeCount; ++i)
    {
        // Offsets that differ from partial to partial, with opposite signs in the two states, so a
        // mixed-up index or state would show in the sums below.
        low.ordinary.modes.x[i] += 0.01 / (i + 1);
        low.ordinary.modes.twinY[i] -= 0.002 / (i + 1);
    }
    low.outputFollower = 0.2;
    low.bridgeOut = 0.05;
    low.neckOut = -0.03;
    low.onsetGain = 0.7;
    low.ordinary.tensionShift = 0.001;
    // A copy, because the next strike rewrites this slot and low keeps referring to it.
    const StringVoice before = low;

    // The same strikes on a silent string, for comparison: the same starts draw the same randoms.
    auto silent = std::make_unique<StringEngine>();
    silent->prepare(rate);
    strum(*silent, 1, 0, 3.0f);
    strum(*silent, 2, 1, 2.0f);
    // Silences string 0 only after both strums have drawn their randoms, so the third strike draws
    // the same ones in both engines.
    EngineProbe::removeActiveVoice(*silent, 0);
    strum(*silent, 3, 0, 3.0f);
    const StringVoice& fresh = EngineProbe::voices(*silent)[0];

    strum(*engine, 3, 0, 3.0f);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 2) << "no new voice slot";
    EXPECT_EQ(low.sourceKey, strumBit | 3);
    EXPECT_NE(low.serial, before.serial);
    ASSERT_EQ(low.ordinary.modeCount, fresh.ordinary.modeCount);
    for (int32_t i = 0; i < low.ordinary.modeCount; ++i)
    {
        // The strike is added to the ringing motion: each partial equals the fresh strike plus
        // what was there before, and nothing is reset.
        ASSERT_NEAR(low.ordinary.modes.x[i], fresh.ordinary.modes.x[i] + before.ordinary.modes.x[i], 1e-15)
            << "partial " << i;
        ASSERT_NEAR(low.ordinary.modes.twinY[i], fresh.ordinary.modes.twinY[i] + before.ordinary.modes.twinY[i], 1e-15)
            << "partial " << i;
    }
    // The followers, outputs, gain and tension carry over unchanged, since a jump in them would
    // break the continuity of the ringing sound.
    EXPECT_EQ(low.outputFollower, 0.2);
    EXPECT_EQ(low.bridgeOut, 0.05);
    EXPECT_EQ(low.neckOut, -0.03);
    EXPECT_EQ(low.onsetGain, 0.7);
    EXPECT_EQ(low.ordinary.tensionShift, 0.001);
    // The shift carries over, but its target is worked out again from the combined motion.
    EXPECT_EQ(low.ordinary.tensionTarget, OrdinaryVoiceModel::tensionModulationAmount(low));

    // A changed note on a string starts a new voice and chokes the old one.
    strum(*engine, 4, 1, 4.0f);
    // Fret 4 in place of 2 changes the pitch from 47 to 49, so this is no restrike. The old voice
    // in slot 1 stays active while it releases, which makes three.
    EXPECT_EQ(EngineProbe::activeCount(*engine), 3);
    EXPECT_TRUE(EngineProbe::voices(*engine)[1].releasing);
}

TEST_F(DispatchFixture, StrumReleaseRespectsThePedalAndFadesTheScrape)
{
    ScheduledEvent pluck = gesture(Kind::StrumPluck, 9, 2, 0.0f);
    pluck.channel = 1;
    handle(pluck);
    // The scrape's key already holds the strum bit, whereas the pluck and both releases pass the
    // bare serial.
    ScheduledEvent contact = gesture(Kind::StrumPickContact, strumBit | 10, 3, 0.0f);
    contact.channel = 1;
    contact.note = 55;
    contact.leadSamples = 480;
    handle(contact);
    ASSERT_GT(EngineProbe::bursts(*engine)[0].remaining + EngineProbe::bursts(*engine)[1].remaining
                  + EngineProbe::bursts(*engine)[2].remaining,
              0);

    handle(controller(Kind::Sustain, 1, 1.0f));
    // The releases keep the builder's channel 16, but the pedal that counts is the one on the
    // voice's own channel 1.
    handle(gesture(Kind::StrumRelease, 9, 2, 0.0f));
    handle(gesture(Kind::StrumRelease, 10, 3, 0.0f));
    EXPECT_FALSE(EngineProbe::voices(*engine)[0].held);
    EXPECT_FALSE(EngineProbe::voices(*engine)[0].releasing);
    for (const auto& burst : EngineProbe::bursts(*engine))
    {
        // Only the scrape before the pluck has to fade; other kinds of contact noise are left out
        // of the check.
        if (burst.remaining > 0 && burst.type == ContactNoiseType::PreContact)
        {
            EXPECT_EQ(burst.fadeLength, 24);
        }
    }
    // The voice let go under the pedal is released only now.
    handle(controller(Kind::Sustain, 1, 0.0f));
    EXPECT_TRUE(EngineProbe::voices(*engine)[0].releasing);
}
} // namespace event_dispatch_test

/*
 * Holds the performance scheduler to exact outcomes: the order in which events leave, the times
 * and techniques they are given, and what a reset clears or keeps. Events go in through pushEvent,
 * or through scheduleEvent, which adds the clock and the look-ahead, and they come out by time and
 * then by push number. SchedulerProbe opens the internal tables, so tests set keys, stamps and
 * settings directly instead of playing notes. Overflow and reset share their expectations, because
 * a push into a full heap resets the scheduler. The final test covers the source keys that record
 * where an event came from.
 */
#include "engine/SchedulerProbe.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The tag travels in sourceKey, so a test can tell which event came out after the heap has
// reordered them. The fields not set here keep their defaults.
ScheduledEvent eventAt(uint64_t time, uint64_t tag, PerformanceEventKind kind = PerformanceEventKind::NoteOn)
{
    ScheduledEvent event;
    event.kind = kind;
    event.time = time;
    event.sourceKey = tag;
    return event;
}

std::vector<ScheduledEvent> drain(PerformanceScheduler& scheduler)
{
    std::vector<ScheduledEvent> out;
    ScheduledEvent event;
    // popDue takes events strictly before the given time, so the largest value empties the
    // scheduler of everything the tests push. The result is in pop order.
    while (scheduler.popDue(UINT64_MAX, event))
        out.push_back(event);
    return out;
}

// The scheduler is ~40 KB of tables: keep it off the test's stack.
std::unique_ptr<PerformanceScheduler> makeScheduler() { return std::make_unique<PerformanceScheduler>(); }
} // namespace

TEST(PerformanceScheduler, StartsWithTheProcessorDefaults)
{
    const auto scheduler = makeScheduler();
    EXPECT_DOUBLE_EQ(SchedulerProbe::sampleRate(*scheduler), 48000.0);
    // 960 samples are 20 ms at the default 48 kHz.
    EXPECT_EQ(SchedulerProbe::lookahead(*scheduler), 960);
    EXPECT_EQ(SchedulerProbe::stringCount(*scheduler), 6);
    const int32_t expectedOpen[8] = { 40, 45, 50, 55, 59, 64, -1, -1 };
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(SchedulerProbe::openNotes(*scheduler)[s], expectedOpen[s]) << "slot " << s;
    EXPECT_EQ(SchedulerProbe::techniqueEnabled(*scheduler), 1);
    EXPECT_EQ(SchedulerProbe::articulationEnabled(*scheduler), 0);
    // The last entries of the tables are read here, channel index 15 and note 127, so a default
    // fill that stops early would show. In these tables -1 means none, since 0 is a valid string
    // and note.
    EXPECT_EQ(SchedulerProbe::manualString(*scheduler)[15], -1);
    EXPECT_EQ(SchedulerProbe::captureString(*scheduler)[15][127], -1);
    EXPECT_EQ(SchedulerProbe::pendingLegato(*scheduler)[3].otherNote, -1);
    EXPECT_EQ(SchedulerProbe::strumRecords(*scheduler)[15][7].note, -1);
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[0], -1);
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).seed, 4242);
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).seedLock, 1);
    // lowbias32(4242), computed independently.
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).rngState, 0xE0D78B3Bu);
    EXPECT_TRUE(scheduler->isEmpty());
}

// Interleaved pushes and pops with many equal times must come out exactly as a stable sort by
// time of what was pending, so equal times leave in push order whatever their kinds.
TEST(PerformanceScheduler, PopsByTimeThenPushOrder)
{
    auto scheduler = makeScheduler();
    std::vector<ScheduledEvent> pending;
    // A fixed start value makes a failing round repeat exactly. It must not be 0, because this
    // xorshift generator would then return 0 for ever.
    uint32_t rng = 12345;
    auto next = [&rng] {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };

    uint64_t tag = 0;
    uint64_t lastTime = 0;
    uint64_t lastSequence = 0;
    bool popped = false;
    for (int round = 0; round < 4000; ++round)
    {
        // About two rounds in three push, and an empty list always does. Even 4000 pushes in a row
        // stay below the capacity of 8192, so no overflow reset can disturb the comparison.
        if (next() % 3 != 0 || pending.empty())
        {
            // Times near the last popped time, so the heap keeps many equal keys.
            auto event = eventAt(lastTime + next() % 8, ++tag, static_cast<PerformanceEventKind>(next() % 16));
            ASSERT_TRUE(scheduler->pushEvent(event));
            // The scheduler numbers its pushes from 0 while tags start at 1, so the first event
            // has tag 1 and sequence 0. This only holds while every push succeeds, which the line
            // above asserts.
            event.sequence = tag - 1;
            pending.push_back(event);
            continue;
        }
        // The plain list is the reference: a linear search for the first event by comesBefore.
        // Sequence numbers are unique, so there is exactly one right answer even when many times
        // are equal.
        const auto expected = std::min_element(pending.begin(), pending.end(), comesBefore);
        ASSERT_FALSE(scheduler->isEmpty());
        // Copied before popTop, which takes the event out of the heap.
        const ScheduledEvent got = scheduler->top();
        scheduler->popTop();
        ASSERT_EQ(got.sourceKey, expected->sourceKey) << "round " << round;
        ASSERT_EQ(got.sequence, expected->sequence);
        // New events are never earlier than the last popped time, and one at that same time has a
        // later sequence number. The popped pairs of time and sequence must therefore rise
        // strictly from the second pop onwards.
        if (popped)
        {
            ASSERT_TRUE(got.time > lastTime || (got.time == lastTime && got.sequence > lastSequence));
        }
        popped = true;
        lastTime = got.time;
        lastSequence = got.sequence;
        pending.erase(expected);
    }
    std::sort(pending.begin(), pending.end(), comesBefore); // sequence keeps push order on equal times
    const auto rest = drain(*scheduler);
    ASSERT_EQ(rest.size(), pending.size());
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(rest[i].sourceKey, pending[i].sourceKey) << "index " << i;
}

TEST(PerformanceScheduler, PopDueStopsAtTheBlockEnd)
{
    auto scheduler = makeScheduler();
    scheduler->pushEvent(eventAt(100, 1));
    scheduler->pushEvent(eventAt(99, 2));
    ScheduledEvent event;
    // The block end is exclusive: with an end of 100, the event at 99 is due and the one at 100
    // waits for the next block. The event at 99 was pushed second, so time goes before push order
    // here.
    ASSERT_TRUE(scheduler->popDue(100, event));
    EXPECT_EQ(event.sourceKey, 2u);
    EXPECT_FALSE(scheduler->popDue(100, event));
    EXPECT_EQ(scheduler->size(), 1);
}

// The push that finds 8192 pending events resets everything and is itself lost.
TEST(PerformanceScheduler, FullHeapResetsEverythingAndLosesThePush)
{
    auto scheduler = makeScheduler();
    SchedulerProbe::sampleClock(*scheduler) = 5000;
    // The times only run through 0 to 6, so the full heap is also full of ties.
    for (int32_t i = 0; i < PerformanceScheduler::capacity; ++i)
        ASSERT_TRUE(scheduler->pushEvent(eventAt(static_cast<uint64_t>(i % 7), static_cast<uint64_t>(i))));
    EXPECT_EQ(scheduler->size(), 8192);

    // Each of these is moved away from its reset value, as otherwise the checks after the overflow
    // would pass without any clearing. The look-ahead is set to 480 rather than the default 960,
    // to tell a setting that was kept from one that was put back to its default.
    SchedulerProbe::heldNotes(*scheduler)[2][60] = 1;
    SchedulerProbe::consumedKeys(*scheduler)[2][0] = 1;
    SchedulerProbe::manualString(*scheduler)[2] = 3;
    SchedulerProbe::techniqueKeyCount(*scheduler)[2][3] = 1;
    SchedulerProbe::techniqueKeyStamp(*scheduler)[2][3] = 9;
    SchedulerProbe::hasLastNoteOn(*scheduler)[2] = 1;
    SchedulerProbe::pendingLegato(*scheduler)[2].active = 1;
    SchedulerProbe::captureString(*scheduler)[2][60] = 1;
    SchedulerProbe::strumChords(*scheduler)[2].notes[1] = 48;
    SchedulerProbe::strumRecords(*scheduler)[2][1] = { 77, 10, 48 };
    SchedulerProbe::noteSerial(*scheduler) = 40;
    SchedulerProbe::lookahead(*scheduler) = 480;

    // This is push number 8193. It reports failure, and the event is not queued after the reset
    // either.
    EXPECT_FALSE(scheduler->pushEvent(eventAt(0, 99999)));

    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::sampleClock(*scheduler), 0u);
    EXPECT_EQ(SchedulerProbe::noteSerial(*scheduler), 0u);
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[2][60], 0);
    EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[2][0], 0);
    EXPECT_EQ(SchedulerProbe::manualString(*scheduler)[2], -1);
    EXPECT_EQ(SchedulerProbe::techniqueKeyCount(*scheduler)[2][3], 0);
    EXPECT_EQ(SchedulerProbe::techniqueKeyStamp(*scheduler)[2][3], 0u);
    EXPECT_EQ(SchedulerProbe::hasLastNoteOn(*scheduler)[2], 0);
    EXPECT_EQ(SchedulerProbe::pendingLegato(*scheduler)[2].active, 0);
    EXPECT_EQ(SchedulerProbe::captureString(*scheduler)[2][60], -1);
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[2].notes[1], -1);
    EXPECT_EQ(SchedulerProbe::strumRecords(*scheduler)[2][1].sourceKey, 0u);
    EXPECT_EQ(SchedulerProbe::strumRecords(*scheduler)[2][1].note, -1);
    EXPECT_EQ(SchedulerProbe::lookahead(*scheduler), 480) << "settings survive a reset";

    // The storage is intact and usable again.
    ASSERT_TRUE(scheduler->pushEvent(eventAt(3, 1)));
    // Sequence 0 shows that numbering starts over and that the lost push did not use up a number.
    EXPECT_EQ(scheduler->top().sequence, 0u);
}

TEST(PerformanceScheduler, ResetRestartsClockSequenceAndSerial)
{
    auto scheduler = makeScheduler();
    SchedulerProbe::sampleClock(*scheduler) = 123456;
    SchedulerProbe::noteSerial(*scheduler) = 17;
    SchedulerProbe::techniqueStampCounter(*scheduler) = 4;
    SchedulerProbe::strumState(*scheduler).captureStampCounter = 8;
    // These pushes move the sequence counter on to 5, so that its restart can be seen.
    for (int i = 0; i < 5; ++i)
        scheduler->pushEvent(eventAt(200, static_cast<uint64_t>(i)));

    scheduler->reset();

    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::sampleClock(*scheduler), 0u);
    EXPECT_EQ(SchedulerProbe::noteSerial(*scheduler), 0u);
    EXPECT_EQ(SchedulerProbe::techniqueStampCounter(*scheduler), 0u);
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).captureStampCounter, 0u);
    // The counter is observed through a push: without the restart this event would carry sequence
    // 5.
    scheduler->pushEvent(eventAt(0, 1));
    EXPECT_EQ(scheduler->top().sequence, 0u);
}

TEST(PerformanceScheduler, ResetReseedsStrumJitterByTheSeedLock)
{
    auto scheduler = makeScheduler();
    SchedulerProbe::strumState(*scheduler).seed = 777;
    SchedulerProbe::strumState(*scheduler).strumTime = 90.0f;
    // The first reset derives the state from seed 777, since changing the seed in the probe does
    // not itself reseed.
    scheduler->reset();
    const uint32_t locked = SchedulerProbe::strumState(*scheduler).rngState;
    // Overwriting the state means that the match below can only come from a fresh reseed, not from
    // a value left alone.
    SchedulerProbe::strumState(*scheduler).rngState = 1;
    scheduler->reset();
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).rngState, locked) << "a locked seed restarts the same sequence";
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).reseedCounter, 0);
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).strumTime, 90.0f) << "strum settings survive a reset";

    // With the lock off, each reset raises reseedCounter, which salts the seed. The two resets
    // below take it from 0 to 2, while the locked ones before left it at 0.
    SchedulerProbe::strumState(*scheduler).seedLock = 0;
    scheduler->reset();
    const uint32_t first = SchedulerProbe::strumState(*scheduler).rngState;
    scheduler->reset();
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).reseedCounter, 2);
    EXPECT_NE(first, locked);
    EXPECT_NE(SchedulerProbe::strumState(*scheduler).rngState, first) << "unlocked, every reset gives a new sequence";

    // A seed equal to the salt hashes from 0, which gets the fixed non-zero state instead.
    SchedulerProbe::strumState(*scheduler).seed = static_cast<int32_t>(3u * 0x9E3779B9u);
    // This is the third unlocked reset, so the counter reaches 3, which is why the seed above is
    // three times the constant. With any other count the salt would not cancel the seed.
    scheduler->reset();
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).rngState, 0x6D2B79F5u);
}

TEST(PerformanceScheduler, ScheduleEventLandsOneLookaheadAfterItsOffset)
{
    struct Row
    {
        const char* name;
        PerformanceEventKind kind;
        int32_t lookahead;
        int32_t offset;
        // The events expected out, in pop order, each with its kind and its absolute time in
        // samples.
        std::vector<std::pair<PerformanceEventKind, uint64_t>> expected;
    };
    // With the clock at 1000, an offset of 10 puts the contact at 1010 and the pluck one
    // look-ahead later, at 1970. Only a pluck gets a contact: the drag with offset 3 and
    // look-ahead 480 comes out alone at 1483.
    const auto pluck = PerformanceEventKind::FretboardPluck;
    const auto contact = PerformanceEventKind::FretboardPickContact;
    // clang-format off
    const std::vector<Row> rows = {
        { "pluck gets its contact at the offset", pluck, 960, 10, { { contact, 1010 }, { pluck, 1970 } } },
        { "negative offset counts as 0", pluck, 960, -5, { { contact, 1000 }, { pluck, 1960 } } },
        { "no look-ahead, no contact", pluck, 0, 7, { { pluck, 1007 } } },
        { "a drag is only delayed", PerformanceEventKind::FretboardDrag, 480, 3, { { PerformanceEventKind::FretboardDrag, 1483 } } },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto scheduler = makeScheduler();
        SchedulerProbe::sampleClock(*scheduler) = 1000;
        SchedulerProbe::lookahead(*scheduler) = row.lookahead;
        // The time of 0 given here is replaced by scheduleEvent, which works it out from the
        // clock, the offset and the look-ahead.
        ScheduledEvent event = eventAt(0, SourceKey::forGesture(5), row.kind);
        event.string = 2;
        event.value = 0.6f;
        event.fret = 3.0f;
        ASSERT_TRUE(scheduler->scheduleEvent(row.offset, event));
        const auto out = drain(*scheduler);
        ASSERT_EQ(out.size(), row.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            // The contact is made from the pluck, so key, string and value must match on both, and
            // only kind, time and leadSamples differ.
            EXPECT_EQ(out[i].kind, row.expected[i].first);
            EXPECT_EQ(out[i].time, row.expected[i].second);
            EXPECT_EQ(out[i].sourceKey, SourceKey::forGesture(5));
            EXPECT_EQ(out[i].string, 2);
            EXPECT_FLOAT_EQ(out[i].value, 0.6f);
            // leadSamples tells a contact how many samples remain until its pluck, 960 in the
            // first row. The events that sound by themselves carry 0.
            EXPECT_EQ(out[i].leadSamples, out[i].kind == contact ? row.lookahead : 0);
        }
    }
}

TEST(PerformanceScheduler, ScheduledPluckResolvesItsTechniqueFromStringAndFret)
{
    auto scheduler = makeScheduler();
    // Without look-ahead no contacts are added, so four calls give exactly four events.
    SchedulerProbe::lookahead(*scheduler) = 0;
    SchedulerProbe::articulationEnabled(*scheduler) = 1;
    SchedulerProbe::articulationMode(*scheduler) = static_cast<int32_t>(ArticulationMode::KeySplit);
    SchedulerProbe::articulationSplit(*scheduler) = 48;

    ScheduledEvent event = eventAt(0, 1, PerformanceEventKind::FretboardPluck);
    event.string = 0;  // open note 40
    event.fret = 7.6f; // rounds to 8: note 48 pops
    scheduler->scheduleEvent(0, event);
    event.fret = 7.4f; // 47 slaps
    // The same event object is used again. Its technique must still be unset at this point,
    // because a ForcePop written back by the first call would be kept as a given technique.
    scheduler->scheduleEvent(0, event);
    event.string = 7; // no such string: the pitch is below everything
    event.fret = 20.0f;
    scheduler->scheduleEvent(0, event);
    event.technique = TechniqueCode::SlideIn; // a given technique is kept
    scheduler->scheduleEvent(0, event);

    // All four events fall on time 0, so they leave in the order of the calls and the indices
    // below match them.
    const auto out = drain(*scheduler);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].technique, TechniqueCode::ForcePop);
    EXPECT_EQ(out[1].technique, TechniqueCode::ForceSlap);
    EXPECT_EQ(out[2].technique, TechniqueCode::ForceSlap);
    EXPECT_EQ(out[3].technique, TechniqueCode::SlideIn);
    EXPECT_EQ(out[0].note, 60) << "the event keeps its own note";
}

TEST(PerformanceScheduler, ScheduleEventOnAFullHeapResets)
{
    auto scheduler = makeScheduler();
    // Fills the heap to 8191, one short of capacity. The default look-ahead makes the pluck bring
    // a contact, which takes the last place; the pluck then finds 8192 pending and triggers the
    // reset, which clears the contact as well.
    for (int32_t i = 0; i < PerformanceScheduler::capacity - 1; ++i)
        scheduler->pushEvent(eventAt(1, 0));
    // Room for the contact but not for the pluck itself.
    EXPECT_FALSE(scheduler->scheduleEvent(0, eventAt(0, 1, PerformanceEventKind::FretboardPluck)));
    EXPECT_TRUE(scheduler->isEmpty());
}

TEST(PerformanceScheduler, ResolvesTechnique)
{
    struct Press
    {
        int32_t key; // 0..9 for notes 8..17
        bool held;
    };
    struct Row
    {
        const char* name;
        std::vector<Press> presses; // in press order; a released key stays stamped
        uint8_t articulation;
        ArticulationMode mode;
        // A threshold counts once the velocity, scaled to 0..127, reaches it, so 128 can never be
        // reached and switches that technique off. If both are reached the higher threshold wins,
        // and pop wins a tie.
        int32_t slap, pop, split;
        int32_t note;
        float velocity;
        TechniqueCode expected;
    };
    // Velocities are scaled by 127 and rounded: 0.7 gives 88.9 and so 89, just below a slap
    // threshold of 90, while 0.71 gives 90.2 and so 90, which slaps. In the rows with pop at 60
    // and slap at 90, 0.5 gives 64 and reaches pop alone, but 0.8 gives 102, reaches both and
    // slaps.
    const auto velocity = ArticulationMode::Velocity;
    const auto split = ArticulationMode::KeySplit;
    // clang-format off
    const std::vector<Row> rows = {
        { "nothing held, articulation off", {}, 0, velocity, 90, 115, 48, 60, 1.0f, TechniqueCode::NormalPick },
        { "held key", { { 0, true } }, 0, velocity, 90, 115, 48, 60, 1.0f, TechniqueCode::LightMute },
        { "latest press wins", { { 0, true }, { 3, true } }, 0, velocity, 90, 115, 48, 60, 1.0f, TechniqueCode::LegatoSlide },
        { "released latest falls back", { { 0, true }, { 3, false } }, 0, velocity, 90, 115, 48, 60, 1.0f, TechniqueCode::LightMute },
        { "keys beat articulation", { { 9, true } }, 1, velocity, 1, 1, 48, 60, 1.0f, TechniqueCode::NormalPick },
        { "velocity 89 below slap 90", {}, 1, velocity, 90, 115, 48, 60, 0.7f, TechniqueCode::NormalPick },
        { "velocity 90 slaps", {}, 1, velocity, 90, 115, 48, 60, 0.71f, TechniqueCode::ForceSlap },
        { "velocity 115 pops", {}, 1, velocity, 90, 115, 48, 60, 0.906f, TechniqueCode::ForcePop },
        { "pop lower: 64 pops", {}, 1, velocity, 90, 60, 48, 60, 0.5f, TechniqueCode::ForcePop },
        { "pop lower: 102 slaps", {}, 1, velocity, 90, 60, 48, 60, 0.8f, TechniqueCode::ForceSlap },
        { "pop lower: 40 normal", {}, 1, velocity, 90, 60, 48, 60, 0.315f, TechniqueCode::NormalPick },
        { "both 128 are off", {}, 1, velocity, 128, 128, 48, 60, 1.0f, TechniqueCode::NormalPick },
        { "thresholds above 128 clamp to off", {}, 1, velocity, 500, 500, 48, 60, 1.0f, TechniqueCode::NormalPick },
        { "equal thresholds pop", {}, 1, velocity, 100, 100, 48, 60, 0.8f, TechniqueCode::ForcePop },
        { "non-finite velocity counts as 0", {}, 1, velocity, 1, 2, 48, 60, std::nanf(""), TechniqueCode::NormalPick },
        { "split: at the split pops", {}, 1, split, 90, 115, 48, 48, 0.5f, TechniqueCode::ForcePop },
        { "split: below slaps", {}, 1, split, 90, 115, 48, 47, 0.5f, TechniqueCode::ForceSlap },
        { "negative split: all pop", {}, 1, split, 90, 115, -3, 0, 0.5f, TechniqueCode::ForcePop },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto scheduler = makeScheduler();
        SchedulerProbe::articulationEnabled(*scheduler) = row.articulation;
        SchedulerProbe::articulationMode(*scheduler) = static_cast<int32_t>(row.mode);
        SchedulerProbe::slapVelocity(*scheduler) = row.slap;
        SchedulerProbe::popVelocity(*scheduler) = row.pop;
        SchedulerProbe::articulationSplit(*scheduler) = row.split;
        for (const auto& press : row.presses)
        {
            // Channels are numbered from 1, so table index 4 belongs to the channel 5 asked for
            // below. Stamps come from a rising counter that starts at 1 here, which leaves 0 to
            // mean never pressed.
            SchedulerProbe::techniqueKeyStamp(*scheduler)[4][press.key] =
                ++SchedulerProbe::techniqueStampCounter(*scheduler);
            // A released key keeps its newer stamp and loses only its count. The lookup must test
            // the count too, or the released key would still beat an older one that is held.
            SchedulerProbe::techniqueKeyCount(*scheduler)[4][press.key] = press.held ? 1 : 0;
        }
        EXPECT_EQ(scheduler->resolveTechnique(5, row.note, row.velocity), row.expected);
    }
}

TEST(PerformanceScheduler, TechniqueKeysAreReadPerClampedChannel)
{
    auto scheduler = makeScheduler();
    // Only the first and last channels hold a key, so a clamped channel number shows by which
    // technique comes back.
    SchedulerProbe::techniqueKeyCount(*scheduler)[0][2] = 1;
    SchedulerProbe::techniqueKeyStamp(*scheduler)[0][2] = 1;
    SchedulerProbe::techniqueKeyCount(*scheduler)[15][5] = 1;
    SchedulerProbe::techniqueKeyStamp(*scheduler)[15][5] = 2;
    // Channel 0 is clamped to 1 and channel 99 to 16, so they read table indices 0 and 15. Channel
    // 2 has no held key and stays a normal pick.
    EXPECT_EQ(scheduler->resolveTechnique(0, 60, 1.0f), TechniqueCode::HeavyMute);
    EXPECT_EQ(scheduler->resolveTechnique(1, 60, 1.0f), TechniqueCode::HeavyMute);
    EXPECT_EQ(scheduler->resolveTechnique(2, 60, 1.0f), TechniqueCode::NormalPick);
    EXPECT_EQ(scheduler->resolveTechnique(99, 60, 1.0f), TechniqueCode::SlideOut);
    // A held key with stamp 0 never counts; equal stamps keep the lower key.
    SchedulerProbe::techniqueKeyCount(*scheduler)[3][0] = 1;
    // The key is held, but its stamp is still the initial 0, so it cannot beat the starting value
    // of the search.
    EXPECT_EQ(scheduler->resolveTechnique(4, 60, 1.0f), TechniqueCode::NormalPick);
    SchedulerProbe::techniqueKeyStamp(*scheduler)[3][0] = 7;
    SchedulerProbe::techniqueKeyCount(*scheduler)[3][6] = 1;
    SchedulerProbe::techniqueKeyStamp(*scheduler)[3][6] = 7;
    // Key 0 and key 6 share stamp 7. A later key replaces the choice only with a strictly greater
    // stamp, so the mute on key 0 stays.
    EXPECT_EQ(scheduler->resolveTechnique(4, 60, 1.0f), TechniqueCode::LightMute);
}

TEST(PerformanceScheduler, DropFretboardEventsKeepsTheRestInOrder)
{
    auto scheduler = makeScheduler();
    // 64 events over 16 kinds give four of each kind. The fretboard kinds are 9 to 12, so 16
    // events go and 48 stay. The times repeat every five events, which mixes the kinds through the
    // heap.
    for (uint64_t i = 0; i < 64; ++i)
        scheduler->pushEvent(eventAt(i % 5, i, static_cast<PerformanceEventKind>(i % 16)));
    scheduler->dropFretboardEvents();

    const auto out = drain(*scheduler);
    EXPECT_EQ(out.size(), 48u);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const auto kind = static_cast<int32_t>(out[i].kind);
        EXPECT_TRUE(kind < 9 || kind > 12) << "kind " << kind;
        if (i > 0)
        {
            // Taking entries out of the middle breaks the heap order unless it is restored, and
            // neighbours popped in the wrong order would show that here.
            EXPECT_TRUE(comesBefore(out[i - 1], out[i]));
        }
    }

    // Kinds 9 to 12 only, so the removal has to cope with nothing being left over.
    for (uint64_t i = 0; i < 10; ++i)
        scheduler->pushEvent(eventAt(i, i, static_cast<PerformanceEventKind>(9 + i % 4)));
    scheduler->dropFretboardEvents();
    EXPECT_TRUE(scheduler->isEmpty());
}

TEST(SourceKey, TagsTheOriginInTheTopBits)
{
    struct Row
    {
        const char* name;
        uint64_t key;
        bool midi, strum, gesture, audition, keyboardControllers;
    };
    // Key 0 has no tag and no serial. It counts as MIDI but, unlike a numbered MIDI note, follows
    // the keyboard controllers, as strums do.
    const std::vector<Row> rows = {
        { "MIDI voice", 0, true, false, false, false, true },
        { "MIDI note serial", 41, true, false, false, false, false },
        { "strum", SourceKey::forStrum(41), false, true, false, false, true },
        { "gesture", SourceKey::forGesture(41), false, false, true, false, false },
        { "audition", SourceKey::forAudition(41), false, false, false, true, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SourceKey::isMidiNote(row.key), row.midi);
        EXPECT_EQ(SourceKey::isStrum(row.key), row.strum);
        EXPECT_EQ(SourceKey::isGesture(row.key), row.gesture);
        EXPECT_EQ(SourceKey::isAudition(row.key), row.audition);
        EXPECT_EQ(SourceKey::followsKeyboardControllers(row.key), row.keyboardControllers);
        // The tag is stripped again, so serial 41 comes back whatever the origin.
        EXPECT_EQ(SourceKey::serialOf(row.key), row.key == 0 ? 0u : 41u);
    }
    // An audition sets both top bits. The strum and gesture checks therefore have to compare the
    // whole tag, since testing a single bit would take an audition for one of them.
    EXPECT_EQ(SourceKey::forAudition(1), 0xC000000000000001ull);
    // A serial that already reached the tag bits loses them rather than changing its origin.
    EXPECT_EQ(SourceKey::forStrum(SourceKey::gestureBit | 3), SourceKey::strumBit | 3);
}

/*
 * Checks how one block of MIDI becomes timed events in a PerformanceScheduler, and which
 * per-channel tables change on the way. Tests write raw bytes into a MidiBuffer, send it through a
 * MidiRouter that lives for one call, then empty the scheduler's heap and compare the events. What
 * must outlast a block, such as held notes, consumed keys, pinned strings and the clock, sits in
 * the scheduler, and the last strum channel sits in the fixture, so a test can spread a gesture
 * over several calls. SchedulerProbe reads and presets that state directly. The last tests count
 * allocations during routing, in the end through the whole processor.
 */
#include "engine/SchedulerProbe.h"
#include "harness/AllocationCounter.h"
#include "harness/ProcessorHarness.h"
#include "processor/MidiRouter.h"
#include "processor/TavoProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Kind = PerformanceEventKind;

// Adds the bytes exactly as listed, with no check that they form a complete message, so tests can
// also write truncated messages and data bytes above 127.
void addRaw(juce::MidiBuffer& midi, const std::vector<int>& bytes, int sample)
{
    std::vector<uint8_t> data;
    // The list holds ints because a computed status byte such as 0x90 | (channel - 1) would be a
    // narrowing error in a braced list of uint8_t.
    for (int b : bytes)
        data.push_back(static_cast<uint8_t>(b));
    midi.addEvent(data.data(), static_cast<int>(data.size()), sample);
}

// Channels count from 1 here and from 0 in the status byte: channel 3 gives 0x92, channel 16 gives
// 0x9F. The scheduler's tables also count from 0, so channel 3 is row 2 there. Velocity must be at
// least 1, since 0 would mean a note-off.
void noteOn(juce::MidiBuffer& midi, int channel, int note, int velocity, int sample)
{
    addRaw(midi, { 0x90 | (channel - 1), note, velocity }, sample);
}

void noteOff(juce::MidiBuffer& midi, int channel, int note, int sample)
{
    addRaw(midi, { 0x80 | (channel - 1), note, 0 }, sample);
}

// One router per block, as processBlock makes it, over a scheduler the test can look into.
struct RouterFixture : ::testing::Test
{
    std::unique_ptr<PerformanceScheduler> scheduler = std::make_unique<PerformanceScheduler>();
    // Default settings place notes on strings by themselves; a test that needs another allocation
    // mode or look-ahead changes this before it routes.
    EngineSettings settings;
    // String 0's key-switch note sits in the lowest six bits. With the default value, the tests
    // use notes 0 to 4 as the switches of string slots 0 to 4.
    uint64_t keySwitches = TavoProcessor::defaultKeySwitches;
    // The router writes to this, so it must outlive the router: capturing a chord note or playing
    // a strum key on channel 7 turns the 1 into a 7.
    int32_t lastStrumChannel = 1;

    // Leaves the clock where it is, so two calls in a row both count their sample positions from
    // the same start time. Returns false when the heap overflows within the block.
    bool route(const juce::MidiBuffer& midi, int numSamples = 512)
    {
        MidiRouter router(*scheduler, settings, keySwitches, lastStrumChannel);
        return router.route(midi, numSamples);
    }

    // Routes one block and advances the clock past it, as processBlock does.
    bool routeBlock(const juce::MidiBuffer& midi, int numSamples)
    {
        const bool ok = route(midi, numSamples);
        scheduler->advanceClock(numSamples);
        return ok;
    }

    // Empties the heap whatever the clock says, because every event time is due at UINT64_MAX.
    // Events come out by time, and those with equal times in the order they were pushed. The
    // tables for held notes and keys can still be inspected afterwards.
    std::vector<ScheduledEvent> drain()
    {
        std::vector<ScheduledEvent> out;
        ScheduledEvent event;
        while (scheduler->popDue(UINT64_MAX, event))
            out.push_back(event);
        return out;
    }

    // Key switches pin a string only in this mode; with automatic strings the same keys are plain
    // notes.
    void useManualAllocation() { settings.allocationMode = static_cast<int32_t>(StringAllocationMode::ManualNextNote); }
};

// The fields a controller event has no use for must hold these fixed values. Note 60 is a filler,
// so a sustain or pitch-bend event reads as note 60 although no such key was played.
void expectControllerShape(const ScheduledEvent& event)
{
    EXPECT_EQ(event.note, 60);
    EXPECT_EQ(event.string, -1);
    EXPECT_EQ(event.leadSamples, 0);
    EXPECT_EQ(event.fret, 0.0f);
    EXPECT_EQ(event.legatoHint, 0);
    EXPECT_EQ(event.technique, TechniqueCode::Unresolved);
    EXPECT_EQ(event.sourceKey, 0u);
}
} // namespace

// Traces one note with the clock at 1000, position 10 and a look-ahead of 960 samples: the pick
// contact falls at 1000 + 10 = 1010 and the note at 1010 + 960 = 1970. The contact's leadSamples
// carries that distance, while the note itself has none left.
TEST_F(RouterFixture, NoteOnPicksAtItsOwnSampleAndSoundsOneLookaheadLater)
{
    SchedulerProbe::sampleClock(*scheduler) = 1000;
    juce::MidiBuffer midi;
    noteOn(midi, 3, 64, 100, 10);
    ASSERT_TRUE(route(midi));

    const auto events = drain();
    ASSERT_EQ(events.size(), 2u);
    const auto& contact = events[0];
    const auto& note = events[1];
    EXPECT_EQ(contact.kind, Kind::PickContact);
    EXPECT_EQ(contact.time, 1010u);
    EXPECT_EQ(contact.leadSamples, 960);
    EXPECT_EQ(note.kind, Kind::NoteOn);
    EXPECT_EQ(note.time, 1970u);
    EXPECT_EQ(note.leadSamples, 0);
    for (const auto& event : events)
    {
        EXPECT_EQ(event.channel, 3);
        EXPECT_EQ(event.note, 64);
        EXPECT_EQ(event.string, -1);
        EXPECT_FLOAT_EQ(event.value, 100.0f / 127.0f);
        EXPECT_EQ(event.technique, TechniqueCode::NormalPick);
        EXPECT_EQ(event.sourceKey, 1u) << "both carry the note serial";
    }
    // The held mark is set as soon as the note is routed, not when it sounds 960 samples later.
    // Row 2 is channel 3.
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[2][64], 1);
}

TEST_F(RouterFixture, WithoutLookaheadANoteHasNoPickContact)
{
    // The setting in milliseconds and the scheduler's look-ahead in samples are changed together
    // so that they agree, here at 0 and in the legato test at 10 ms and 480 samples.
    settings.prePickMs = 0.0f;
    SchedulerProbe::lookahead(*scheduler) = 0;
    juce::MidiBuffer midi;
    noteOn(midi, 1, 60, 64, 7);
    ASSERT_TRUE(route(midi));
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::NoteOn);
    EXPECT_EQ(events[0].time, 7u);
}

// Uses channel 16, the highest one, to check the last table row as well. The real note-off has
// release velocity 64, yet the event's value must be 0 in both rounds, so release velocity is not
// passed on.
TEST_F(RouterFixture, NoteOffsAndVelocityZeroNoteOnsAreTheSame)
{
    for (const int status : { 0x80, 0x90 })
    {
        SCOPED_TRACE(status == 0x80 ? "0x8n" : "0x9n velocity 0");
        scheduler->reset();
        juce::MidiBuffer midi;
        noteOn(midi, 16, 60, 90, 0);
        addRaw(midi, { status | 15, 60, status == 0x80 ? 64 : 0 }, 20);
        ASSERT_TRUE(route(midi));

        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[15][60], 0);
        const auto events = drain();
        // The note's contact and onset come first, at 0 and 960. The release at sample 20 is
        // delayed by the same 960 samples, to 980, which keeps the note's length.
        ASSERT_EQ(events.size(), 3u);
        const auto& off = events[2];
        EXPECT_EQ(off.kind, Kind::NoteOff);
        EXPECT_EQ(off.channel, 16);
        EXPECT_EQ(off.note, 60);
        EXPECT_EQ(off.time, 980u);
        EXPECT_EQ(off.string, -1);
        EXPECT_EQ(off.value, 0.0f);
        EXPECT_EQ(off.sourceKey, 0u);
    }
}

// The playable range is 40 to 88: the low E string's open note up to fret 24 of the high E string,
// 64 + 24. Notes 39 and 89 lie just outside it.
TEST_F(RouterFixture, OutOfRangeNotesAreDroppedButTheirNoteOffsStillPush)
{
    juce::MidiBuffer midi;
    noteOn(midi, 1, 39, 100, 0); // below the low E
    noteOn(midi, 1, 89, 100, 0); // above the high E's 24th fret
    noteOff(midi, 1, 39, 1);
    ASSERT_TRUE(route(midi));
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::NoteOff);
    // A dropped note uses up no serial number.
    EXPECT_EQ(SchedulerProbe::noteSerial(*scheduler), 0u);

    // Free voices play any note.
    settings.allocationMode = static_cast<int32_t>(StringAllocationMode::FreeVoices);
    ASSERT_TRUE(route(midi));
    // The same buffer now gives a contact and an onset for each of the two notes, plus the one
    // note-off: 2 + 2 + 1 = 5.
    EXPECT_EQ(drain().size(), 5u);
}

// The pin set by a key switch is used up by the next playable note. Note 64 therefore goes to
// string 2, while 65 is back at -1, which leaves the choice to the engine.
TEST_F(RouterFixture, KeySwitchPicksTheStringOfTheNextNoteOnly)
{
    useManualAllocation();
    juce::MidiBuffer midi;
    noteOn(midi, 1, 2, 100, 0);  // key switch of string slot 2
    noteOn(midi, 1, 64, 100, 1); // on string 2
    noteOn(midi, 1, 65, 100, 2); // string chosen by the engine again
    noteOff(midi, 1, 2, 3);      // swallowed
    noteOn(midi, 1, 7, 100, 4);  // string slot 7 does not exist: an ordinary, unplayable note
    ASSERT_TRUE(route(midi));

    const auto events = drain();
    // Two events each for notes 64 and 65. The key switch, its release and the unplayable note 7
    // must add nothing.
    ASSERT_EQ(events.size(), 4u);
    for (const auto& event : events)
    {
        SCOPED_TRACE(event.note);
        EXPECT_EQ(event.string, event.note == 64 ? 2 : -1);
        EXPECT_NE(event.kind, Kind::NoteOff);
    }
    // The press marks the key as consumed so that its release can be swallowed, and that release
    // clears the mark. A mark left behind would swallow a later note-off of the same key.
    EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[0][2], 0);
    EXPECT_EQ(SchedulerProbe::manualString(*scheduler)[0], -1);
}

TEST_F(RouterFixture, KeySwitchRules)
{
    struct Row
    {
        const char* name;
        StringAllocationMode mode;
        uint64_t keySwitches;
        int switchNote;
        int note;
        int expectedString; // -2: the note is dropped
    };
    // Clears the six bits of string 0 and puts note 50 there, leaving the other strings' switches
    // as they were. Note 50 is playable too, so the mode alone decides whether it is a switch or a
    // note.
    const uint64_t string0OnNote50 = (TavoProcessor::defaultKeySwitches & ~uint64_t { 63 }) | 50;
    // clang-format off
    const std::vector<Row> rows = {
        { "manual: string 1", StringAllocationMode::ManualNextNote, TavoProcessor::defaultKeySwitches, 1, 50, 1 },
        { "manual: edited key switch", StringAllocationMode::ManualNextNote, string0OnNote50, 50, 45, 0 },
        { "manual: out of the picked string's reach", StringAllocationMode::ManualNextNote, TavoProcessor::defaultKeySwitches, 0, 70, -2 },
        { "auto: key switches are plain notes", StringAllocationMode::AutoStrings, string0OnNote50, 50, 45, -1 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh scheduler, or a pin or held note from the row before could change
        // its result. In the third row string 0 reaches only from 40 to 64, so note 70 is dropped
        // rather than moved to another string.
        scheduler->reset();
        settings.allocationMode = static_cast<int32_t>(row.mode);
        keySwitches = row.keySwitches;
        juce::MidiBuffer midi;
        noteOn(midi, 5, row.switchNote, 100, 0);
        noteOn(midi, 5, row.note, 100, 1);
        ASSERT_TRUE(route(midi));

        // Keeps the onset of the note under test and nothing else: pick contacts are left out, and
        // in the automatic row the switch note 50 sounds as well.
        std::vector<ScheduledEvent> noteEvents;
        for (const auto& event : drain())
            if (event.kind == Kind::NoteOn && event.note == row.note)
                noteEvents.push_back(event);
        if (row.expectedString == -2)
        {
            EXPECT_TRUE(noteEvents.empty());
        }
        else
        {
            ASSERT_EQ(noteEvents.size(), 1u);
            EXPECT_EQ(noteEvents[0].string, row.expectedString);
        }
    }
}

// Holds two technique keys at once. The one pressed last wins, and letting it go brings back the
// one still down rather than the normal pick. Index 0 in each pair of events is the pick contact,
// index 1 the note.
TEST_F(RouterFixture, TechniqueKeysSetTheHeldTechniqueSilently)
{
    juce::MidiBuffer press;
    noteOn(press, 2, 8, 100, 0);  // light mute
    noteOn(press, 2, 11, 100, 1); // legato / slide, pressed later
    noteOn(press, 2, 60, 100, 2);
    ASSERT_TRUE(routeBlock(press, 512));
    auto events = drain();
    ASSERT_EQ(events.size(), 2u) << "technique keys make no sound";
    EXPECT_EQ(events[1].technique, TechniqueCode::LegatoSlide);

    juce::MidiBuffer releaseLatest;
    noteOff(releaseLatest, 2, 11, 0); // swallowed: no NoteOff
    noteOn(releaseLatest, 2, 62, 100, 1);
    ASSERT_TRUE(routeBlock(releaseLatest, 512));
    events = drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].technique, TechniqueCode::LightMute) << "key 8 is still held";

    // Technique keys switched off while 8 is down: the held keys are forgotten, its note-off is
    // still swallowed, and notes 8..17 are plain notes again.
    scheduler->applyTechniqueSettings(settings, false);
    EXPECT_EQ(scheduler->resolveTechnique(2, 60, 1.0f), TechniqueCode::NormalPick) << "key 8 is forgotten";
    juce::MidiBuffer switchedOff;
    // This key went down while technique keys were on, so its release must still be swallowed by
    // its consumed mark. Otherwise a NoteOff without a note would make three events instead of
    // two.
    noteOff(switchedOff, 2, 8, 0);
    noteOn(switchedOff, 2, 12, 100, 1); // below the range: dropped
    noteOn(switchedOff, 2, 63, 100, 2);
    ASSERT_TRUE(routeBlock(switchedOff, 512));
    events = drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].note, 63);
    EXPECT_EQ(events[1].technique, TechniqueCode::NormalPick);
    // The release has cleared the mark of key 8, and key 12, pressed after the switch-off, was
    // never marked.
    EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[1][8], 0);
    EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[1][12], 0);
}

TEST_F(RouterFixture, TechniqueKeysCoverNotes8To17Only)
{
    // Starts one note below the range and ends one above it, so both edges are checked. A key's
    // technique code is its note minus 7: key 8 gives 1 and key 17 gives 10.
    for (int note = 7; note <= 18; ++note)
    {
        SCOPED_TRACE(note);
        scheduler->reset();
        juce::MidiBuffer midi;
        noteOn(midi, 1, note, 100, 0);
        ASSERT_TRUE(route(midi));
        const bool techniqueKey = note >= 8 && note <= 17;
        EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[0][note], techniqueKey ? 1 : 0);
        if (techniqueKey)
        {
            EXPECT_EQ(scheduler->resolveTechnique(1, 60, 1.0f), static_cast<TechniqueCode>(note - 7));
        }
    }
}

// Sustain turns on at 64, the middle of the controller's range. The wheel sends its low seven bits
// first, so 0x00 0x40 is 8192, the centre. The top, 16383, gives 2 * 8191 / 8192 = 1.999755859375,
// which a float holds exactly, so plain equality works.
TEST_F(RouterFixture, SustainAndPitchWheelValues)
{
    struct Row
    {
        std::vector<int> bytes;
        Kind kind;
        float value;
    };
    const std::vector<Row> rows = {
        { { 0xB0, 64, 63 }, Kind::Sustain, 0.0f },
        { { 0xB0, 64, 64 }, Kind::Sustain, 1.0f },
        { { 0xB0, 64, 127 }, Kind::Sustain, 1.0f },
        { { 0xE0, 0x00, 0x40 }, Kind::PitchBend, 0.0f },
        { { 0xE0, 0x7F, 0x7F }, Kind::PitchBend, 1.999755859375f },
        { { 0xE0, 0x00, 0x00 }, Kind::PitchBend, -2.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message()
                     << "message " << std::hex << row.bytes[0] << " " << row.bytes[1] << " " << row.bytes[2]);
        scheduler->reset();
        SchedulerProbe::sampleClock(*scheduler) = 100;
        juce::MidiBuffer midi;
        addRaw(midi, row.bytes, 5);
        ASSERT_TRUE(route(midi));
        const auto events = drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, row.kind);
        EXPECT_EQ(events[0].value, row.value);
        // Controllers wait out the same look-ahead as notes. Without it a pedal or bend would take
        // effect 960 samples ahead of the notes it was played with.
        EXPECT_EQ(events[0].time, 100u + 5u + 960u);
        EXPECT_EQ(events[0].channel, 1);
        expectControllerShape(events[0]);
    }
}

// Controllers 120 and 123 forget the channel's held notes and its open legato window, while 121
// keeps both. All three drop the pinned string and the held technique keys.
TEST_F(RouterFixture, ChannelControllersCleanUpTheirChannel)
{
    struct Row
    {
        int controller;
        Kind kind;
        bool clearsNotes;
    };
    for (const auto& row : { Row { 120, Kind::AllSoundOff, true }, Row { 121, Kind::ResetControllers, false },
                             Row { 123, Kind::AllNotesOff, true } })
    {
        SCOPED_TRACE(row.controller);
        scheduler->reset();
        useManualAllocation();
        juce::MidiBuffer setup;
        noteOn(setup, 4, 62, 100, 0);
        // 400 samples after note 62 is more than 8 ms (384 samples at 48 kHz), so the overlap
        // counts as possible legato and not as a chord.
        noteOn(setup, 4, 64, 100, 400); // opens a legato window with 62
        noteOn(setup, 4, 9, 100, 400);  // technique key, still down
        noteOn(setup, 4, 3, 100, 401);  // key switch, still down
        noteOn(setup, 5, 60, 100, 401); // another channel
        ASSERT_TRUE(routeBlock(setup, 512));
        ASSERT_EQ(SchedulerProbe::pendingLegato(*scheduler)[3].active, 1);

        juce::MidiBuffer control;
        addRaw(control, { 0xB3, row.controller, 0 }, 0);
        ASSERT_TRUE(route(control));

        EXPECT_EQ(SchedulerProbe::manualString(*scheduler)[3], -1);
        // Index 1 is technique key 9, counted from key 8.
        EXPECT_EQ(SchedulerProbe::techniqueKeyCount(*scheduler)[3][1], 0);
        EXPECT_EQ(SchedulerProbe::techniqueKeyStamp(*scheduler)[3][1], 0u);
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[3][62], row.clearsNotes ? 0 : 1);
        EXPECT_EQ(SchedulerProbe::hasLastNoteOn(*scheduler)[3], row.clearsNotes ? 0 : 1);
        EXPECT_EQ(SchedulerProbe::pendingLegato(*scheduler)[3].active, row.clearsNotes ? 0 : 1);
        // Keys 9 and 3 are still physically down. Their marks must stay, or their later releases
        // would come through as NoteOffs for notes that never sounded.
        EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[3][9], 1) << "consumed keys survive every controller";
        EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[3][3], 1);
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[4][60], 1) << "other channels are untouched";

        // After 120 and 123 the late note-off of a note held before only pushes a NoteOff; 121
        // leaves the legato window open, so the release still makes the legato move.
        juce::MidiBuffer late;
        // The clock stands at 512 after the setup block, so this release falls at 513. Note 64
        // sounds at 400 + 960 = 1360, which puts the release inside the legato window if the
        // controller has left it open.
        noteOff(late, 4, 62, 1);
        ASSERT_TRUE(route(late));

        // The setup block was not drained, so its events can turn up here as well. Counting by
        // kind keeps them apart from what the controller and the late release push.
        int controllerEvents = 0;
        int stops = 0;
        int noteOffs = 0;
        for (const auto& event : drain())
        {
            if (event.kind == row.kind)
            {
                ++controllerEvents;
                EXPECT_EQ(event.channel, 4);
                expectControllerShape(event);
            }
            stops += event.kind == Kind::StopPickContact ? 1 : 0;
            noteOffs += event.kind == Kind::NoteOff ? 1 : 0;
        }
        EXPECT_EQ(controllerEvents, 1);
        EXPECT_EQ(noteOffs, 1);
        EXPECT_EQ(stops, row.clearsNotes ? 0 : 1);
    }
}

// The volume message shares its status byte with sustain and the channel-mode controllers, so the
// router has to tell them apart by controller number.
TEST_F(RouterFixture, OtherMessagesAreIgnored)
{
    juce::MidiBuffer midi;
    addRaw(midi, { 0xB0, 7, 100 }, 0);     // volume
    addRaw(midi, { 0xC0, 5 }, 0);          // program change
    addRaw(midi, { 0xD0, 40 }, 0);         // channel pressure
    addRaw(midi, { 0xA0, 60, 40 }, 0);     // poly aftertouch
    addRaw(midi, { 0xF8 }, 0);             // clock
    addRaw(midi, { 0xF0, 0x7E, 0xF7 }, 0); // system exclusive
    addRaw(midi, { 0x3C, 0x40, 0x40 }, 0); // data bytes without a status
    ASSERT_TRUE(route(midi));
    EXPECT_TRUE(scheduler->isEmpty());
}

// Truncated messages can sit in a MidiBuffer. Reading past the end would pick up the next
// event's bytes and push something; a skipped one pushes nothing and changes no table.
TEST_F(RouterFixture, TruncatedMessagesAreSkipped)
{
    // Each entry has a status the router handles but lacks at least one data byte. In { 0xB0, 123
    // } the controller is already known, yet the message is still skipped because its value is
    // missing. { 0x90, 8 } would mark a technique key if it were taken for a full note-on.
    const std::vector<std::vector<int>> truncated = {
        { 0x90 }, { 0x90, 60 }, { 0x80, 60 }, { 0xB0, 123 }, { 0xB0, 64 }, { 0xE0, 0x00 }, { 0x90, 8 },
    };
    for (const auto& bytes : truncated)
    {
        SCOPED_TRACE(::testing::Message() << "size " << bytes.size() << " status " << std::hex << bytes[0]);
        scheduler->reset();
        juce::MidiBuffer midi;
        // The same bytes stand once before a valid note and once at the very end, where no further
        // event follows. The valid note must give its usual two events, which also shows that a
        // skipped message does not stop the block.
        addRaw(midi, bytes, 3);
        noteOn(midi, 1, 64, 100, 4);
        addRaw(midi, bytes, 5); // last in the buffer, too
        ASSERT_TRUE(route(midi));
        const auto events = drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].note, 64);
        EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[0][8], 0);
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][60], 0);
    }
}

// Data bytes above 127 are limited to 127, not masked: 200 becomes 127, where masking would give
// 72. The note-off's 255 ends at 127 too, so it releases the same table entry. Velocity 255 gives
// 1.0, not 255 / 127. Free voices are needed because no string reaches note 127.
TEST_F(RouterFixture, MalformedDataBytesNeverIndexOutsideTheTables)
{
    settings.allocationMode = static_cast<int32_t>(StringAllocationMode::FreeVoices);
    juce::MidiBuffer midi;
    addRaw(midi, { 0x9F, 200, 255 }, 0);
    addRaw(midi, { 0x8F, 255, 0 }, 1);
    ASSERT_TRUE(route(midi));
    const auto events = drain();
    ASSERT_EQ(events.size(), 3u);
    for (const auto& event : events)
    {
        EXPECT_EQ(event.note, 127);
        EXPECT_EQ(event.channel, 16);
    }
    EXPECT_EQ(events[0].value, 1.0f);
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[15][127], 0);
}

// Four messages share sample 9, so their events have equal times and only the push order can
// separate them. Without look-ahead there are no pick contacts in between. If ties came out in
// another order, a note-off could overtake its own note-on.
TEST_F(RouterFixture, EventsKeepTheBufferOrder)
{
    SchedulerProbe::lookahead(*scheduler) = 0;
    settings.prePickMs = 0.0f;
    settings.allocationMode = static_cast<int32_t>(StringAllocationMode::FreeVoices);
    juce::MidiBuffer midi;
    noteOn(midi, 1, 60, 100, 9);
    addRaw(midi, { 0xB0, 64, 127 }, 9);
    noteOn(midi, 2, 50, 100, 9);
    noteOff(midi, 1, 60, 9);
    noteOn(midi, 1, 55, 100, 2);  // earlier sample: MidiBuffer keeps it first
    noteOn(midi, 1, 57, 100, 40); // past the block end: counts as the last sample
    ASSERT_TRUE(route(midi, 32));

    const auto events = drain();
    const std::vector<std::pair<Kind, int>> expected = {
        { Kind::NoteOn, 55 }, { Kind::NoteOn, 60 },  { Kind::Sustain, 60 },
        { Kind::NoteOn, 50 }, { Kind::NoteOff, 60 }, { Kind::NoteOn, 57 },
    };
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, expected[i].first);
        EXPECT_EQ(events[i].note, expected[i].second);
    }
    EXPECT_EQ(events[0].time, 2u);
    // With the clock at 0 and no look-ahead, position 40 in a 32-sample block comes out as time
    // 32, not 40.
    EXPECT_EQ(events.back().time, 32u);
}

// An overflow does more than lose one event: the heap is emptied, the held notes are cleared and
// routing stops for the block. The caller learns of it from the false return value.
TEST_F(RouterFixture, FullHeapDropsTheRestOfTheBlock)
{
    // Leaves exactly one free place, so the overflow falls between a note's contact and its onset.
    for (int32_t i = 0; i < PerformanceScheduler::capacity - 1; ++i)
        scheduler->pushEvent(ScheduledEvent {});
    // Set by hand, since this note was never routed. It can only go back to 0 if the overflow
    // clears the whole table.
    SchedulerProbe::heldNotes(*scheduler)[0][50] = 1;

    juce::MidiBuffer midi;
    noteOn(midi, 1, 60, 100, 0); // its contact fills the heap, its note overflows it
    noteOn(midi, 1, 62, 100, 1);
    EXPECT_FALSE(route(midi));
    EXPECT_TRUE(scheduler->isEmpty()) << "nothing after the overflow is routed";
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][50], 0);
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][62], 0);
}

// Legato from overlap, with 10 ms of look-ahead at 48 kHz: 60 is held, 62 arrives 100 ms later,
// and 60 is released while 62 still waits in the heap.
TEST_F(RouterFixture, ReleasingTheHeldNoteInsideTheWindowMakesALegatoMove)
{
    // The window closes when note 62 sounds, 480 samples after it arrives. A release at 479 is
    // therefore the last that counts, and one at 500 is too late. The 300-sample gap is below 8 ms
    // (384 samples), so the two notes count as struck together.
    struct Row
    {
        const char* name;
        int secondNoteGapSamples; // 62 after 60
        int releaseAfterSamples;  // release of 60 after 62
        bool legatoMove;
    };
    const std::vector<Row> rows = {
        { "release 200 samples later", 4800, 200, true },
        { "release at the window's last sample", 4800, 479, true },
        { "release after the window", 4800, 500, false },
        { "notes within 8 ms never open a window", 300, 100, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        scheduler->reset();
        settings.prePickMs = 10.0f;
        SchedulerProbe::lookahead(*scheduler) = 480;

        juce::MidiBuffer first;
        noteOn(first, 1, 60, 100, 0);
        ASSERT_TRUE(routeBlock(first, row.secondNoteGapSamples));
        juce::MidiBuffer second;
        noteOn(second, 1, 62, 100, 0);
        noteOff(second, 1, 60, row.releaseAfterSamples);
        ASSERT_TRUE(route(second, 1024));

        const auto arrival = static_cast<uint64_t>(row.secondNoteGapSamples);
        const ScheduledEvent* queued = nullptr;
        const ScheduledEvent* stop = nullptr;
        // Kept in a local because the two pointers below point into it.
        const auto events = drain();
        for (const auto& event : events)
        {
            if (event.kind == Kind::NoteOn && event.note == 62)
                queued = &event;
            if (event.kind == Kind::StopPickContact)
                stop = &event;
        }
        ASSERT_NE(queued, nullptr);
        // The release changes a note that is already waiting in the heap: its legato hint goes
        // from 0 to 1 before it is due.
        EXPECT_EQ(queued->legatoHint, row.legatoMove ? 1 : 0);
        ASSERT_EQ(stop != nullptr, row.legatoMove);
        if (stop != nullptr)
        {
            // The stop falls at the release itself, with no look-ahead added: 4800 + 200 = 5000 in
            // the first row. Its source key is that of the waiting note, which ties the two
            // together.
            EXPECT_EQ(stop->time, arrival + static_cast<uint64_t>(row.releaseAfterSamples));
            EXPECT_EQ(stop->sourceKey, queued->sourceKey);
            EXPECT_EQ(stop->note, 60);
            EXPECT_EQ(stop->string, -1);
            EXPECT_EQ(stop->leadSamples, 0);
            EXPECT_EQ(stop->technique, TechniqueCode::Unresolved);
        }
        EXPECT_EQ(SchedulerProbe::pendingLegato(*scheduler)[0].active, 0) << "the release closes the window";
    }
}

// A pinned string settles the move at once: note 62 carries the legato hint when it is routed,
// without waiting for note 60 to be released.
TEST_F(RouterFixture, KeySwitchedNoteWithLegatoOnSlidesFromTheHeldNote)
{
    useManualAllocation();
    juce::MidiBuffer hold;
    noteOn(hold, 1, 60, 100, 0);
    ASSERT_TRUE(routeBlock(hold, 1000));
    juce::MidiBuffer next;
    noteOn(next, 1, 4, 100, 0); // string slot 4
    noteOn(next, 1, 62, 100, 1);
    ASSERT_TRUE(route(next));
    const auto events = drain();
    // A contact and an onset for each of the two notes; the key switch adds none. The last event
    // is the onset of 62, at 1001 + 960.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back().legatoHint, 1);
    EXPECT_EQ(events.back().string, 4);
    EXPECT_EQ(SchedulerProbe::pendingLegato(*scheduler)[0].active, 0) << "a key-switched note opens no window";
}

// In strum mode a chord note is captured without a sound; the strum key plays it one look-ahead
// later (pick contact at the key's own sample) and its key-up is swallowed; the chord note's key-up
// releases its string instead of pushing a NoteOff.
TEST_F(RouterFixture, StrumModeCapturesSilentlyAndStrumKeysPlayTheChord)
{
    SchedulerProbe::strumState(*scheduler).enabled = 1;
    juce::MidiBuffer midi;
    noteOn(midi, 7, 64, 100, 0);
    ASSERT_TRUE(route(midi));
    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[6][64], 1);
    // Note 64 is the open high E, string slot 5. Each slot of a chord holds the note its string
    // plays, or -1.
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[6].notes[5], 64);
    EXPECT_EQ(lastStrumChannel, 7) << "the chord now holds the note";

    midi.clear();
    // Put back to 1 so that the next check shows the strum key moving the channel by itself, not
    // the captured note from before.
    lastStrumChannel = 1;
    noteOn(midi, 7, 91, 127, 1);
    noteOff(midi, 7, 91, 2);
    noteOff(midi, 7, 64, 3);
    ASSERT_TRUE(route(midi));
    EXPECT_EQ(lastStrumChannel, 7);
    EXPECT_EQ(SchedulerProbe::consumedKeys(*scheduler)[6][91], 0);

    const uint64_t lookahead = static_cast<uint64_t>(SchedulerProbe::lookahead(*scheduler));
    // The clock has not moved between the two calls, so the times follow from the positions:
    // contact at 1, pluck at 1 + look-ahead, release at 3 + look-ahead. The release has the
    // pluck's source key, which tells it which sounding string to let go.
    const auto events = drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::StrumPickContact);
    EXPECT_EQ(events[0].time, 1u);
    EXPECT_EQ(events[1].kind, Kind::StrumPluck);
    EXPECT_EQ(events[1].time, 1u + lookahead);
    EXPECT_EQ(events[1].string, 5);
    EXPECT_EQ(events[1].channel, 7);
    EXPECT_TRUE(SourceKey::isStrum(events[1].sourceKey));
    EXPECT_EQ(events[2].kind, Kind::StrumRelease);
    EXPECT_EQ(events[2].time, 3u + lookahead);
    EXPECT_EQ(events[2].sourceKey, events[1].sourceKey);
}

// Outside strum mode the note-off of an unplayable note still pushes an event. Here it must push
// nothing, because the note was never captured.
TEST_F(RouterFixture, StrumModeIgnoresNotesNoStringCanPlay)
{
    SchedulerProbe::strumState(*scheduler).enabled = 1;
    juce::MidiBuffer midi;
    noteOn(midi, 1, 39, 100, 0);
    noteOff(midi, 1, 39, 1);
    noteOn(midi, 1, 89 + 1, 100, 2); // above fret 24 of the top string, and no strum key
    noteOff(midi, 1, 90, 3);
    ASSERT_TRUE(route(midi));
    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][39], 0);
    EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][90], 0);
}

// A key switch in "Manual / Next note" pins the next captured note to its string, even where
// another string would be cheaper; the key switch itself never moves the strum channel.
TEST_F(RouterFixture, StrumCaptureKeepsTheKeySwitchedString)
{
    // The key switch and the note go through separate routers, so the pin has to survive in the
    // scheduler. Note 57 is fret 7 on string 2 and fret 2 on string 3; the pin must win over the
    // lower fret.
    useManualAllocation();
    SchedulerProbe::strumState(*scheduler).enabled = 1;
    juce::MidiBuffer midi;
    noteOn(midi, 4, 2, 100, 0);
    ASSERT_TRUE(route(midi));
    EXPECT_EQ(lastStrumChannel, 1);

    midi.clear();
    noteOn(midi, 4, 57, 100, 1);
    ASSERT_TRUE(route(midi));
    EXPECT_EQ(SchedulerProbe::captureString(*scheduler)[3][57], 2);
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[3].notes[2], 57);
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[3].notes[3], -1);
    EXPECT_EQ(lastStrumChannel, 4);
}

// Unlike notes played outside strum mode, a captured chord is let go by controller 121 as well as
// by 120 and 123. Note 60 sits on string slot 4, whose entry must go back to -1.
TEST_F(RouterFixture, ChannelControllersReleaseTheStrumChord)
{
    for (const int controllerNumber : { 120, 121, 123 })
    {
        SCOPED_TRACE("controller " + std::to_string(controllerNumber));
        scheduler->reset();
        SchedulerProbe::strumState(*scheduler).enabled = 1;
        juce::MidiBuffer midi;
        noteOn(midi, 2, 60, 100, 0);
        noteOn(midi, 2, 91, 100, 1);
        addRaw(midi, { 0xB1, controllerNumber, 0 }, 100);
        ASSERT_TRUE(route(midi));
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[1][60], 0);
        EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[1].notes[4], -1);

        const auto events = drain();
        const auto release = std::find_if(events.begin(), events.end(),
                                          [](const ScheduledEvent& e) { return e.kind == Kind::StrumRelease; });
        ASSERT_NE(release, events.end());
        // The strum is plucked one look-ahead after sample 1, so at sample 100 it is still
        // waiting. Its release may come no later than one look-ahead after the controller.
        EXPECT_LE(release->time, 100u + static_cast<uint64_t>(SchedulerProbe::lookahead(*scheduler)));
    }
}

TEST_F(RouterFixture, RoutingDoesNotAllocate)
{
    useManualAllocation();
    juce::MidiBuffer midi;
    // The buffer is filled before the counter exists, because building messages allocates. The mix
    // covers all 16 channels, notes, bends, releases and key switches on channel 1, and ends with
    // a channel clean-up.
    for (int i = 0; i < 64; ++i)
    {
        noteOn(midi, 1 + i % 16, 40 + i % 40, 1 + i, i);
        addRaw(midi, { 0xE0 | (i % 16), i, 64 }, i);
        noteOff(midi, 1 + i % 16, 40 + (i + 3) % 40, i);
        noteOn(midi, 1, i % 8, 100, i);
    }
    addRaw(midi, { 0xB0, 123, 0 }, 100);

    AllocationCounter counter;
    MidiRouter router(*scheduler, settings, keySwitches, lastStrumChannel);
    // Success matters here as well: an overflow would end routing early and leave part of the
    // block uncounted.
    ASSERT_TRUE(router.route(midi, 128));
    EXPECT_EQ(counter.count(), 0u);
}

// Capture, voicing, strums, withdrawn notes and chord releases all stay on fixed tables.
TEST_F(RouterFixture, StrumRoutingDoesNotAllocate)
{
    SchedulerProbe::strumState(*scheduler).enabled = 1;
    juce::MidiBuffer midi;
    for (int i = 0; i < 32; ++i)
    {
        // Steps of 7 over 48 notes give 32 different notes from 40 to 87. The releases step by 5,
        // so they name the note just captured only in rounds 0 and 24 and otherwise hit older
        // notes or ones that are not held.
        noteOn(midi, 1 + i % 4, 40 + (i * 7) % 48, 100, i * 4);
        noteOn(midi, 1 + i % 4, i % 2 == 0 ? 91 : 89, 1 + i * 3, i * 4 + 1);
        noteOff(midi, 1 + i % 4, 40 + (i * 5) % 48, i * 4 + 2);
    }
    addRaw(midi, { 0xB2, 123, 0 }, 200);

    AllocationCounter counter;
    MidiRouter router(*scheduler, settings, keySwitches, lastStrumChannel);
    ASSERT_TRUE(router.route(midi, 256));
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_FALSE(scheduler->isEmpty());
}

// The host's view: a block full of MIDI, truncated messages included, goes through processBlock
// without allocating and leaves the MIDI buffer empty.
TEST(MidiRouting, ProcessBlockRoutesWithoutAllocating)
{
    ProcessorHarness harness(48000.0, 256);
    auto& processor = harness.processor();
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi); // settles the first block's structural reset

    for (int i = 0; i < 48; ++i)
    {
        // The last round plays note 87 at sample 235 and releases it at 237, so every message lies
        // inside the 256-sample block.
        noteOn(midi, 1 + i % 3, 40 + i, 100, i * 5);
        addRaw(midi, { 0xB0, 64, i % 2 == 0 ? 127 : 0 }, i * 5);
        noteOff(midi, 1 + i % 3, 40 + i, i * 5 + 2);
    }
    addRaw(midi, { 0x90, 60 }, 250);
    addRaw(midi, { 0xE0 }, 251);
    addRaw(midi, { 0xB0, 123, 0 }, 255);

    {
        // Created after all the MIDI has been written, so it counts the processBlock call and not
        // the test's own preparation.
        AllocationCounter counter;
        processor.processBlock(buffer, midi);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_TRUE(midi.isEmpty());
}

#include "engine/SchedulerProbe.h"
#include "StrumFixture.h"

#include <algorithm>
#include <string>

namespace
{
using Kind = PerformanceEventKind;

std::vector<ScheduledEvent> withKey(const std::vector<ScheduledEvent>& events, uint64_t key)
{
    std::vector<ScheduledEvent> out;
    for (const auto& event : events)
        if (event.sourceKey == key)
            out.push_back(event);
    return out;
}

bool hasKind(const std::vector<ScheduledEvent>& events, Kind kind)
{
    return std::any_of(events.begin(), events.end(), [kind](const ScheduledEvent& e) { return e.kind == kind; });
}
} // namespace

// A released chord note whose pluck still lies ahead never sounds and stops at the key-up; one
// already plucked stops one look-ahead after the key-up, like an ordinary note-off.
TEST_F(StrumFixture, ReleasingACapturedNoteStopsItsString)
{
    struct Row
    {
        std::string name;
        int32_t note;
        int32_t string;
        int64_t arrivalFromPluck; // key-up time relative to the pluck
        bool pluckKept;
    };
    const Row rows[] = {
        { "pluck still 30 ms ahead", 64, 5, -lookahead - 1440, false },
        { "pluck already due", 40, 0, -lookahead + 100, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        scheduler->reset();
        capture({ 40, 45, 50, 55, 59, 64 });
        ASSERT_TRUE(strum(downKey, 0.5f, 0));
        const StrumRecord record = SchedulerProbe::strumRecords(*scheduler)[0][row.string];
        ASSERT_EQ(record.note, row.note);
        const uint64_t arrival = static_cast<uint64_t>(static_cast<int64_t>(record.pluckTime) + row.arrivalFromPluck);

        ASSERT_TRUE(scheduler->releaseChordNote(0, 1, row.note, arrival));
        const auto events = withKey(drain(), record.sourceKey);
        EXPECT_EQ(hasKind(events, Kind::StrumPluck), row.pluckKept);
        EXPECT_EQ(hasKind(events, Kind::StrumPickContact), row.pluckKept);
        const auto releases = ofKind(events, Kind::StrumRelease);
        ASSERT_EQ(releases.size(), 1u);
        EXPECT_EQ(releases[0].time, row.pluckKept ? arrival + lookahead : arrival);
        EXPECT_EQ(releases[0].note, row.note);

        // The rest of the chord stays and is voiced for the next strum.
        EXPECT_EQ(SchedulerProbe::strumRecords(*scheduler)[0][row.string].sourceKey, 0u);
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[0][row.note], 0);
        EXPECT_EQ(SchedulerProbe::captureString(*scheduler)[0][row.note], -1);
        EXPECT_EQ(std::count(std::begin(SchedulerProbe::strumChords(*scheduler)[0].notes),
                             std::end(SchedulerProbe::strumChords(*scheduler)[0].notes), -1),
                  3);
    }
}

TEST_F(StrumFixture, ANoteCapturedTwiceStopsOnItsLastRelease)
{
    capture({ 64, 64 });
    ASSERT_TRUE(strum(downKey, 1.0f, 0));
    drain();
    ASSERT_TRUE(scheduler->releaseChordNote(0, 1, 64, 5000));
    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[5], 64);

    ASSERT_TRUE(scheduler->releaseChordNote(0, 1, 64, 6000));
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[5], -1);
    const auto releases = ofKind(drain(), Kind::StrumRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].time, 6000u + lookahead);

    // A note never captured (or already released) does nothing.
    ASSERT_TRUE(scheduler->releaseChordNote(0, 1, 64, 7000));
    ASSERT_TRUE(scheduler->releaseChordNote(0, 1, 30, 7000));
    EXPECT_TRUE(scheduler->isEmpty());
}

// Strumming a string again with the same note strikes the ringing voice first and only then
// releases the old key, at the same sample; a changed note releases the old one first.
TEST_F(StrumFixture, StrummingAgainReleasesOrRestrikesEachString)
{
    capture({ 55 });
    ASSERT_TRUE(strum(downKey, 1.0f, 0));
    const StrumRecord first = SchedulerProbe::strumRecords(*scheduler)[0][3];
    drain();

    ASSERT_TRUE(strum(downKey, 1.0f, 10000));
    auto events = drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::StrumPickContact);
    EXPECT_EQ(events[1].kind, Kind::StrumPluck);
    EXPECT_EQ(events[2].kind, Kind::StrumRelease);
    EXPECT_EQ(events[2].sourceKey, first.sourceKey);
    EXPECT_EQ(events[2].time, events[1].time);
    EXPECT_NE(events[1].sourceKey, first.sourceKey);
    const StrumRecord second = SchedulerProbe::strumRecords(*scheduler)[0][3];

    // With 57 added the cheapest voicing moves 55 to string 2 and puts 57 on string 3.
    capture({ 57 });
    ASSERT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[2], 55);
    ASSERT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[3], 57);
    ASSERT_TRUE(strum(downKey, 1.0f, 20000));
    events = drain();
    const auto onString3 = std::find_if(events.begin(), events.end(), [](const ScheduledEvent& e) {
        return e.kind == Kind::StrumPluck && e.string == 3;
    });
    ASSERT_NE(onString3, events.end());
    const auto release = std::find_if(events.begin(), events.end(), [&](const ScheduledEvent& e) {
        return e.kind == Kind::StrumRelease && e.sourceKey == second.sourceKey;
    });
    ASSERT_NE(release, events.end());
    EXPECT_EQ(release->time, onString3->time);
    EXPECT_EQ(release->note, 55);
    EXPECT_LT(release - events.begin(), onString3 - events.begin()) << "the old note stops before the new pluck";
    EXPECT_EQ(ofKind(events, Kind::StrumRelease).size(), 1u) << "string 2 had nothing to release";
}

// A strum key pressed while the previous strum still unrolls withdraws the strings that strum has
// not reached by the time the new one starts.
TEST_F(StrumFixture, StrummingAgainWithdrawsTheUnplayedNotesOfTheLastStrum)
{
    capture({ 40, 45, 50, 55, 59, 64 });
    ASSERT_TRUE(strum(downKey, 0.5f, 0));
    StrumRecord before[6];
    std::copy(SchedulerProbe::strumRecords(*scheduler)[0], SchedulerProbe::strumRecords(*scheduler)[0] + 6, before);

    const uint64_t arrival = 1000;
    const uint64_t newStart = arrival + lookahead;
    ASSERT_TRUE(strum(downKey, 0.5f, arrival));
    const auto events = drain();

    int withdrawn = 0;
    for (int s = 0; s < 6; ++s)
    {
        SCOPED_TRACE("string " + std::to_string(s));
        const auto old = withKey(events, before[s].sourceKey);
        const auto releases = ofKind(old, Kind::StrumRelease);
        ASSERT_EQ(releases.size(), 1u);
        if (before[s].pluckTime >= newStart)
        {
            ++withdrawn;
            EXPECT_FALSE(hasKind(old, Kind::StrumPluck));
            EXPECT_FALSE(hasKind(old, Kind::StrumPickContact));
            EXPECT_EQ(releases[0].time, arrival);
        }
        else
        {
            EXPECT_TRUE(hasKind(old, Kind::StrumPluck));
            EXPECT_GE(releases[0].time, newStart) << "a played note rings until its string is struck again";
        }
    }
    EXPECT_EQ(withdrawn, 3); // strings 3 to 5 lie beyond 1000 samples into a 1920-sample strum
    EXPECT_EQ(ofKind(events, Kind::StrumPluck).size(), 9u);
}

// Controllers 120, 121 and 123 clear the chord: every strum note of the channel stops no later
// than one look-ahead after the message, a muted strum's own later releases included.
TEST_F(StrumFixture, ReleasingTheChordStopsEveryNoteAndClearsTheCapture)
{
    struct Row
    {
        std::string name;
        std::initializer_list<int32_t> chord;
    };
    const Row rows[] = { { "chord strum", { 48, 52, 55, 60, 64 } }, { "muted strum", {} } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        scheduler->reset();
        capture(row.chord, 2);
        capture({ 60 }, 3); // another channel keeps its chord
        ASSERT_TRUE(strum(downKey, 1.0f, 0, 2));
        StrumRecord before[6];
        std::copy(SchedulerProbe::strumRecords(*scheduler)[1], SchedulerProbe::strumRecords(*scheduler)[1] + 6, before);
        const uint64_t arrival = 600;
        ASSERT_TRUE(scheduler->releaseStrumChord(1, arrival, 2));

        const auto events = drain();
        for (const auto& event : events)
        {
            if (event.kind == Kind::StrumRelease)
            {
                EXPECT_LE(event.time, arrival + lookahead);
            }
            else if (event.kind == Kind::StrumPluck)
            {
                EXPECT_LT(event.time, arrival + lookahead);
            }
        }
        for (const auto& record : before)
        {
            if (record.sourceKey == 0)
                continue;
            EXPECT_TRUE(hasKind(withKey(events, record.sourceKey), Kind::StrumRelease)) << "note " << record.note;
        }
        for (int n = 0; n < 128; ++n)
        {
            EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[1][n], 0);
            EXPECT_EQ(SchedulerProbe::captureString(*scheduler)[1][n], -1);
        }
        for (int s = 0; s < 8; ++s)
        {
            EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[1].notes[s], -1);
            EXPECT_EQ(SchedulerProbe::strumRecords(*scheduler)[1][s].sourceKey, 0u);
        }
        EXPECT_EQ(SchedulerProbe::heldNotes(*scheduler)[2][60], 1);
    }
}

TEST_F(StrumFixture, OutOfRangeChannelsNotesAndKeysTouchNothing)
{
    scheduler->captureChordNote(-1, 60, -1);
    scheduler->captureChordNote(16, 60, -1);
    scheduler->captureChordNote(0, 128, -1);
    scheduler->captureChordNote(0, -1, -1);
    scheduler->captureChordNote(0, 60, 8);  // no string 8
    scheduler->captureChordNote(0, 60, 5);  // string 5 starts at 64
    scheduler->captureChordNote(0, 39, -1); // below the lowest string
    scheduler->captureChordNote(0, 89, -1); // above the highest string's fret 24
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[s], -1);
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).captureStampCounter, 0u);

    EXPECT_TRUE(scheduler->releaseChordNote(16, 17, 60, 0));
    EXPECT_TRUE(scheduler->releaseChordNote(0, 1, 128, 0));
    EXPECT_TRUE(scheduler->releaseStrumChord(16, 0, 17));
    EXPECT_TRUE(scheduler->releaseStrumChord(-1, 0, 0));
    EXPECT_TRUE(scheduler->strum(16, 17, downKey, 1.0f, 0, lookahead));
    EXPECT_TRUE(scheduler->strum(0, 1, 90, 1.0f, 0, lookahead));
    EXPECT_TRUE(scheduler->isEmpty());
}

/*
 * Checks when strummed strings sound, how hard, in which order and with which technique, and how
 * settings and a full event heap change that. The tests capture notes, strum them and drain the
 * heap in time order, then split the events by kind and compare them with a curve or formula
 * worked out here. Expected times and velocities carry a tolerance because the scheduler jitters
 * both. State that events do not show is read, and in one case set, through SchedulerProbe. Tests
 * that run several strums from a table reset the scheduler before each row, so no chord or pending
 * event carries over.
 */
#include "engine/SchedulerProbe.h"
#include "StrumFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
using Kind = PerformanceEventKind;

// Indexed by string: the note each string gives at fret 0. Capturing exactly these notes therefore
// expects fret 0 throughout, and a muted strum is expected to play the same six.
constexpr int32_t openChord[6] = { 40, 45, 50, 55, 59, 64 };

// Strum curve positions of six strings for a 1920-sample strum, before jitter.
constexpr int64_t curveOffsets[6] = { 0, 329, 685, 1069, 1481, 1920 };
} // namespace

TEST_F(StrumFixture, DownStrumsRunFirstStringToLastAndUpStrumsTheReverse)
{
    struct Row
    {
        int32_t key;
        // The string expected at each position in time, not a position per string, so both
        // directions share curveOffsets.
        int32_t strings[6];
    };
    const Row rows[] = { { downKey, { 0, 1, 2, 3, 4, 5 } }, { upKey, { 5, 4, 3, 2, 1, 0 } } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE("strum key " + std::to_string(row.key));
        scheduler->reset();
        capture({ 40, 45, 50, 55, 59, 64 });
        const uint64_t arrival = 1000;
        // The first pluck lands one look-ahead after the key, here at 1480, which leaves room for
        // its pick contact 480 samples earlier, at 1000, the arrival itself.
        const uint64_t start = arrival + lookahead;
        ASSERT_TRUE(strum(row.key, 0.5f, arrival));

        const auto events = drain();
        const auto plucks = ofKind(events, Kind::StrumPluck);
        const auto contacts = ofKind(events, Kind::StrumPickContact);
        ASSERT_EQ(plucks.size(), 6u);
        ASSERT_EQ(contacts.size(), 6u);
        // Captured notes are still held, so a chord strum schedules no release of its own.
        EXPECT_TRUE(ofKind(events, Kind::StrumRelease).empty());

        // 40 ms at dynamics 0.5 and velocity 0.5 is 1920 samples; jitter moves a string by at
        // most 0.6 % of that, and the first string not at all.
        for (size_t j = 0; j < plucks.size(); ++j)
        {
            SCOPED_TRACE("position " + std::to_string(j));
            const auto& pluck = plucks[j];
            const int32_t s = row.strings[j];
            EXPECT_EQ(pluck.string, s);
            EXPECT_EQ(pluck.note, openChord[s]);
            EXPECT_EQ(pluck.fret, 0.0f);
            EXPECT_EQ(pluck.channel, 1);
            EXPECT_EQ(pluck.technique, TechniqueCode::NormalPick);
            EXPECT_TRUE(SourceKey::isStrum(pluck.sourceKey));
            // A pluck earlier than start would wrap in the unsigned subtraction; the signed cast
            // turns it back into a small negative offset that fails the check below.
            const auto offset = static_cast<int64_t>(pluck.time - start);
            // 0.6 % of 1920 is 11.52, widened to 12 for whole samples.
            EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(curveOffsets[j]), j == 0 ? 0.0 : 12.0);
            if (j > 0)
            {
                // The curve's smallest gap is 329 samples and two neighbours can close it by at
                // most 24, so jitter must not swap strings.
                EXPECT_GT(pluck.time, plucks[j - 1].time);
                EXPECT_NE(pluck.sourceKey, plucks[j - 1].sourceKey);
            }

            // Each pluck has its pick contact one lead earlier under the same key.
            const auto& contact = contacts[j];
            EXPECT_EQ(contact.sourceKey, pluck.sourceKey);
            EXPECT_EQ(contact.time, pluck.time - lookahead);
            EXPECT_EQ(contact.leadSamples, lookahead);
            EXPECT_EQ(contact.string, s);
            EXPECT_EQ(contact.value, pluck.value);
        }
        // The first string sounding is struck hardest: 0.985 of the key velocity before jitter.
        EXPECT_NEAR(plucks[0].value, 0.985f * 0.5f, 0.0175f * 0.5f);
    }
}

// The strum length D scales with 2^(2 dynamics (0.5 - velocity)); the last of six strings lands on
// D give or take the jitter, and later strings are struck softer.
TEST_F(StrumFixture, StrumLengthAndVelocitiesFollowTheDynamics)
{
    struct Row
    {
        float dynamics;
        float velocity;
        double lengthSamples;
    };
    // At dynamics 1 and velocity 1 the factor is 2^(2 * (0.5 - 1)) = 0.5, so 1920 becomes 960. At
    // dynamics 0 the exponent vanishes and velocity no longer matters.
    const Row rows[] = {
        { 0.5f, 0.5f, 1920.0 }, { 0.5f, 1.0f, 1920.0 / std::sqrt(2.0) },
        { 0.0f, 1.0f, 1920.0 }, { 0.0f, 0.1f, 1920.0 },
        { 1.0f, 1.0f, 960.0 },  { 1.0f, 0.0f, 1920.0 * std::exp2(2.0 * (0.5 - 1.0 / 127.0)) }, // velocity floor 1/127
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE("dynamics " + std::to_string(row.dynamics) + ", velocity " + std::to_string(row.velocity));
        scheduler->reset();
        // Settings go in before the capture because a call that switches the strum mode resets the
        // scheduler and drops the chord.
        scheduler->applyStrumSettings(40.0f, row.dynamics, 4242, true, false);
        capture({ 40, 45, 50, 55, 59, 64 });
        ASSERT_TRUE(strum(downKey, row.velocity, 0));
        const auto plucks = ofKind(drain(), Kind::StrumPluck);
        ASSERT_EQ(plucks.size(), 6u);

        // Measured from the first pluck, so the look-ahead cancels out.
        const double last = static_cast<double>(plucks.back().time - plucks.front().time);
        EXPECT_NEAR(last, row.lengthSamples, 0.006 * row.lengthSamples + 1.0);

        const float v = std::max(row.velocity, 1.0f / 127.0f);
        for (size_t j = 0; j < plucks.size(); ++j)
        {
            const float x = static_cast<float>(j) / 5.0f;
            // The factor falls from 0.985 on the first string to 0.93 on the last. At velocity 0,
            // v is already 1/127 and any factor below one would go under it, so the outer floor
            // decides all six values.
            const float expected = std::max(1.0f / 127.0f, (0.985f - 0.055f * x) * v);
            EXPECT_NEAR(plucks[j].value, expected, 0.0175f * v + 1e-6f) << "position " << j;
        }
    }
}

// With nothing captured a strum plays every open string heavily muted, each released again after
// 35 ms plus up to 15 ms at full velocity.
TEST_F(StrumFixture, MutedStrumReleasesEveryOpenStringWithinItsWindow)
{
    struct Row
    {
        float velocity;
        uint64_t ringSamples;
    };
    // At 48 kHz, 35 + 15 ms is 2400 samples and 35 + 7.5 ms is 2040.
    const Row rows[] = { { 1.0f, 2400 }, { 0.5f, 2040 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE("velocity " + std::to_string(row.velocity));
        scheduler->reset();
        // No capture follows the reset, and that alone makes this a muted strum.
        ASSERT_TRUE(strum(downKey, row.velocity, 0));
        const auto events = drain();
        const auto plucks = ofKind(events, Kind::StrumPluck);
        const auto releases = ofKind(events, Kind::StrumRelease);
        ASSERT_EQ(plucks.size(), 6u);
        ASSERT_EQ(releases.size(), 6u);
        for (size_t s = 0; s < plucks.size(); ++s)
        {
            EXPECT_EQ(plucks[s].note, openChord[s]);
            EXPECT_EQ(plucks[s].technique, TechniqueCode::HeavyMute);
            // Paired by source key, which ties a release to the one pluck it ends, whatever order
            // the releases come in.
            const auto release = std::find_if(releases.begin(), releases.end(), [&](const ScheduledEvent& e) {
                return e.sourceKey == plucks[s].sourceKey;
            });
            ASSERT_NE(release, releases.end()) << "string " << s;
            EXPECT_EQ(release->time, plucks[s].time + row.ringSamples);
            EXPECT_EQ(release->note, openChord[s]);
        }
    }
}

// Technique keys held on the channel apply to a chord strum, judged on the strum key's velocity.
TEST_F(StrumFixture, ChordStrumResolvesTheHeldTechnique)
{
    // Marks the key as held directly in the scheduler's state, so no key press has to be routed
    // first.
    SchedulerProbe::techniqueKeyCount(*scheduler)[0][3] = 1; // key 11: legato / slide
    SchedulerProbe::techniqueKeyStamp(*scheduler)[0][3] = 1;
    capture({ 48, 52 });
    ASSERT_TRUE(strum(downKey, 0.8f, 0));
    const auto plucks = ofKind(drain(), Kind::StrumPluck);
    ASSERT_EQ(plucks.size(), 2u);
    for (const auto& pluck : plucks)
    {
        EXPECT_EQ(pluck.technique, TechniqueCode::LegatoSlide);
        // Derived from whichever string the voicing chose: 48 on the string tuned to 45 must
        // report fret 3.
        EXPECT_EQ(pluck.fret, static_cast<float>(pluck.note - SchedulerProbe::openNotes(*scheduler)[pluck.string]));
    }
}

TEST_F(StrumFixture, LockedSeedRepeatsTheJitterExactlyAndUnlockedDoesNot)
{
    capture({ 40, 45, 50, 55, 59, 64 });
    uint64_t arrival = 0;
    // Plays one strum and returns its pluck offsets and velocities, relative to its start.
    auto playOnce = [&] {
        arrival += 100000;
        // EXPECT rather than ASSERT, since a fatal assertion returns void and this lambda returns
        // a vector.
        EXPECT_TRUE(strum(downKey, 0.6f, arrival));
        std::vector<double> shape;
        for (const auto& pluck : ofKind(drain(), Kind::StrumPluck))
            if (pluck.time >= arrival)
            {
                // Taking the arrival away makes strums at different times comparable, so equal
                // jitter gives exactly equal vectors.
                shape.push_back(static_cast<double>(pluck.time - arrival));
                shape.push_back(pluck.value);
            }
        return shape;
    };

    scheduler->applyStrumSettings(40.0f, 0.5f, 77, true, false);
    const auto locked = playOnce();
    EXPECT_NE(playOnce(), locked) << "the generator moves on between strums";
    scheduler->applyStrumSettings(40.0f, 0.5f, 78, true, false);
    EXPECT_NE(playOnce(), locked);
    // Going to 78 and back to 77 restarts the sequence, so this strum must match the first one
    // after 77 was set, not the second.
    scheduler->applyStrumSettings(40.0f, 0.5f, 77, true, false);
    EXPECT_EQ(playOnce(), locked);

    scheduler->applyStrumSettings(40.0f, 0.5f, 77, false, false);
    const auto unlocked = playOnce();
    // The same round trip as in the locked case, so the lock flag is what makes the outcome
    // differ.
    scheduler->applyStrumSettings(40.0f, 0.5f, 78, false, false);
    scheduler->applyStrumSettings(40.0f, 0.5f, 77, false, false);
    EXPECT_NE(playOnce(), unlocked);
}

TEST_F(StrumFixture, SettingsTakeTheirFallbacksAndRanges)
{
    struct Row
    {
        float strumTime;
        float dynamics;
        float expectedTime;
        float expectedDynamics;
    };
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // NaN takes the default, while infinities and other out-of-range values clamp to the nearer
    // end: 8 to 160 ms for the time, 0 to 1 for the dynamics.
    const Row rows[] = {
        { nan, nan, 40.0f, 0.5f },
        { inf, -inf, 160.0f, 0.0f },
        { -5.0f, 3.0f, 8.0f, 1.0f },
        { 100.0f, 0.25f, 100.0f, 0.25f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.strumTime) + " ms, dynamics " + std::to_string(row.dynamics));
        scheduler->applyStrumSettings(row.strumTime, row.dynamics, 4242, true, false);
        EXPECT_EQ(SchedulerProbe::strumState(*scheduler).strumTime, row.expectedTime);
        EXPECT_EQ(SchedulerProbe::strumState(*scheduler).strumDynamics, row.expectedDynamics);
    }

    // A non-finite key velocity strums at 0.7 rather than reaching the float-to-integer maths.
    capture({ 48 });
    ASSERT_TRUE(strum(downKey, nan, 0));
    const auto plucks = ofKind(drain(), Kind::StrumPluck);
    ASSERT_EQ(plucks.size(), 1u);
    // A lone note is the first string of its strum, so the 0.985 factor applies: 0.6895 give or
    // take 0.01225.
    EXPECT_NEAR(plucks[0].value, 0.985f * 0.7f, 0.0175f * 0.7f);
}

TEST_F(StrumFixture, SwitchingStrumModeResetsTheScheduler)
{
    capture({ 48 });
    // Deliberately not drained: the pending events are what the mode switch has to clear.
    ASSERT_TRUE(strum(downKey, 1.0f, 0));
    scheduler->applyStrumSettings(40.0f, 0.5f, 4242, true, true);
    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::strumState(*scheduler).enabled, 1);
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[1], -1);

    // The reset dropped the chord as well, so it is captured again; otherwise this would be a
    // muted strum.
    capture({ 48 });
    ASSERT_TRUE(strum(downKey, 1.0f, 0));
    scheduler->applyStrumSettings(40.0f, 0.5f, 4242, true, true);
    EXPECT_FALSE(scheduler->isEmpty()) << "an unchanged mode leaves pending strums alone";
}

TEST_F(StrumFixture, FullHeapEndsTheStrumWithAReset)
{
    ScheduledEvent filler;
    filler.time = 1u << 30;
    // Leaves three free slots, while six strings need twelve events for their contacts and plucks,
    // so the strum runs out partway.
    for (int32_t i = 0; i < PerformanceScheduler::capacity - 3; ++i)
        ASSERT_TRUE(scheduler->pushEvent(filler));
    capture({ 40, 45, 50, 55, 59, 64 });
    EXPECT_FALSE(strum(downKey, 1.0f, 0));
    // The fillers are gone too: a failed push empties the whole heap rather than leaving half a
    // strum behind.
    EXPECT_TRUE(scheduler->isEmpty());
    EXPECT_EQ(SchedulerProbe::strumChords(*scheduler)[0].notes[0], -1);
    // Cleared records keep a later strum or key-up from releasing plucks that were dropped with
    // the heap.
    for (const auto& record : SchedulerProbe::strumRecords(*scheduler)[0])
        EXPECT_EQ(record.sourceKey, 0u);
}

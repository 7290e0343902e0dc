/*
 * Follows editor gestures from the push calls, through the queue that the next audio block empties
 * into the scheduler, to the voices that sound once the pre-pick lead has passed. Some tests drain
 * the queue themselves to see exactly what was written; others render past the lead and read the
 * published voices. A pluck and its release are paired only by the source key derived from the
 * gesture id.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace ui_event_queue_test
{
namespace
{
using Kind = PerformanceEventKind;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr int lookahead = 960; // the default 20 ms pre-pick lead at 48 kHz

// Empties the queue in place of the audio block, so it must run before any block is processed, or
// the events are already gone.
std::vector<UiEvent> takeWaiting(TavoProcessor& processor)
{
    std::vector<UiEvent> taken;
    ProcessorProbe::uiEvents(processor).drain([&](const UiEvent& slot) { taken.push_back(slot); });
    return taken;
}

// The published strings that a voice of slot 0..127 sounds on, and whether each is held.
struct SoundingString
{
    int string;
    int fret;
    bool held;
};

std::vector<SoundingString> soundingStrings(const TavoProcessor& processor)
{
    std::vector<SoundingString> strings;
    // A negative note marks a record with no sounding voice; its string, fret and held values are
    // not looked at.
    for (const auto& record : processor.published().voiceDisplay)
        if (record.note.load() >= 0)
            strings.push_back({ record.string.load(), record.fret.load(), record.held.load() });
    return strings;
}

int heldVoiceCount(const TavoProcessor& processor)
{
    int held = 0;
    for (const auto& voice : soundingStrings(processor))
        held += voice.held ? 1 : 0;
    return held;
}

// Zero can stand for a free entry because a pluck with gesture id 0 is refused and accepted keys
// carry the gesture bit.
bool gestureTableEmpty(const TavoProcessor& processor)
{
    for (const uint64_t key : ProcessorProbe::heldGestures(processor))
        if (key != 0)
            return false;
    return true;
}
} // namespace

TEST(UiEventQueue, PluckArgumentsAreCheckedAndClampedBeforeTheyAreWritten)
{
    struct Row
    {
        const char* name;
        float stringCount;
        uint64_t id;
        int string;
        float fret, velocity;
        bool accepted;
        float writtenFret, writtenVelocity;
    };
    // Finite values out of range are clamped, so fret 30 becomes 24 and velocity 0 becomes 0.01. A
    // bad string, a zero id or a non-finite number is refused instead. The written values of
    // refused rows are never compared.
    const Row rows[] = {
        { "plain pluck", 6, 7, 2, 5.0f, 0.5f, true, 5.0f, 0.5f },
        { "fret below the nut", 6, 7, 0, -3.0f, 0.5f, true, 0.0f, 0.5f },
        { "fret past the last", 6, 7, 5, 30.0f, 0.5f, true, 24.0f, 0.5f },
        { "silent velocity", 6, 7, 1, 2.5f, 0.0f, true, 2.5f, 0.01f },
        { "velocity above full", 6, 7, 1, 2.0f, 3.0f, true, 2.0f, 1.0f },
        { "no gesture id", 6, 0, 1, 2.0f, 0.5f, false, 0, 0 },
        { "seventh string of six", 6, 7, 6, 2.0f, 0.5f, false, 0, 0 },
        { "negative string", 6, 7, -1, 2.0f, 0.5f, false, 0, 0 },
        { "fourth string of four", 4, 7, 3, 2.0f, 0.5f, true, 2.0f, 0.5f },
        { "fifth string of four", 4, 7, 4, 2.0f, 0.5f, false, 0, 0 },
        { "fret not a number", 6, 7, 1, notANumber, 0.5f, false, 0, 0 },
        { "infinite velocity", 6, 7, 1, 2.0f, std::numeric_limits<float>::infinity(), false, 0, 0 },
    };

    ProcessorHarness host;
    auto& processor = host.processor();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The string limit follows this parameter, so it has to be set before the push: with 4
        // strings, index 3 passes and index 4 is refused.
        host.set("stringCount", row.stringCount);
        EXPECT_EQ(processor.pushFretboardEvent(row.id, row.string, row.fret, row.velocity), row.accepted);
        // Draining on every row also leaves the queue empty for the next one, which the size
        // checks below rely on.
        const auto written = takeWaiting(processor);
        if (!row.accepted)
        {
            EXPECT_TRUE(written.empty());
            continue;
        }
        ASSERT_EQ(written.size(), 1u);
        const auto& event = written[0].event;
        EXPECT_EQ(event.kind, Kind::FretboardPluck);
        EXPECT_EQ(event.string, row.string);
        EXPECT_EQ(event.fret, row.writtenFret);
        EXPECT_EQ(event.value, row.writtenVelocity);
        EXPECT_EQ(event.sourceKey, row.id | SourceKey::gestureBit);
    }

    // The editor's id may use the top bits; the key keeps only the gesture mark there.
    ASSERT_TRUE(processor.pushFretboardEvent(~uint64_t { 0 }, 0, 0.0f, 0.5f));
    ASSERT_TRUE(processor.pushReleaseEvent(~uint64_t { 0 }));
    const auto written = takeWaiting(processor);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].event.sourceKey, SourceKey::forGesture(~uint64_t { 0 }));
    EXPECT_EQ(written[1].event.kind, Kind::FretboardRelease);
    // The release must yield the same key as its pluck even for an id with all bits set, otherwise
    // it could not find the string to let go.
    EXPECT_EQ(written[1].event.sourceKey, written[0].event.sourceKey);
}

TEST(UiEventQueue, FullQueueRefusesTheWriteAndEveryWaitingGestureIsDropped)
{
    ProcessorHarness host;
    auto& processor = host.processor();

    // Ids start at 1 because 0 is refused, and the remainder keeps the string within 0 to 5. No
    // block runs in this loop, so nothing makes room.
    for (uint64_t id = 1; id <= 1023; ++id)
        ASSERT_TRUE(processor.pushFretboardEvent(id, static_cast<int>(id % 6), 3.0f, 0.8f)) << id;
    EXPECT_FALSE(processor.pushFretboardEvent(1024, 0, 3.0f, 0.8f));
    // Gesture 1 is still waiting here. If its pluck sounded after this release was turned away,
    // nothing would let the string go, which is why a full queue cancels all waiting gestures.
    EXPECT_FALSE(processor.pushReleaseEvent(1));
    // The refusal itself removes nothing; the entries stay until the next block consumes them.
    EXPECT_EQ(ProcessorProbe::uiEvents(processor).waiting(), 1023);
    EXPECT_EQ(ProcessorProbe::auditionRequest(processor).load(), -1);

    // All 1023 are consumed and none reaches the scheduler; nothing sounds.
    host.processBlock(128);
    EXPECT_EQ(ProcessorProbe::uiEvents(processor).waiting(), 0);
    EXPECT_TRUE(ProcessorProbe::scheduler(processor).isEmpty());
    // Renders 1216 samples, 256 more than the lead, so a pluck that had slipped through would be
    // sounding by now.
    host.render(lookahead + 256, 128);
    EXPECT_EQ(processor.published().activeVoiceCount.load(), 0);

    // A gesture written after the cancel is taken by the next block.
    ASSERT_TRUE(processor.pushFretboardEvent(2000, 2, 0.0f, 0.8f));
    host.render(lookahead + 256, 128);
    const auto strings = soundingStrings(processor);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].string, 2);
}

// Whatever moves the generation on, gestures written before it never sound.
TEST(UiEventQueue, GesturesOfAStaleGenerationNeverSound)
{
    struct Row
    {
        const char* name;
        // Runs before the block that has to discard the stale gestures, and may process blocks of
        // its own.
        std::function<void(ProcessorHarness&)> play;
        std::vector<int> soundingStrings;
    };
    // clang-format off
    const Row rows[] = {
        { "stop before the block: later gestures still play",
          [](ProcessorHarness& host) {
              // The stop falls between the two plucks, so string 0 stays silent and string 3
              // plays.
              host.processor().pushFretboardEvent(1, 0, 0.0f, 0.8f);
              host.processor().stopUiSounds();
              host.processor().pushFretboardEvent(2, 3, 0.0f, 0.8f);
          },
          { 3 } },
        { "stop after the pluck was scheduled",
          [](ProcessorHarness& host) {
              host.processor().pushFretboardEvent(1, 0, 0.0f, 0.8f);
              host.processBlock(128);
              // Proves the pluck has already left the queue, so the stop has to reach the
              // scheduler too. A failed assertion leaves only this lambda, and the rest of the row
              // still runs.
              ASSERT_NE(ProcessorProbe::scheduler(host.processor()).findPending(Kind::FretboardPluck, SourceKey::forGesture(1)), nullptr);
              host.processor().stopUiSounds();
          },
          {} },
        { "playback reset",
          [](ProcessorHarness& host) {
              host.processor().pushFretboardEvent(1, 0, 0.0f, 0.8f);
              // Only raises the request; the block processed after this step acts on it.
              ProcessorProbe::resetRequested(host.processor()).store(true);
          },
          {} },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ProcessorHarness host;
        row.play(host);
        host.processBlock(128);
        auto& scheduler = ProcessorProbe::scheduler(host.processor());
        EXPECT_EQ(scheduler.findPending(Kind::FretboardPluck, SourceKey::forGesture(1)), nullptr);
        // A pluck can also be pending as a separate pick contact, so both kinds must be gone.
        EXPECT_EQ(scheduler.findPending(Kind::FretboardPickContact, SourceKey::forGesture(1)), nullptr);

        host.render(lookahead + 256, 128);
        std::vector<int> sounding;
        for (const auto& voice : soundingStrings(host.processor()))
            sounding.push_back(voice.string);
        // Compares the whole list, so an extra voice fails the row just as a missing one does.
        EXPECT_EQ(sounding, row.soundingStrings);
    }
}

TEST(UiEventQueue, PluckHoldsItsStringUntilItsReleaseArrives)
{
    ProcessorHarness host;
    auto& processor = host.processor();

    // One gesture plucked and released in the same moment, one plucked and held.
    ASSERT_TRUE(processor.pushFretboardEvent(1, 1, 0.0f, 0.8f));
    ASSERT_TRUE(processor.pushReleaseEvent(1));
    ASSERT_TRUE(processor.pushFretboardEvent(2, 4, 2.0f, 0.8f));
    // Both gestures pass their lead here. Gesture 1 must still sound although its release was
    // queued before any block ran.
    host.render(lookahead + 256, 128);

    auto strings = soundingStrings(processor);
    ASSERT_EQ(strings.size(), 2u);
    for (const auto& voice : strings)
    {
        SCOPED_TRACE(voice.string);
        // String 1 rings on unheld after its early release, while string 4 stays held at fret 2.
        EXPECT_EQ(voice.held, voice.string == 4);
        EXPECT_EQ(voice.fret, voice.string == 4 ? 2 : 0);
    }

    ASSERT_TRUE(processor.pushReleaseEvent(2));
    host.render(lookahead + 256, 128);
    EXPECT_EQ(heldVoiceCount(processor), 0);
    // Gesture 1 was let go during the first render and gesture 2 during the second, so neither key
    // may remain.
    EXPECT_TRUE(gestureTableEmpty(processor));
}
} // namespace ui_event_queue_test

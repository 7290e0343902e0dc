/*
 * Checks the short strummed phrase that auditioning a preset plays, reading the scheduler's
 * pending events and the published display state instead of the audio. startAudition() makes the
 * request, and a block has to run before the notes are looked up in the scheduler. One
 * parameterized test compares event times for a guitar and a bass; the playback tests step through
 * blocks and follow progress, held strings, restart, reset and a change of preset. Notes are found
 * by a serial that runs on from one phrase to the next, which tells old notes from new.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audition_phrase_test
{
namespace
{
using Kind = PerformanceEventKind;
constexpr double rate = 48000.0;
constexpr uint64_t lookahead = 960;                // the default 20 ms pre-pick lead at 48 kHz
constexpr uint64_t phraseEnd = 216000 + lookahead; // 4.5 s after the request

// The serial names a note by its place in the phrase: on six strings, 1 is string 0 of the first
// strum and 7 is string 0 of the second.
uint64_t auditionKey(uint64_t serial) { return serial | SourceKey::originBits; }

struct HeldString
{
    int string;
    int fret;
    bool operator==(const HeldString& other) const { return string == other.string && fret == other.fret; }
};

std::vector<HeldString> heldStrings(const TavoProcessor& processor)
{
    std::vector<HeldString> held;
    for (const auto& record : processor.published().voiceDisplay)
        if (record.note.load() >= 0 && record.held.load())
            held.push_back({ record.string.load(), record.fret.load() });
    // Sorted by string so that the order of the voice slots does not matter when the result is
    // compared with onStrings().
    std::sort(held.begin(), held.end(), [](auto a, auto b) { return a.string < b.string; });
    return held;
}

std::vector<HeldString> onStrings(const std::vector<int>& frets)
{
    std::vector<HeldString> held;
    for (size_t s = 0; s < frets.size(); ++s)
        held.push_back({ static_cast<int>(s), frets[s] });
    return held;
}

// Runs whole blocks until the scheduler's clock reaches `time`.
void playUntil(ProcessorHarness& host, uint64_t time)
{
    // The clock moves by whole blocks, so it can stop up to one sample less than a block past the
    // target. From zero in blocks of 480, a target of 48000 is met exactly after 100 blocks.
    while (ProcessorProbe::sampleClock(host.processor()) < time)
        host.processBlock(host.blockSize());
}
} // namespace

struct AuditionInstrument
{
    const char* name;
    float guitarRange;
    float stringCount;
    // One fret per string, from string 0 up. The size also sets how many strings the test walks,
    // so it must agree with stringCount.
    std::vector<int> frets;
};

class AuditionPhrase : public ::testing::TestWithParam<AuditionInstrument>
{
};

// Each string gets a pluck at its place in the strum and a release after its hold, a look-ahead
// late, fretted into E minor for the instrument's open strings.
TEST_P(AuditionPhrase, SchedulesTwoDownStrumsOfEMinor)
{
    const auto& instrument = GetParam();
    ProcessorHarness host(rate, 128);
    host.set("guitarRange", instrument.guitarRange);
    host.set("stringCount", instrument.stringCount);
    host.processBlock(128);

    auto& processor = host.processor();
    processor.startAudition(0);
    EXPECT_TRUE(processor.published().auditionActive.load());
    // Read before the block that schedules the phrase, because the expected times count from the
    // start of that block and not from its end.
    const uint64_t start = ProcessorProbe::sampleClock(processor);
    host.processBlock(128);

    struct Strum
    {
        double firstSeconds, spacingSeconds;
        float velocity;
        uint64_t holdSamples;
    };
    const Strum strums[] = { { 0.06, 0.16, 0.66f, 62400 }, { 2.31, 0.12, 0.86f, 43200 } };
    auto& scheduler = ProcessorProbe::scheduler(processor);
    const auto strings = static_cast<int>(instrument.frets.size());
    uint64_t serial = 0;
    for (const auto& strum : strums)
        for (int s = 0; s < strings; ++s)
        {
            SCOPED_TRACE(::testing::Message() << "strum at " << strum.firstSeconds << " s, string " << s);
            const uint64_t key = auditionKey(++serial);
            // Rounded to the nearest sample, since a product such as this can land just below a
            // whole number and a plain cast would lose a sample. String 5 of the first strum:
            // 48000 * (0.06 + 0.16 * 5) = 41280, so its pluck is due at start + 42240 and its
            // release at start + 104640.
            const auto offset =
                static_cast<uint64_t>(std::nearbyint(rate * (strum.firstSeconds + strum.spacingSeconds * s)));
            const auto* pluck = scheduler.findPending(Kind::FretboardPluck, key);
            const auto* release = scheduler.findPending(Kind::FretboardRelease, key);
            ASSERT_NE(pluck, nullptr);
            ASSERT_NE(release, nullptr);
            EXPECT_EQ(pluck->time, start + offset + lookahead);
            EXPECT_EQ(release->time, pluck->time + strum.holdSamples);
            EXPECT_EQ(pluck->string, s);
            EXPECT_EQ(pluck->fret, static_cast<float>(instrument.frets[static_cast<size_t>(s)]));
            EXPECT_EQ(pluck->value, strum.velocity);
            EXPECT_NE(scheduler.findPending(Kind::FretboardPickContact, key), nullptr);
        }
    // The serial after the last string must be unused: 13 for six strings, 9 for four.
    EXPECT_EQ(scheduler.findPending(Kind::FretboardPluck, auditionKey(serial + 1)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Instruments, AuditionPhrase,
                         ::testing::Values(AuditionInstrument { "SixStringGuitar", 0, 6, { 0, 2, 2, 0, 0, 0 } },
                                           AuditionInstrument { "FourStringBass", 2, 4, { 0, 2, 2, 0 } }),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AuditionPhrasePlayback, PlaysBothStrumsAndReportsProgressUpToTheEnd)
{
    ProcessorHarness host(rate, 480);
    auto& processor = host.processor();
    processor.startAudition(0);

    const std::vector<int> eMinor { 0, 2, 2, 0, 0, 0 };
    bool heardFirstStrum = false, heardSecondStrum = false;
    float lastProgress = 0.0f;
    while (true)
    {
        host.processBlock(host.blockSize());
        const uint64_t now = ProcessorProbe::sampleClock(processor);
        SCOPED_TRACE(now);
        if (!processor.published().auditionActive.load())
        {
            // The block that passes the end stops the audition.
            EXPECT_GE(now, phraseEnd);
            EXPECT_LT(now, phraseEnd + 480);
            EXPECT_EQ(processor.published().auditionProgress.load(), 0.0f);
            break;
        }
        const float progress = processor.published().auditionProgress.load();
        EXPECT_NEAR(progress, static_cast<double>(now) / phraseEnd, 1e-5);
        EXPECT_GE(progress, lastProgress);
        lastProgress = progress;

        // Every string of a strum is held once its last string sounded, and let go after its hold.
        const auto held = heldStrings(processor);
        const auto at = static_cast<double>(now);
        // With the look-ahead, the first strum's last string sounds at 0.88 s and its first
        // release comes at 1.38 s, so all six are held in this window. The second strum gives 2.93
        // s and 3.23 s. Each block in a window overwrites the flag, so the last one decides.
        if (at >= 1.0 * rate && at < 1.05 * rate)
            heardFirstStrum = held == onStrings(eMinor);
        if (at >= 3.0 * rate && at < 3.05 * rate)
            heardSecondStrum = held == onStrings(eMinor);
        // Between the strums: the last release of the first falls at 2.18 s and the second starts
        // at 2.33 s.
        if (at >= 2.2 * rate && at < 2.25 * rate)
        {
            EXPECT_TRUE(held.empty());
        }
    }
    EXPECT_TRUE(heardFirstStrum);
    EXPECT_TRUE(heardSecondStrum);
    // The last progress seen while active must lie within one block of the end, which shows the
    // phrase was not cut short.
    EXPECT_GT(lastProgress, 1.0f - 480.0f / phraseEnd - 1e-5f);
    EXPECT_TRUE(heldStrings(processor).empty());

    host.render(4800, 480);
    EXPECT_FALSE(processor.published().auditionActive.load());
    EXPECT_EQ(processor.published().auditionProgress.load(), 0.0f);
}

TEST(AuditionPhrasePlayback, NewRequestRestartsAndResetEndsIt)
{
    ProcessorHarness host(rate, 480);
    auto& processor = host.processor();
    processor.startAudition(0);
    playUntil(host, static_cast<uint64_t>(1.0 * rate));
    ASSERT_FALSE(heldStrings(processor).empty());

    // The first phrase's pending notes leave the heap and its held strings are let go at once.
    processor.startAudition(0);
    host.processBlock(480);
    auto& scheduler = ProcessorProbe::scheduler(processor);
    for (uint64_t serial = 1; serial <= 12; ++serial)
    {
        SCOPED_TRACE(serial);
        EXPECT_EQ(scheduler.findPending(Kind::FretboardPluck, auditionKey(serial)), nullptr);
        EXPECT_EQ(scheduler.findPending(Kind::FretboardRelease, auditionKey(serial)), nullptr);
    }
    // Serials are not reused: the first phrase took 1 to 12, so the last note of the second is 24.
    EXPECT_NE(scheduler.findPending(Kind::FretboardPluck, auditionKey(24)), nullptr);
    // The new phrase's first pluck is 3840 samples away, so a string still held here could only
    // belong to the old one.
    EXPECT_TRUE(heldStrings(processor).empty());
    EXPECT_TRUE(processor.published().auditionActive.load());
    EXPECT_LT(processor.published().auditionProgress.load(), 0.01f);

    // A reset abandons the phrase without a new request.
    playUntil(host, ProcessorProbe::sampleClock(processor) + 48000);
    ProcessorProbe::resetRequested(processor).store(true);
    host.processBlock(480);
    EXPECT_FALSE(processor.published().auditionActive.load());
    EXPECT_EQ(processor.published().auditionProgress.load(), 0.0f);
    // Another second of blocks shows that the abandoned phrase does not start up again.
    host.render(48000, 480);
    EXPECT_FALSE(processor.published().auditionActive.load());
    EXPECT_TRUE(heldStrings(processor).empty());
}

// Auditioning another preset loads it first; its reset must not swallow the request.
TEST(AuditionPhrasePlayback, AnotherPresetIsLoadedBeforeItsPhrasePlays)
{
    ProcessorHarness host(rate, 480);
    auto& processor = host.processor();
    ASSERT_EQ(processor.published().presetIndex.load(), 0);
    processor.startAudition(1);
    EXPECT_EQ(processor.published().presetIndex.load(), 1);

    host.processBlock(480);
    EXPECT_TRUE(processor.published().auditionActive.load());
    EXPECT_NE(ProcessorProbe::scheduler(processor).findPending(Kind::FretboardPluck, auditionKey(1)), nullptr);
}
} // namespace audition_phrase_test

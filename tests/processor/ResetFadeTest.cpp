#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace reset_fade_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int fadeSamples = 240; // 5 ms
constexpr int settleSamples = 9600;

struct PlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

float largestStep(const std::vector<float>& out, size_t from, size_t to)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        step = std::max(step, std::abs(out[i] - out[i - 1]));
    return step;
}

float peakOf(const std::vector<float>& out, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(out[i]));
    return peak;
}

using Change = std::function<void(ProcessorHarness&, PlayHead&)>;

// Plays an open E chord (or nothing) with the transport running, makes the change that resets
// playback after `changeAt` samples, optionally plays a note in the block that resets, and
// returns the left channel.
std::vector<float> renderAcrossChange(bool chord, int changeAt, const Change& change, bool noteAfter = false)
{
    ProcessorHarness harness(rate, blockSize);
    PlayHead playHead;
    harness.processor().setPlayHead(&playHead);
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(true);

    std::vector<float> out;
    juce::MidiBuffer midi;
    if (chord)
        for (const int note : { 40, 47, 52, 56, 59, 64 })
            midi.addEvent(ProcessorHarness::noteOn(1, note, 110), 0);
    int64_t time = 0;
    const auto run = [&](int samples) {
        for (int done = 0; done < samples; done += blockSize)
        {
            info.setTimeInSamples(time);
            if (playHead.position.hasValue())
                playHead.position->setTimeInSamples(time);
            else
                playHead.position = info;
            const auto block = harness.processBlock(blockSize, midi);
            midi.clear();
            out.insert(out.end(), block.getReadPointer(0), block.getReadPointer(0) + blockSize);
            time += blockSize;
        }
    };
    run(changeAt);
    change(harness, playHead);
    if (noteAfter)
        midi.addEvent(ProcessorHarness::noteOn(1, 57, 100), 0);
    run(settleSamples);
    harness.processor().setPlayHead(nullptr);
    return out;
}
} // namespace

// A reset mid-chord fades out what sounds over 5 ms instead of cutting it to zero: no step is
// larger than the chord's own plus what the fade adds. With nothing sounding it stays silent,
// and what plays after the fade is exactly what a reset in silence would give.
TEST(ResetFade, ResetsNeverClick)
{
    const struct
    {
        const char* name;
        Change change;
        // clang-format off
    } changes[] = {
        { "program change", [](ProcessorHarness& h, PlayHead&) { h.processor().setCurrentProgram(3); } },
        { "fewer strings", [](ProcessorHarness& h, PlayHead&) { h.set("stringCount", 4.0f); } },
        { "allocation mode", [](ProcessorHarness& h, PlayHead&) { h.set("allocationMode", 2.0f); } },
        { "transport stop", [](ProcessorHarness&, PlayHead& p) { p.position->setIsPlaying(false); } },
    };
    // clang-format on
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);
        // Several moments of the chord's waveform, so the cut would land on a loud sample.
        for (const int changeAt : { 12800, 13312, 14080 })
        {
            SCOPED_TRACE(changeAt);
            const auto out = renderAcrossChange(true, changeAt, change.change);
            const auto at = static_cast<size_t>(changeAt);
            const float chordStep = largestStep(out, at - 4800, at);
            const float peak = peakOf(out, at - 4800, at);
            ASSERT_GT(peak, 0.01f);
            // The steepest smoothstep slope is 1.5 per fade length.
            const float allowed = 1.1f * chordStep + 1.5f * peak / fadeSamples;
            EXPECT_LE(largestStep(out, at - 1, at + 4800), allowed);
            EXPECT_GT(std::abs(out[at + fadeSamples / 4]), 0.0f) << "the chord still fades";
        }

        const auto silent = renderAcrossChange(false, 12800, change.change);
        EXPECT_EQ(peakOf(silent, 0, silent.size()), 0.0f) << "a reset with nothing sounding stays silent";

        // Once the fade is over, a note played at the reset sounds exactly as after a silent reset.
        const auto afterChord = renderAcrossChange(true, 12800, change.change, true);
        const auto afterSilence = renderAcrossChange(false, 12800, change.change, true);
        ASSERT_GT(peakOf(afterSilence, 12800 + fadeSamples, afterSilence.size()), 0.01f);
        EXPECT_TRUE(std::equal(afterChord.begin() + 12800 + fadeSamples, afterChord.end(),
                               afterSilence.begin() + 12800 + fadeSamples));
    }
}
} // namespace reset_fade_test

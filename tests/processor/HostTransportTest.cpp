/*
 * Feeds the processor blocks under a made-up host transport and checks which of them reset
 * playback. The test sets the play head's position, runs a block and compares the reset count
 * before and after. A reset is expected when playing turns to stopped, or when a playing block
 * does not start where the last one ended. The processor remembers the transport between blocks,
 * so their order matters.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// A host play head that reports whatever the test sets for the next block.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// Stands for a time left unset: the test loop skips setTimeInSamples for it, so the number never
// reaches the processor.
constexpr int64_t noTime = -1;

// One block as the host reports it: whether it reports a position at all, whether the transport
// plays, its time in samples (noTime when the host gives none), the block length, and whether
// this block must reset playback.
struct HostBlock
{
    bool hasPosition;
    bool playing;
    int64_t timeInSamples;
    // Playback continues at timeInSamples + numSamples; a block of length 0 is ignored, whatever
    // time it carries.
    int numSamples;
    bool resets;
};

HostBlock play(int64_t time, bool resets = false) { return { true, true, time, 512, resets }; }
HostBlock stopped(int64_t time, bool resets = false) { return { true, false, time, 512, resets }; }

struct Scenario
{
    const char* name;
    std::vector<HostBlock> blocks;
};
} // namespace

// Times are compared only between playing blocks that both carry one, so 99999 after a block
// without a time passes, but 5 after 100511 resets. A stop shows in the playing flag and needs no
// time. Lengths count exactly: 100 + 28 + 512 makes 640, so 641 is a jump.
TEST(HostTransport, ResetsOnStopAndJumpOnly)
{
    // clang-format off
    const Scenario scenarios[] = {
        { "continuous play", { play(0), play(512), play(1024), play(1536) } },
        { "jump while playing", { play(0), play(512), play(8000, true), play(8512), play(9024) } },
        { "jump backwards", { play(0), play(512), play(0, true), play(512) } },
        { "stop", { play(0), play(512), stopped(1024, true), stopped(1024), stopped(1024) } },
        { "start never resets", { stopped(0), stopped(0), play(0), play(512) } },
        { "start elsewhere never resets", { stopped(700), play(5000), play(5512) } },
        { "stop then start", { play(0), stopped(512, true), play(4096), play(4608) } },
        { "stopped host moving its position", { stopped(0), stopped(4096), stopped(100) } },
        { "no time in samples", { play(noTime), play(noTime), play(noTime), stopped(noTime, true) } },
        { "time disappears and returns", { play(0), play(noTime), play(99999), play(100511), play(5, true) } },
        { "no position reported", { play(0), { false, false, 0, 512, false }, play(512) } },
        { "empty block changes nothing", { play(0), { true, true, 77777, 0, false }, play(512) } },
        { "block length sets the next position",
          { { true, true, 0, 100, false }, { true, true, 100, 28, false }, play(128), play(641, true) } },
    };
    // clang-format on
    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        ProcessorHarness harness(48000.0, 512);
        auto& processor = harness.processor();
        FakePlayHead playHead;
        processor.setPlayHead(&playHead);

        for (size_t i = 0; i < scenario.blocks.size(); ++i)
        {
            SCOPED_TRACE("block " + std::to_string(i));
            const auto& block = scenario.blocks[i];
            if (block.hasPosition)
            {
                juce::AudioPlayHead::PositionInfo info;
                info.setIsPlaying(block.playing);
                if (block.timeInSamples != noTime)
                    info.setTimeInSamples(block.timeInSamples);
                playHead.position = info;
            }
            else
            {
                playHead.position = {};
            }
            const auto before = ProcessorProbe::resetCount(processor);
            harness.processBlock(block.numSamples);
            EXPECT_EQ(ProcessorProbe::resetCount(processor) - before, block.resets ? 1 : 0);
        }
        // The processor holds a plain pointer and playHead is destroyed before the harness, so it
        // is detached first.
        processor.setPlayHead(nullptr);
    }
}

// prepareToPlay forgets the transport: a host that restarts the device mid-play is not a stop.
TEST(HostTransport, PrepareForgetsTheTransport)
{
    ProcessorHarness harness(48000.0, 512);
    auto& processor = harness.processor();
    FakePlayHead playHead;
    processor.setPlayHead(&playHead);
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(true);
    info.setTimeInSamples(0);
    playHead.position = info;
    harness.processBlock(512);

    harness.prepare(48000.0, 512);
    // Taken after prepare, so a reset made by prepare itself is not counted.
    const auto afterPrepare = ProcessorProbe::resetCount(processor);
    // Playback would have continued at 512, so a remembered position would make this a jump and
    // the total 2.
    info.setTimeInSamples(123456);
    playHead.position = info;
    harness.processBlock(512);
    // The time stays at 123456, so the reset can come only from the change to stopped.
    info.setIsPlaying(false);
    playHead.position = info;
    harness.processBlock(512);
    EXPECT_EQ(ProcessorProbe::resetCount(processor) - afterPrepare, 1) << "only the stop";
    processor.setPlayHead(nullptr);
}

#include "harness/AudioThread.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ui_sounds_concurrency_test
{
namespace
{
constexpr int blockSize = 64;
constexpr int lookahead = 960; // the default 20 ms pre-pick lead at 48 kHz

int heldVoiceCount(const TavoProcessor& processor)
{
    int held = 0;
    for (const auto& record : processor.published().voiceDisplay)
        held += (record.note.load() >= 0 && record.held.load()) ? 1 : 0;
    return held;
}
} // namespace

// The editor side (this thread) plucks, drags and releases strings and starts and stops
// auditions while an audio thread renders blocks, the way a host runs them. Run under
// ThreadSanitizer this shows the hand-over has no data race; afterwards every string a gesture
// plucked has been let go.
TEST(ConcurrencyUiSounds, EditorGesturesRaceTheAudioThreadWithoutLosingAnyRelease)
{
    ProcessorHarness host(48000.0, blockSize);
    auto& processor = host.processor();

    AudioThread audio([&](int) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    });
    // Keeps the editor from running far ahead of the audio thread, so both sides interleave.
    const auto awaitBlocks = [&](int count) { ASSERT_TRUE(audio.awaitBlocks(count)); };

    std::mt19937 random(20261217);
    std::vector<uint64_t> held;
    uint64_t nextId = 1;
    int plucks = 0, auditions = 0;
    const auto releaseOne = [&](size_t index) {
        processor.pushReleaseEvent(held[index]); // a refusal has already stopped every editor sound
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
    };

    // The last phase makes no stop and starts no audition, so only the releases themselves can
    // let the last gestures go.
    constexpr int steps = 1200;
    constexpr int lastAuditionStep = steps * 2 / 3;
    for (int step = 0; step < steps; ++step)
    {
        const auto action = random() % 100;
        if (action < 40 && held.size() < 6)
        {
            const uint64_t id = nextId++;
            const auto string = static_cast<int>(random() % 6);
            if (processor.pushFretboardEvent(id, string, static_cast<float>(random() % 13), 0.78f))
            {
                held.push_back(id);
                ++plucks;
            }
        }
        else if (action < 75 && !held.empty())
            releaseOne(random() % held.size());
        else if (action < 88 && !held.empty())
            processor.pushDragEvent(held.back(), static_cast<float>(random() % 13));
        else if (action < 94 && step < lastAuditionStep)
        {
            processor.startAudition(0);
            ++auditions;
        }
        else if (action < 97 && step < lastAuditionStep)
            processor.stopUiSounds();

        // What the editor's timer polls.
        (void)processor.published().auditionActive.load();
        (void)processor.published().auditionProgress.load();
        (void)processor.published().activeVoiceCount.load();
        (void)processor.published().voiceDisplay[static_cast<size_t>(step % 128)].held.load();

        if (step % 4 == 0)
            awaitBlocks(1);
        if (step == lastAuditionStep)
            processor.stopUiSounds();
    }
    while (!held.empty())
        releaseOne(held.size() - 1);

    awaitBlocks(lookahead / blockSize + 4);
    audio.stop();

    EXPECT_GT(plucks, 100);
    EXPECT_GT(auditions, 10);
    EXPECT_EQ(ProcessorProbe::uiEvents(processor).waiting(), 0);
    EXPECT_EQ(heldVoiceCount(processor), 0);
    for (const uint64_t key : ProcessorProbe::heldGestures(processor))
        EXPECT_EQ(key, 0u);
}
} // namespace ui_sounds_concurrency_test

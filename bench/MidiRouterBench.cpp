/*
 * Times routing a crowded MIDI block into the scheduler together with draining it. The scheduler
 * and last strum channel persist across iterations, while the router is built anew for each.
 */
#include "processor/MidiRouter.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A dense block: 32 note-ons, 32 note-offs and 32 pitch-wheel messages over 128 samples,
// routed and then drained again so the heap stays small.
void BM_MidiRouterDenseBlock(benchmark::State& state)
{
    auto scheduler = std::make_unique<PerformanceScheduler>();
    EngineSettings settings;
    int32_t lastStrumChannel = 1;
    juce::MidiBuffer midi;
    for (int i = 0; i < 32; ++i)
    {
        // Offsets step by four samples; the last note-off lands at 31 * 4 + 2 = 126, inside the
        // 128-sample block.
        midi.addEvent(juce::MidiMessage::noteOn(1 + i % 4, 45 + i % 30, static_cast<juce::uint8>(40 + i)), i * 4);
        midi.addEvent(juce::MidiMessage::pitchWheel(1 + i % 4, 8192 + i * 16), i * 4 + 1);
        midi.addEvent(juce::MidiMessage::noteOff(1 + i % 4, 45 + (i + 7) % 30), i * 4 + 2);
    }
    ScheduledEvent out;
    for (auto _ : state)
    {
        MidiRouter router(*scheduler, settings, TavoProcessor::defaultKeySwitches, lastStrumChannel);
        benchmark::DoNotOptimize(router.route(midi, 128));
        // The largest possible time makes every queued event due, whatever its timestamp.
        while (scheduler->popDue(UINT64_MAX, out))
            benchmark::DoNotOptimize(out);
        scheduler->advanceClock(128);
    }
    // Three messages for each of 32 steps.
    state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(BM_MidiRouterDenseBlock);
} // namespace

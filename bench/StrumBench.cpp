#include "engine/PerformanceScheduler.h"
#include "engine/StrumVoicing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace
{
// The voicing on eight strings with `range(0)` held notes spread over the playable range: runs
// once per captured note change on the audio thread.
void BM_AssignChordToStrings(benchmark::State& state)
{
    const int32_t openNotes[8] = { 23, 28, 33, 38, 43, 47, 52, 57 };
    uint8_t held[128] = {};
    int32_t captureStrings[128];
    uint64_t captureStamps[128] = {};
    std::fill(std::begin(captureStrings), std::end(captureStrings), -1);
    const auto count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i)
        held[23 + (i * 5) % 58] = 1;

    int32_t chord[8];
    for (auto _ : state)
    {
        assignChordToStrings(chord, openNotes, 8, held, captureStrings, captureStamps);
        benchmark::DoNotOptimize(chord);
    }
}
BENCHMARK(BM_AssignChordToStrings)->Arg(3)->Arg(6)->Arg(12)->Arg(58);

// One six-string down strum of a captured chord re-striking the previous strum, with its heap
// pushes; the heap is drained between strums so it stays small.
void BM_StrumChord(benchmark::State& state)
{
    auto scheduler = std::make_unique<PerformanceScheduler>();
    scheduler->setLookahead(960);
    for (const int32_t note : { 48, 52, 55, 60, 64 })
        scheduler->captureChordNote(0, note, -1);

    uint64_t arrival = 0;
    ScheduledEvent out;
    for (auto _ : state)
    {
        arrival += 10000;
        scheduler->strum(0, 1, 91, 0.8f, arrival, 960);
        while (scheduler->popDue(UINT64_MAX, out))
            benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_StrumChord);
} // namespace

#include "engine/PerformanceScheduler.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Push then pop a burst of events with clustered times on a heap that already holds `range(0)`
// pending events; reported per pushed-and-popped event.
void BM_SchedulerPushPop(benchmark::State& state)
{
    auto scheduler = std::make_unique<PerformanceScheduler>();
    const auto backlog = static_cast<int32_t>(state.range(0));
    constexpr int32_t burst = 256;
    ScheduledEvent event;
    event.time = 1u << 30; // behind every burst event
    for (int32_t i = 0; i < backlog; ++i)
        scheduler->pushEvent(event);

    uint32_t rng = 1;
    ScheduledEvent out;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < burst; ++i)
        {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            event.time = rng % 64;
            scheduler->pushEvent(event);
        }
        for (int32_t i = 0; i < burst; ++i)
            scheduler->popDue(UINT64_MAX, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_SchedulerPushPop)->Arg(0)->Arg(4096)->Arg(7800);
} // namespace

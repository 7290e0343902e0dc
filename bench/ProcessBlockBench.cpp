#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlockSize = 128;

// One idle 128-sample block through the whole processor; "realtime_share" is the fraction of
// the block's duration that processing it took.
void BM_ProcessBlockIdle(benchmark::State& state)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    processor->setRateAndBufferSizeDetails(benchSampleRate, benchBlockSize);
    processor->prepareToPlay(benchSampleRate, benchBlockSize);
    juce::AudioBuffer<float> buffer(2, benchBlockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double blockSeconds = benchBlockSize / benchSampleRate;
    state.counters["realtime_share"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessBlockIdle);
} // namespace

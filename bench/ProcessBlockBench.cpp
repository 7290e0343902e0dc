#include "BareOscillatorBank.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlockSize = 128;

// One idle 128-sample block through the whole processor, with default settings or with every
// effect switched on; "realtime_share" is the fraction of the block's duration that processing
// it took (0.01 = 1 % of one core). It is timed here rather than as an inverted rate counter,
// which the reporter would print as a time.
void BM_ProcessBlockIdle(benchmark::State& state, bool everyEffect)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    if (everyEffect)
        for (const char* id : { "driveEnabled", "modEnabled", "delayEnabled", "reverbEnabled", "cabEnabled" })
            dynamic_cast<TavoProcessor&>(*processor).setParameterById(id, 1.0f);
    processor->setRateAndBufferSizeDetails(benchSampleRate, benchBlockSize);
    processor->prepareToPlay(benchSampleRate, benchBlockSize);
    juce::AudioBuffer<float> buffer(2, benchBlockSize);
    juce::MidiBuffer midi;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double elapsed = threadSeconds() - start;
    const double blockSeconds = benchBlockSize / benchSampleRate;
    state.counters["realtime_share"] = elapsed / (static_cast<double>(state.iterations()) * blockSeconds);
}
BENCHMARK_CAPTURE(BM_ProcessBlockIdle, DefaultSettings, false);
BENCHMARK_CAPTURE(BM_ProcessBlockIdle, EveryEffectOn, true);
} // namespace

#include "processor/EffectChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlockSize = 128;
constexpr int impulseSeconds = 2;

// The whole chain with every stage on, one 128-sample block per iteration; "realtime_share" is
// the fraction of the block's duration it took. Argument 1 loads a 2-second stereo cabinet
// response (the target case); argument 0 keeps the convolution's one-sample default, which
// shows what the other stages cost.
void BM_EffectChainAllStages(benchmark::State& state)
{
    EffectChain chain;
    auto response = std::make_unique<PendingImpulseResponse>();
    const int responseLength = impulseSeconds * static_cast<int>(benchSampleRate);
    response->buffer.setSize(2, responseLength);
    response->sampleRate = benchSampleRate;
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < responseLength; ++i)
            response->buffer.setSample(channel, i, noise(random) * std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(responseLength)));
    if (state.range(0) != 0)
        chain.handOverImpulseResponse(response.release());

    EffectSettings settings;
    settings.driveEnabled = settings.modEnabled = settings.delayEnabled = settings.reverbEnabled = settings.cabEnabled = true;
    settings.modType = 2; // every modulation type runs anyway; the phaser is the costliest to hear
    chain.updateParameters(settings);
    chain.prepare(benchSampleRate, benchBlockSize);

    juce::AudioBuffer<float> buffer(2, benchBlockSize);
    double phase = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < benchBlockSize; ++i)
        {
            const auto sample = static_cast<float>(0.3 * std::sin(phase));
            phase += 0.05;
            buffer.setSample(0, i, sample);
            buffer.setSample(1, i, sample);
        }
        chain.updateParameters(settings);
        chain.process(buffer, benchBlockSize);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double blockSeconds = benchBlockSize / benchSampleRate;
    state.counters["realtime_share"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectChainAllStages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

#include "BareOscillatorBank.h"
#include "processor/CabinetLoader.h"
#include "processor/EffectChain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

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
            response->buffer.setSample(
                channel, i,
                noise(random) * std::exp(-3.0f * static_cast<float>(i) / static_cast<float>(responseLength)));
    if (state.range(0) != 0)
        chain.handOverImpulseResponse(response.release());

    EffectSettings settings;
    settings.driveEnabled = settings.modEnabled = settings.delayEnabled = settings.reverbEnabled = settings.cabEnabled =
        true;
    settings.modType = 2; // the phaser: the costliest of the four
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
    state.counters["realtime_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * blockSeconds,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectChainAllStages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chain as the processor runs it under an open E chord: the built-in cabinet, default
// settings (every effect off) or every effect on, and a signal that never falls silent. Set its
// "realtime_share" against HeadroomBench's BM_OpenChordEveryEffectOn with the same switches, from
// the same run, for the chain's share of the instrument's cost.
void BM_EffectChainUnderChord(benchmark::State& state)
{
    EffectChain chain;
    juce::CriticalSection stateLock;
    CabinetLoader cabinet(stateLock, chain);
    cabinet.load(builtInCabinetBytes(), builtInCabinetName);

    EffectSettings settings;
    if (state.range(0) != 0)
        settings.driveEnabled = settings.modEnabled = settings.delayEnabled = settings.reverbEnabled =
            settings.cabEnabled = true;
    chain.updateParameters(settings);
    chain.prepare(benchSampleRate, benchBlockSize);
    juce::AudioBuffer<float> buffer(2, benchBlockSize);
    // The convolution builds the cabinet on its own thread: let it arrive before timing.
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int i = 0; i < 64; ++i)
        {
            buffer.clear();
            chain.process(buffer, benchBlockSize);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Six decaying partials struck again every two seconds, like the chord's strings; made ahead
    // so only the chain is timed.
    constexpr double openE[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    const int strikeBlocks = static_cast<int>(2.0 * benchSampleRate) / benchBlockSize;
    std::vector<float> strike(static_cast<size_t>(strikeBlocks * benchBlockSize));
    for (size_t i = 0; i < strike.size(); ++i)
    {
        const double t = static_cast<double>(i) / benchSampleRate;
        double x = 0.0;
        for (double hz : openE)
            x += 0.05 * std::exp(-1.5 * t) * std::sin(6.283185307179586 * hz * t);
        strike[i] = static_cast<float>(x);
    }
    // Each block is timed on its own: the mean gives the share of a core, the 95th percentile
    // shows a dear block that comes back every few blocks (the convolution's tail partition).
    std::vector<double> blockSeconds;
    blockSeconds.reserve(1 << 20);
    int block = 0;
    for (auto _ : state)
    {
        const float* source = strike.data() + (block++ % strikeBlocks) * benchBlockSize;
        buffer.copyFrom(0, 0, source, benchBlockSize);
        buffer.copyFrom(1, 0, source, benchBlockSize);
        const double start = threadSeconds();
        chain.updateParameters(settings);
        chain.process(buffer, benchBlockSize);
        blockSeconds.push_back(threadSeconds() - start);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    double total = 0.0;
    for (double seconds : blockSeconds)
        total += seconds;
    const double blockDuration = benchBlockSize / benchSampleRate;
    state.counters["realtime_share"] = total / static_cast<double>(blockSeconds.size()) / blockDuration;
    std::sort(blockSeconds.begin(), blockSeconds.end());
    state.counters["p95_block_us"] = 1e6 * blockSeconds[blockSeconds.size() * 95 / 100];
    state.counters["median_block_us"] = 1e6 * blockSeconds[blockSeconds.size() / 2];
}
BENCHMARK(BM_EffectChainUnderChord)->ArgName("allFx")->Arg(0)->Arg(1)->MinTime(2.0);
} // namespace

#include "engine/StringEngine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double benchSampleRate = 48000.0;

// applySettings runs once per block; with unchanged settings it should cost only the clamps and
// comparisons.
void BM_ApplyUnchangedSettings(benchmark::State& state)
{
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(benchSampleRate);
    EngineSettings settings;
    for (int32_t i = 0; i < 16; ++i)
        engine->startVoice(0, i % 6, 0, TechniqueCode::NormalPick, 45.0 + i, 0.7f);
    for (auto _ : state)
    {
        engine->applySettings(settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ApplyUnchangedSettings);

// One ordinary voice start (all partials, losses, couplings, pick noise) at the voice limit, so
// every start also steals one voice into the overflow slots.
void BM_StartVoiceAtLimit(benchmark::State& state)
{
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(benchSampleRate);
    int32_t note = 0;
    for (auto _ : state)
    {
        StringVoice* voice = engine->startVoice(0, note % 6, 0, TechniqueCode::NormalPick, 45.0 + note % 12, 0.8f);
        voice->bridgeOut = 0.01; // counts as sounding, so the next steal copies it
        benchmark::DoNotOptimize(voice);
        ++note;
        if (engine->activeCount >= 200)
        {
            state.PauseTiming();
            engine->resetVoices();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_StartVoiceAtLimit);
} // namespace

/*
 * Times three pieces of the string and pickup maths without running an engine: stepping a solved
 * pickup circuit, solving it again, and working out a string's tuning with the losses of its
 * partials.
 */
#include "engine/PickupCircuit.h"
#include "engine/StringPhysics.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double benchSampleRate = 48000.0;

// One slap-model voice's pickup circuit for one sample.
void BM_PickupCircuitStep(benchmark::State& state)
{
    VoiceConfiguration configuration;
    initVoiceConfiguration(configuration);
    configuration.pickupBlend = 0.5;
    PickupCircuit circuit;
    // Solved once before the loop, so the timing covers step() alone.
    PickupCircuit::solve(circuit, configuration, true, benchSampleRate);
    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 0.01;
        benchmark::DoNotOptimize(PickupCircuit::step(circuit, std::sin(phase), 0.5));
    }
}
BENCHMARK(BM_PickupCircuitStep);

// The re-solve a pickup change costs each sounding slap-model voice.
void BM_PickupCircuitSolve(benchmark::State& state)
{
    VoiceConfiguration configuration;
    initVoiceConfiguration(configuration);
    PickupCircuit circuit;
    for (auto _ : state)
    {
        // Flips between 0.2 and 0.7, so that each solve gets a different blend from the one
        // before.
        configuration.pickupBlend = configuration.pickupBlend > 0.5 ? 0.2 : 0.7;
        benchmark::DoNotOptimize(PickupCircuit::solve(circuit, configuration, false, benchSampleRate));
    }
}
BENCHMARK(BM_PickupCircuitSolve);

// Tuning plus the losses of all 128 partials: the physics share of one voice start.
void BM_VoiceStartLosses(benchmark::State& state)
{
    EngineSettings settings;
    uint32_t rng = 12345;
    for (auto _ : state)
    {
        const StringTuning tuning = tuneString(settings, 1, 1, 52.0);
        double sum = 0.0;
        for (int32_t n = 1; n <= 128; ++n)
        {
            // Stiffness stretches the upper partials, scaled so that n = 1 lands exactly on the
            // fundamental. With an inharmonicity of 0.0001, partial 10 sits at about 10.05 times
            // the fundamental.
            const double f =
                std::sqrt((tuning.inharmonicity * n * n + 1.0) / (tuning.inharmonicity + 1.0)) * tuning.fundamental * n;
            sum += computeModeLoss(settings, benchSampleRate, tuning, 1, rng, n, f).radius;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_VoiceStartLosses);
} // namespace

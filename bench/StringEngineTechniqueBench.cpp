#include "engine/StringEngine.h"
#include "engine/StringPhysics.h"
#include "../tests/engine/EngineProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double benchSampleRate = 48000.0;

// Reports the share of one core the scenario takes: CPU seconds per second of audio.
void reportCoreShare(benchmark::State& state, int64_t samplesPerIteration)
{
    const double audioSeconds = static_cast<double>(state.iterations() * samplesPerIteration) / benchSampleRate;
    state.counters["coreShare"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Eight slap and pop voices on an eight-string bass, struck anew every 128 ms (the previous
// strike cleared outside the timing, so exactly eight voices sound) so the strings keep
// rattling against the frets above the note. Each strike's set-up is timed with its sound.
// Argument 1 runs the generic kernels instead of the widest this processor has.
void BM_EightSlapAndPopVoices(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs the engine
    auto engine = std::make_unique<StringEngine>();
    if (state.range(0) == 1)
        engine->useModalKernel(ModalKernelIsa::Generic);
    engine->prepare(benchSampleRate);
    EngineSettings bass;
    bass.guitarRange = 2;
    bass.stringCount = 8;
    bass.scaleLength = 34.0f;
    bass.woundMask = 255;
    bass.voices = 16;
    engine->applySettings(bass);

    constexpr int32_t blockSamples = 256;
    constexpr int32_t blocksPerStrike = 24;
    std::vector<float> left(blockSamples);
    std::vector<float> right(blockSamples);
    int32_t block = 0;
    int64_t contacts = 0;
    int64_t strikes = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        if (block % blocksPerStrike == 0)
        {
            state.PauseTiming();
            for (int32_t i = 0; i < EngineProbe::activeCount(*engine); ++i)
                hits += EngineProbe::voices(*engine)[static_cast<size_t>(EngineProbe::activeSlots(*engine)[i])]
                            .slap.fretHits;
            engine->resetVoices();
            state.ResumeTiming();
            for (int32_t s = 0; s < 8; ++s)
            {
                StringVoice* voice =
                    engine->startVoice(0, s, 0, s % 2 == 0 ? TechniqueCode::ForceSlap : TechniqueCode::ForcePop,
                                       openStringNote(EngineProbe::settings(*engine), s) + 3, 0.95f);
                contacts += voice->slap.fretContactCount;
                ++strikes;
            }
        }
        engine->render(left.data(), right.data(), blockSamples);
        benchmark::DoNotOptimize(left.data());
        ++block;
    }
    reportCoreShare(state, blockSamples);
    const auto perStrike = [&](int64_t total) {
        return static_cast<double>(total) / static_cast<double>(std::max<int64_t>(1, strikes));
    };
    state.counters["fretContactsPerVoice"] = perStrike(contacts);
    state.counters["fretHitsPerVoice"] = perStrike(hits);
}
BENCHMARK(BM_EightSlapAndPopVoices)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A fast passage on a six-string guitar with the default 16-voice limit: a new note every 256
// samples, cycling over the strings, each a whole tone from the string's last note, and a
// pitch-bend message (a vibrato) every 64 samples. Played by legato (hammer-ons and pull-offs on
// the held voices) or, for comparison, as the same notes picked afresh.
void legatoPassage(benchmark::State& state, bool legato)
{
    const juce::ScopedNoDenormals noDenormals;
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(benchSampleRate);
    EngineSettings guitar;
    guitar.voices = 16;
    guitar.legato = true;
    engine->applySettings(guitar);

    constexpr int32_t strings = 6;
    constexpr int32_t bendInterval = 64;
    constexpr int32_t noteInterval = 256;
    constexpr int32_t phraseSamples = 4096;
    int32_t heldSlot[strings] = {};
    int32_t lastNote[strings] = {};
    for (int32_t s = 0; s < strings; ++s)
    {
        lastNote[s] = openStringNote(EngineProbe::settings(*engine), s) + 5;
        StringVoice* voice = engine->startVoice(0, s, 0, TechniqueCode::NormalPick, lastNote[s], 0.8f);
        heldSlot[s] = EngineProbe::voices(*engine).slotOf(voice);
    }

    std::vector<float> left(bendInterval);
    std::vector<float> right(bendInterval);
    int64_t position = 0;
    int32_t nextString = 0;
    double voiceSum = 0.0;
    int64_t voiceSamples = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < phraseSamples; i += bendInterval, position += bendInterval)
        {
            if (position % noteInterval == 0)
            {
                const int32_t s = nextString;
                nextString = (nextString + 1) % strings;
                const int32_t open = openStringNote(EngineProbe::settings(*engine), s);
                const int32_t note = lastNote[s] == open + 5 ? open + 7 : open + 5;
                lastNote[s] = note;
                StringVoice& held = EngineProbe::voices(*engine)[static_cast<size_t>(heldSlot[s])];
                if (legato && held.active && held.held)
                    engine->legatoTransition(held, note, false, 0.8f);
                else
                    heldSlot[s] = EngineProbe::voices(*engine).slotOf(
                        engine->startVoice(0, s, 0, TechniqueCode::NormalPick, note, 0.8f));
            }
            const auto bend = static_cast<float>(0.3 * std::sin(static_cast<double>(position) * 0.0008));
            engine->setPitchBend(1, bend);
            engine->render(left.data(), right.data(), bendInterval);
            benchmark::DoNotOptimize(left.data());
            voiceSum += EngineProbe::activeCount(*engine);
            ++voiceSamples;
        }
    }
    reportCoreShare(state, phraseSamples);
    state.counters["activeVoices"] =
        static_cast<double>(voiceSum) / static_cast<double>(std::max<int64_t>(1, voiceSamples));
}

void BM_FastPassageLegato(benchmark::State& state) { legatoPassage(state, true); }
void BM_FastPassagePicked(benchmark::State& state) { legatoPassage(state, false); }
BENCHMARK(BM_FastPassageLegato)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FastPassagePicked)->Unit(benchmark::kMicrosecond);
} // namespace

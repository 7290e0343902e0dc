#include "BareOscillatorBank.h"
#include "engine/StringEngine.h"
#include "processor/TavoProcessor.h"
#include "../tests/engine/EngineProbe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// The engine's cost in five playing situations, each at 48 kHz in 128-sample blocks: through the
// engine alone (exact partial counts) and through the whole processor with MIDI. Every run also
// times a bare bank of decaying complex oscillators with the same number of partials, built for
// and dispatched to the same instruction set as the engine's kernel, so the figures carry their
// own yardstick: "ratio_to_bare" is the engine's cost per partial and sample divided by the bare
// bank's, on the same machine in the same run.
namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int32_t blockSize = 128;
constexpr int32_t polyphonyChoice16 = 4;
constexpr int32_t polyphonyChoice64 = 6;
constexpr int32_t polyphonyChoice128 = 7;

struct NoteOn
{
    int32_t offset;  // sample in the block
    int32_t channel; // 1..16
    int32_t note;
    float velocity;
};

struct Scenario
{
    const char* name;
    double seconds;
    int32_t polyphonyChoice;
    int32_t voiceLimit;
    int32_t guitarRange;
    int32_t allocationMode;
    // The notes starting in block b.
    std::vector<NoteOn> (*notesInBlock)(int32_t block);
};

std::vector<NoteOn> openEChord(int32_t block)
{
    if (block != 0)
        return {};
    std::vector<NoteOn> notes;
    for (int32_t note : { 40, 47, 52, 56, 59, 64 })
        notes.push_back({ 0, 1, note, 0.8f });
    return notes;
}

std::vector<NoteOn> sixteenLowNotes(int32_t block)
{
    if (block != 0)
        return {};
    std::vector<NoteOn> notes;
    for (int32_t i = 0; i < 16; ++i)
        notes.push_back({ 0, 1, 40 + i, 0.75f });
    return notes;
}

std::vector<NoteOn> fullBassBank(int32_t block)
{
    if (block != 0)
        return {};
    std::vector<NoteOn> notes;
    for (int32_t channel = 1; channel <= 16; ++channel)
        for (int32_t i = 0; i < 8; ++i)
            notes.push_back({ 0, channel, 28 + i, 0.75f });
    return notes;
}

std::vector<NoteOn> stealStorm(int32_t block)
{
    std::vector<NoteOn> notes;
    for (int32_t i = 0; i < 64; ++i)
    {
        const int32_t n = block * 64 + i;
        notes.push_back({ 2 * i, 1 + n % 16, 40 + (n * 7) % 36, 0.5f + 0.4f * static_cast<float>(n % 5) / 4.0f });
    }
    return notes;
}

// Count notes held at once, eight to a channel, ringing for the whole run.
template <int32_t Count>
std::vector<NoteOn> sustainedVoices(int32_t block)
{
    if (block != 0)
        return {};
    std::vector<NoteOn> notes;
    for (int32_t i = 0; i < Count; ++i)
        notes.push_back({ 0, 1 + i / 8, 40 + i % 32, 0.7f });
    return notes;
}

const Scenario scenarios[] = {
    { "OpenEChord5s", 5.0, polyphonyChoice16, 16, 0, 0, &openEChord },
    { "SixteenLowNotes5s", 5.0, polyphonyChoice16, 16, 0, 2, &sixteenLowNotes },
    { "128BassVoices128Partials5s", 5.0, polyphonyChoice128, 128, 2, 2, &fullBassBank },
    { "StealStorm2s", 2.0, polyphonyChoice16, 16, 0, 0, &stealStorm },
    { "SixtyFourSustainedVoices2s", 2.0, polyphonyChoice64, 64, 0, 2, &sustainedVoices<64> },
    { "HundredTwentyEightSustainedVoices2s", 2.0, polyphonyChoice128, 128, 0, 2, &sustainedVoices<128> },
};

int32_t blocksOf(const Scenario& scenario)
{
    return static_cast<int32_t>(scenario.seconds * benchSampleRate / blockSize);
}

EngineSettings scenarioSettings(const Scenario& scenario)
{
    EngineSettings settings;
    settings.voices = scenario.voiceLimit;
    settings.guitarRange = scenario.guitarRange;
    settings.allocationMode = scenario.allocationMode;
    return settings;
}

// Plays a scenario on the engine alone, notes at their exact samples; returns the partial-samples
// rendered (the partials of every active voice, sample by sample).
int64_t playOnEngine(StringEngine& engine, const Scenario& scenario, float* left, float* right)
{
    engine.resetVoices();
    int64_t partialSamples = 0;
    for (int32_t block = 0; block < blocksOf(scenario); ++block)
    {
        int32_t done = 0;
        for (const NoteOn& on : scenario.notesInBlock(block))
        {
            engine.render(left + done, right + done, on.offset - done);
            done = on.offset;
            const int32_t string = isMode(scenario.allocationMode, StringAllocationMode::FreeVoices)
                                       ? -1
                                       : engine.chooseString(on.note, -1);
            engine.startVoice(on.channel - 1, string, 0, TechniqueCode::NormalPick, on.note, on.velocity);
        }
        engine.render(left + done, right + done, blockSize - done);
        for (int32_t i = 0; i < EngineProbe::activeCount(engine); ++i)
            partialSamples += EngineProbe::voices(engine)[static_cast<size_t>(EngineProbe::activeSlots(engine)[i])]
                                  .ordinary.modeCount;
    }
    return partialSamples * blockSize;
}

void reportCosts(benchmark::State& state, const Scenario& scenario, double secondsPerRun, int64_t partialSamples,
                 ModalKernelIsa isa)
{
    const int64_t samples = static_cast<int64_t>(blocksOf(scenario)) * blockSize;
    const double nsPerPartialSample = secondsPerRun * 1e9 / static_cast<double>(std::max<int64_t>(1, partialSamples));
    const int32_t meanPartials = static_cast<int32_t>(partialSamples / std::max<int64_t>(1, samples));
    const double bare = bareBankNanosecondsPerPartialSample(meanPartials, samples, isa);
    state.counters["realtime_share"] = secondsPerRun / (static_cast<double>(samples) / benchSampleRate);
    state.counters["mean_partials"] = meanPartials;
    state.counters["ns_per_partial_sample"] = nsPerPartialSample;
    state.counters["bare_ns_per_partial_sample"] = bare;
    state.counters["ratio_to_bare"] = bare > 0.0 ? nsPerPartialSample / bare : 0.0;
}

void BM_EngineScenario(benchmark::State& state, const Scenario* scenario, ModalKernelIsa isa)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs the engine
    auto engine = std::make_unique<StringEngine>();
    engine->useModalKernel(isa);
    engine->applySettings(scenarioSettings(*scenario));
    engine->prepare(benchSampleRate);
    std::vector<float> left(blockSize);
    std::vector<float> right(blockSize);
    int64_t partialSamples = 0;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        partialSamples = playOnEngine(*engine, *scenario, left.data(), right.data());
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize(left.data());
    }
    reportCosts(state, *scenario, seconds / static_cast<double>(state.iterations()), partialSamples, isa);
}

// The same notes as MIDI through processBlock, flush-to-zero and effects included.
void BM_ProcessorScenario(benchmark::State& state, const Scenario* scenario)
{
    std::unique_ptr<juce::AudioProcessor> instance(createPluginFilter());
    auto& processor = dynamic_cast<TavoProcessor&>(*instance);
    processor.setParameterById("polyphony", static_cast<float>(scenario->polyphonyChoice));
    processor.setParameterById("guitarRange", static_cast<float>(scenario->guitarRange));
    processor.setParameterById("allocationMode", static_cast<float>(scenario->allocationMode));
    processor.setRateAndBufferSizeDetails(benchSampleRate, blockSize);

    // The partial count comes from the same notes on a bare engine; the processor's look-ahead
    // only shifts them by a few milliseconds.
    int64_t partialSamples = 0;
    {
        auto counter = std::make_unique<StringEngine>();
        counter->applySettings(scenarioSettings(*scenario));
        counter->prepare(benchSampleRate);
        std::vector<float> scratch(blockSize);
        partialSamples = playOnEngine(*counter, *scenario, scratch.data(), scratch.data());
    }

    std::vector<juce::MidiBuffer> midiBlocks(static_cast<size_t>(blocksOf(*scenario)));
    for (int32_t block = 0; block < blocksOf(*scenario); ++block)
        for (const NoteOn& on : scenario->notesInBlock(block))
            midiBlocks[static_cast<size_t>(block)].addEvent(juce::MidiMessage::noteOn(on.channel, on.note, on.velocity),
                                                            on.offset);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    double seconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.prepareToPlay(benchSampleRate, blockSize);
        state.ResumeTiming();
        const double start = threadSeconds();
        for (const juce::MidiBuffer& blockMidi : midiBlocks)
        {
            midi = blockMidi;
            processor.processBlock(buffer, midi);
        }
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportCosts(state, *scenario, seconds / static_cast<double>(state.iterations()), partialSamples,
                fastestModalKernel());
}

void BM_BareOscillatorBank(benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    constexpr int64_t samplesPerIteration = 64;
    BareOscillatorBank bank(static_cast<int32_t>(state.range(0)));
    double sink = 0.0;
    for (auto _ : state)
        sink += bank.run(samplesPerIteration);
    benchmark::DoNotOptimize(sink);
    state.counters["ns_per_partial_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samplesPerIteration * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareOscillatorBank)->Arg(128)->Arg(2048)->Arg(16384);

const bool registered = [] {
    for (const Scenario& scenario : scenarios)
    {
        // The engine alone on every kernel this processor runs, each against its own bare bank.
        for (const ModalKernelIsa isa : supportedKernels())
            benchmark::RegisterBenchmark(
                (std::string("BM_Engine/") + scenario.name + "/" + kernelName(isa)).c_str(),
                [&scenario, isa](benchmark::State& state) { BM_EngineScenario(state, &scenario, isa); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Processor/") + scenario.name).c_str(), BM_ProcessorScenario,
                                     &scenario)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();
} // namespace

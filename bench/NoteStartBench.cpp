#include "BareOscillatorBank.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// The block in which notes start is the dearest: every new voice sets up its partials there. Each
// run plays the notes as MIDI into a freshly prepared processor and times every block of the
// first quarter second in thread processor time; "worst_block_share" is the dearest block's time
// over the block's duration (1 = all of it), "other_blocks_share" the mean of the others, both
// the median over the runs.
namespace
{
constexpr int32_t blockSize = 128;
constexpr double playedSeconds = 0.25;

struct NoteStart
{
    double sampleRate;
    int32_t polyphonyChoice;
    int32_t allocationMode;
    std::vector<int32_t> notes;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_NoteStartBlock(benchmark::State& state, const NoteStart& scenario)
{
    std::unique_ptr<juce::AudioProcessor> instance(createPluginFilter());
    auto& processor = dynamic_cast<TavoProcessor&>(*instance);
    processor.setParameterById("polyphony", static_cast<float>(scenario.polyphonyChoice));
    processor.setParameterById("allocationMode", static_cast<float>(scenario.allocationMode));
    processor.setRateAndBufferSizeDetails(scenario.sampleRate, blockSize);

    const auto blocks = static_cast<int32_t>(playedSeconds * scenario.sampleRate / blockSize);
    const double blockSeconds = blockSize / scenario.sampleRate;
    juce::MidiBuffer chord;
    for (const int32_t note : scenario.notes)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> worst;
    std::vector<double> others;
    std::vector<double> times(static_cast<size_t>(blocks));
    for (auto _ : state)
    {
        processor.prepareToPlay(scenario.sampleRate, blockSize);
        for (int32_t block = 0; block < blocks; ++block)
        {
            midi.clear();
            if (block == 0)
                midi = chord;
            const double start = threadSeconds();
            processor.processBlock(buffer, midi);
            times[static_cast<size_t>(block)] = threadSeconds() - start;
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        const auto dearest = std::max_element(times.begin(), times.end());
        double rest = 0.0;
        for (auto it = times.begin(); it != times.end(); ++it)
            rest += it == dearest ? 0.0 : *it;
        worst.push_back(*dearest / blockSeconds);
        others.push_back(rest / std::max(1, blocks - 1) / blockSeconds);
    }
    state.counters["worst_block_share"] = median(worst);
    state.counters["other_blocks_share"] = median(others);
    // The yardstick of this machine in this run, as the render benchmarks carry it.
    state.counters["bare_ns_per_partial_sample"] =
        bareBankNanosecondsPerPartialSample(128, 20000, fastestModalKernel());
}

std::vector<int32_t> openEChord() { return { 40, 47, 52, 56, 59, 64 }; }

std::vector<int32_t> notesFrom40(int32_t count)
{
    std::vector<int32_t> notes;
    for (int32_t i = 0; i < count; ++i)
        notes.push_back(40 + i);
    return notes;
}

constexpr int32_t polyphony16 = 4;
constexpr int32_t polyphony32 = 5;
constexpr int32_t polyphony64 = 6;
constexpr int32_t stringAllocation = 0;
constexpr int32_t freeVoices = 2;

const NoteStart chord48k { 48000.0, polyphony16, stringAllocation, openEChord() };
const NoteStart chord96k { 96000.0, polyphony16, stringAllocation, openEChord() };
const NoteStart thirtyTwo48k { 48000.0, polyphony32, freeVoices, notesFrom40(32) };
const NoteStart sixtyFour48k { 48000.0, polyphony64, freeVoices, notesFrom40(64) };

BENCHMARK_CAPTURE(BM_NoteStartBlock, OpenEChord48k, chord48k)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_NoteStartBlock, OpenEChord96k, chord96k)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_NoteStartBlock, ThirtyTwoNotes48k, thirtyTwo48k)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK_CAPTURE(BM_NoteStartBlock, SixtyFourNotes48k, sixtyFour48k)->Unit(benchmark::kMillisecond)->Iterations(40);
} // namespace

#include "BareOscillatorBank.h"
#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

// Full polyphony block by block, through the whole processor: the blocks a player hears drop out
// are the single worst ones, when a chord of every voice starts, or a sustain pedal lets all of
// them go at once, not the average. Every run plays a freshly created instance (nothing warmed by
// an earlier run), eight notes held on each of sixteen channels with the pedal down, in "Free /
// voices" allocation and a polyphony of 128:
//   start:    the worst block while the notes start (their pick contacts, then the voices);
//   sustain:  the mean block once they ring;
//   release:  the worst block while the pedal's release reaches every voice, and the mean of the
//             three blocks after it;
//   restart:  the worst block of the same notes struck again once the first ones have faded;
//   steal:    the worst block of the same notes struck once more while those still ring: every
//             new voice steals a ringing one, which fades out in an overflow slot beside it.
// Each figure is the share of its block's duration that processing it took on this thread's CPU
// (1.0 = the whole block: a dropout).
namespace
{
constexpr int blockSize = 128;
constexpr int polyphonyChoice128 = 7;
constexpr int freeVoicesAllocation = 2;
constexpr int channels = 16;
constexpr int notesPerChannel = 8;
constexpr double sustainSeconds = 1.0;
constexpr double fadeSeconds = 6.0;
constexpr double ringSeconds = 0.5;
// The look-ahead puts a note's voice start about 20 ms after its MIDI message; a window of
// 50 ms covers it, and the pedal's release, at every rate.
constexpr double eventWindowSeconds = 0.05;

juce::MidiBuffer chordOf(int voices)
{
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= channels; ++channel)
        midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, 127), 0);
    for (int i = 0; i < voices; ++i)
        midi.addEvent(juce::MidiMessage::noteOn(1 + i / notesPerChannel, 40 + i % 32, 0.7f), 0);
    // The keys let go at once; the pedal holds the voices.
    for (int i = 0; i < voices; ++i)
        midi.addEvent(juce::MidiMessage::noteOff(1 + i / notesPerChannel, 40 + i % 32), 1);
    return midi;
}

juce::MidiBuffer pedalUp()
{
    juce::MidiBuffer midi;
    for (int channel = 1; channel <= channels; ++channel)
        midi.addEvent(juce::MidiMessage::controllerEvent(channel, 64, 0), 0);
    return midi;
}

struct BlockShares
{
    double start = 0.0;
    double sustain = 0.0;
    double release = 0.0;
    double afterRelease = 0.0;
    double restart = 0.0;
    double steal = 0.0;
};

class Player
{
public:
    Player(double sampleRateToUse, int voices)
        : sampleRate(sampleRateToUse)
        , chord(chordOf(voices))
    {
        instance.reset(createPluginFilter());
        auto& processor = dynamic_cast<TavoProcessor&>(*instance);
        processor.setParameterById("polyphony", static_cast<float>(polyphonyChoice128));
        processor.setParameterById("allocationMode", static_cast<float>(freeVoicesAllocation));
        instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
        instance->prepareToPlay(sampleRate, blockSize);
        buffer.setSize(2, blockSize);
    }

    BlockShares play()
    {
        BlockShares shares;
        const std::vector<double> start = run(chord, eventWindowSeconds);
        shares.start = *std::max_element(start.begin(), start.end());
        const std::vector<double> sustain = run({}, sustainSeconds);
        shares.sustain = std::accumulate(sustain.begin(), sustain.end(), 0.0) / static_cast<double>(sustain.size());
        const std::vector<double> release = run(pedalUp(), eventWindowSeconds);
        const auto worst = std::max_element(release.begin(), release.end());
        shares.release = *worst;
        const auto after = std::min<std::ptrdiff_t>(3, release.end() - worst - 1);
        shares.afterRelease =
            after > 0 ? std::accumulate(worst + 1, worst + 1 + after, 0.0) / static_cast<double>(after) : 0.0;
        run({}, fadeSeconds);
        const std::vector<double> restart = run(chord, eventWindowSeconds);
        shares.restart = *std::max_element(restart.begin(), restart.end());
        run({}, ringSeconds);
        const std::vector<double> steal = run(chord, eventWindowSeconds);
        shares.steal = *std::max_element(steal.begin(), steal.end());
        return shares;
    }

private:
    // Plays `seconds` of blocks, `events` in the first; returns each block's share of its duration.
    std::vector<double> run(const juce::MidiBuffer& events, double seconds)
    {
        const int blocks = std::max(1, static_cast<int>(seconds * sampleRate / blockSize));
        std::vector<double> shares(static_cast<size_t>(blocks));
        const double blockSeconds = blockSize / sampleRate;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b == 0)
                midi = events;
            const double before = threadSeconds();
            instance->processBlock(buffer, midi);
            shares[static_cast<size_t>(b)] = (threadSeconds() - before) / blockSeconds;
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        return shares;
    }

    double sampleRate;
    juce::MidiBuffer chord;
    std::unique_ptr<juce::AudioProcessor> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// Arguments: sample rate, voices. The counters are medians over the runs, each on a new instance.
void BM_FullPolyphonyBlocks(benchmark::State& state)
{
    const auto sampleRate = static_cast<double>(state.range(0));
    const auto voices = static_cast<int>(state.range(1));
    std::vector<BlockShares> runs;
    for (auto _ : state)
    {
        state.PauseTiming();
        Player player(sampleRate, voices);
        state.ResumeTiming();
        runs.push_back(player.play());
    }
    const auto median = [&runs](double BlockShares::*field) {
        std::vector<double> values;
        for (const BlockShares& run : runs)
            values.push_back(run.*field);
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["start"] = median(&BlockShares::start);
    state.counters["sustain"] = median(&BlockShares::sustain);
    state.counters["release"] = median(&BlockShares::release);
    state.counters["after_release"] = median(&BlockShares::afterRelease);
    state.counters["restart"] = median(&BlockShares::restart);
    state.counters["steal"] = median(&BlockShares::steal);
}
BENCHMARK(BM_FullPolyphonyBlocks)
    ->ArgNames({ "rate", "voices" })
    ->Args({ 48000, 128 })
    ->Args({ 96000, 128 })
    ->Args({ 192000, 64 })
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
} // namespace

#include "processor/TavoProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

// What the instrument costs when nothing sounds, and what one block costs no matter how short:
// the figures that decide whether a host running tiny buffers keeps its deadline. Each is timed
// in the calling thread's CPU time, as a host's audio thread would be charged.
namespace
{
constexpr const char* effectEnables[] = { "driveEnabled", "cabEnabled", "modEnabled", "delayEnabled", "reverbEnabled" };

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// A prepared processor with default settings, or with every effect switched on. The built-in
// cabinet is built on the convolution's own thread, so a few silent blocks and a pause let it
// arrive before timing starts.
std::unique_ptr<TavoProcessor> idleProcessor(double sampleRate, int blockSize, bool everyEffectOn)
{
    std::unique_ptr<juce::AudioProcessor> instance(createPluginFilter());
    std::unique_ptr<TavoProcessor> processor(dynamic_cast<TavoProcessor*>(instance.release()));
    if (everyEffectOn)
        for (const char* id : effectEnables)
            processor->setParameterById(id, 1.0f);
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int pass = 0; pass < 3; ++pass)
    {
        for (int i = 0; i < 64; ++i)
            processor->processBlock(buffer, midi);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Long enough for every stage to see the switches settle.
    const int settleBlocks = static_cast<int>(sampleRate / blockSize);
    for (int i = 0; i < settleBlocks; ++i)
        processor->processBlock(buffer, midi);
    return processor;
}

// "us_per_block" is the fixed cost of one silent block; "realtime_share" the fraction of a core
// (0.005 = 0.5 %). Reading the thread's clock is a system call, so it is read around the run.
void timeIdleBlocks(benchmark::State& state, TavoProcessor& processor, double sampleRate, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double perBlock = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["us_per_block"] = perBlock * 1e6;
    state.counters["realtime_share"] = perBlock / (blockSize / sampleRate);
}

// Idle blocks, no note and no tail. Arguments: block size, sample rate, every effect on (0/1).
void BM_IdleBlock(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    const auto sampleRate = static_cast<double>(state.range(1));
    auto processor = idleProcessor(sampleRate, blockSize, state.range(2) != 0);
    timeIdleBlocks(state, *processor, sampleRate, blockSize);
}
BENCHMARK(BM_IdleBlock)
    ->ArgNames({ "block", "rate", "allFx" })
    ->Args({ 128, 48000, 0 })
    ->Args({ 128, 48000, 1 })
    ->Args({ 16, 96000, 0 })
    ->Args({ 32, 96000, 0 })
    ->Args({ 64, 96000, 0 })
    ->Args({ 16, 192000, 0 })
    ->Args({ 32, 192000, 0 })
    ->Args({ 64, 192000, 0 })
    ->Args({ 16, 192000, 1 })
    ->Args({ 64, 192000, 1 });

// Idle again after an open E chord and 20 seconds for its tails: what stays awake after playing
// (juce::Reverb's tail can hang in a tiny limit cycle, so the reverb may keep running).
void BM_IdleAfterChord(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    auto processor = idleProcessor(sampleRate, blockSize, state.range(0) != 0);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int note : { 40, 47, 52, 56, 59, 64 })
        midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    processor->processBlock(buffer, midi);
    midi.clear();
    for (int note : { 40, 47, 52, 56, 59, 64 })
        midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    for (int i = 0; i < static_cast<int>(20.0 * sampleRate / blockSize); ++i)
    {
        processor->processBlock(buffer, midi);
        midi.clear();
    }
    timeIdleBlocks(state, *processor, sampleRate, blockSize);
}
BENCHMARK(BM_IdleAfterChord)->ArgName("allFx")->Arg(0)->Arg(1);

// An open E chord through the whole processor with every effect on, the notes struck again every
// two seconds so the chain never goes quiet: the playing cost of engine and effects together.
void BM_OpenChordEveryEffectOn(benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    auto processor = idleProcessor(sampleRate, blockSize, state.range(0) != 0);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer chord;
    for (int note : { 40, 47, 52, 56, 59, 64 })
        chord.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
    const int strikeEvery = static_cast<int>(2.0 * sampleRate / blockSize);

    juce::MidiBuffer midi;
    int block = 0;
    const double start = threadSeconds();
    for (auto _ : state)
    {
        if (block++ % strikeEvery == 0)
            midi = chord;
        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double seconds = threadSeconds() - start;
    state.counters["realtime_share"] = seconds / (static_cast<double>(state.iterations()) * blockSize / sampleRate);
}
BENCHMARK(BM_OpenChordEveryEffectOn)->ArgName("allFx")->Arg(0)->Arg(1)->MinTime(3.0);
} // namespace

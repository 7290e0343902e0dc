#include "harness/ProcessorHarness.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Playing as a host plays. Built against RealtimeSanitizer (tvg_realtime_tests), every block runs
// as a real-time section, so a lock, allocation or system call anywhere under processBlock ends the
// run with its stack; in the other test programs these check only that each scenario sounds.
namespace
{
using Harness = ProcessorHarness;
using Script = std::vector<Harness::TimedMidi>;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

// The block sizes a host may hand over, odd ones and a single sample among them.
constexpr int blockSizes[] = { 128, 1, 77, 128, 33, 128 };

// Renders `script` in blocks of changing size, calling `between` before each block.
std::vector<float> play(Harness& harness, int64_t totalSamples, const Script& script,
                        const std::function<void(int block)>& between = {})
{
    std::vector<float> out;
    int block = 0;
    for (int64_t start = 0; start < totalSamples; ++block)
    {
        if (between)
            between(block);
        const int size = blockSizes[static_cast<size_t>(block) % std::size(blockSizes)];
        const int n = static_cast<int>(std::min<int64_t>(size, totalSamples - start));
        Script slice;
        for (const auto& event : script)
            if (event.sample >= start && event.sample < start + n)
                slice.push_back({ event.sample - start, event.message });
        const auto left = harness.render(n, n, slice);
        out.insert(out.end(), left.begin(), left.end());
        start += n;
    }
    return out;
}

void expectFiniteAndSounding(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (const float sample : out)
    {
        ASSERT_TRUE(std::isfinite(sample));
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 1.0e-4f);
}

// A note every few blocks on two channels, held notes under the pedal, bends and releases: the
// background that parameter and program changes land on.
Script busyPhrase(int64_t totalSamples)
{
    Script script;
    for (int64_t at = 0, i = 0; at < totalSamples; at += 1500, ++i)
    {
        const int channel = 1 + static_cast<int>(i % 2);
        const int note = 40 + static_cast<int>(i * 7 % 30);
        script.push_back({ at, Harness::noteOn(channel, note, 60 + static_cast<int>(i * 13 % 60)) });
        script.push_back({ at + 1100, Harness::noteOff(channel, note) });
        if (i % 4 == 1)
            script.push_back({ at + 200, controller(1, 64, i % 8 == 1 ? 127 : 0) });
        if (i % 3 == 2)
            script.push_back({ at + 300, juce::MidiMessage::pitchWheel(1, static_cast<int>(i * 2731 % 16384)) });
    }
    return script;
}

struct Scenario
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    Script script;
};

std::vector<Scenario> scenarios()
{
    const auto on = Harness::noteOn;
    const auto off = Harness::noteOff;
    return {
        // Two voices, so nearly every note steals; chords, the pedal, bends and the channel controllers.
        { "notes, chords, steals, sustain and bends",
          { { "polyphony", 1.0f }, { "release", 0.03f } },
          { { 0, on(1, 40, 100) },  { 0, on(1, 45, 90) },        { 17, on(1, 52, 80) },
            { 3001, controller(1, 64, 127) }, { 4000, on(1, 64, 120) },   { 4000, on(2, 57, 127) },
            { 6000, off(1, 40) },   { 7000, off(1, 64) },        { 8191, juce::MidiMessage::pitchWheel(1, 0x3000) },
            { 9000, on(1, 59, 70) }, { 9100, on(1, 62, 70) },    { 10000, juce::MidiMessage::pitchWheel(2, 0x1000) },
            { 12000, controller(1, 64, 0) }, { 13000, on(1, 47, 64) }, { 14000, controller(1, 121, 0) },
            { 16000, controller(2, 123, 0) }, { 17000, on(2, 50, 110) }, { 19000, controller(2, 120, 0) },
            { 20000, on(1, 43, 100) } } },
        // Legato moves between held notes, and the mono allocation that steals the string.
        { "legato",
          { { "legato", 1.0f }, { "allocationMode", 1.0f } },
          { { 0, on(1, 48, 100) }, { 3000, on(1, 50, 100) }, { 6000, off(1, 48) }, { 6500, on(1, 53, 90) },
            { 9000, off(1, 50) }, { 9000, off(1, 53) } } },
        // A captured chord strummed down and up, a new chord while it rings, then released.
        { "strum",
          { { "strumMode", 1.0f }, { "strumTime", 40.0f } },
          { { 0, on(1, 48, 100) }, { 0, on(1, 52, 100) },   { 0, on(1, 55, 100) },   { 0, on(1, 60, 100) },
            { 2000, on(1, 91, 110) }, { 5000, off(1, 91) },  { 5000, on(1, 89, 90) },  { 8000, off(1, 89) },
            { 8500, off(1, 52) }, { 8500, on(1, 53, 100) }, { 9000, on(1, 91, 127) }, { 12000, off(1, 48) },
            { 12000, off(1, 53) }, { 12000, off(1, 55) },   { 12000, off(1, 60) },   { 13000, off(1, 91) } } },
        // Every technique key held under a note in turn: mutes, slides, muted slap, slap, pop, pick.
        { "techniques",
          { { "techniqueEnabled", 1.0f } },
          [&] {
              Script script;
              for (int key = 0; key < 10; ++key)
              {
                  const int64_t at = key * 2400;
                  const int note = 45 + key;
                  script.push_back({ at, on(1, 8 + key, 100) });
                  script.push_back({ at + 10, on(1, note, 100) });
                  script.push_back({ at + 1200, on(1, note + 2, 100) });
                  script.push_back({ at + 2000, off(1, note) });
                  script.push_back({ at + 2000, off(1, note + 2) });
                  script.push_back({ at + 2300, off(1, 8 + key) });
              }
              return script;
          }() },
        // A bass slapped and popped by velocity, then by a key split.
        { "slap by velocity",
          { { "guitarRange", 2.0f }, { "stringCount", 4.0f }, { "articulationEnabled", 1.0f },
            { "slapVelocity", 90.0f }, { "popVelocity", 115.0f } },
          { { 0, on(1, 28, 100) }, { 2400, on(1, 40, 127) }, { 4800, off(1, 28) }, { 4800, on(1, 33, 95) },
            { 7200, on(1, 45, 120) }, { 9600, off(1, 33) }, { 9600, off(1, 40) }, { 9600, off(1, 45) } } },
        { "slap by key split",
          { { "guitarRange", 2.0f }, { "stringCount", 4.0f }, { "articulationEnabled", 1.0f },
            { "articulationMode", 1.0f }, { "articulationSplit", 40.0f } },
          { { 0, on(1, 28, 100) }, { 2400, on(1, 43, 100) }, { 4800, on(1, 31, 100) }, { 7200, on(1, 47, 100) },
            { 9600, off(1, 28) }, { 9600, off(1, 31) }, { 9600, off(1, 43) }, { 9600, off(1, 47) } } },
    };
}
} // namespace

TEST(RealtimePlaying, MidiScenarios)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE(scenario.name);
        Harness harness(rate, blockSize);
        for (const auto& [id, value] : scenario.settings)
            harness.set(id, value);
        expectFiniteAndSounding(play(harness, 24000, scenario.script));
    }
}

// The host changes program while notes ring: each preset rewrites every parameter, may change the
// guitar range and hands the audio thread a freshly loaded cabinet.
TEST(RealtimePlaying, ProgramChangesBetweenBlocks)
{
    Harness harness(rate, blockSize);
    constexpr int blocksPerProgram = 48; // long enough to hear notes through the look-ahead
    constexpr int64_t total = factoryPresetCount * blocksPerProgram * 83;
    const auto out = play(harness, total, busyPhrase(total), [&](int block) {
        if (block % blocksPerProgram == 0)
            harness.processor().setCurrentProgram((block / blocksPerProgram) % factoryPresetCount);
    });
    expectFiniteAndSounding(out);
}

// Every parameter moved to its ends and back while notes ring: the structural ones (range, strings,
// gauges, polyphony, allocation) and the look-ahead reset playback, and the look-ahead moves the
// latency the host is told.
TEST(RealtimePlaying, ParameterChangesBetweenBlocks)
{
    Harness harness(rate, blockSize);
    constexpr float positions[] = { 0.0f, 1.0f, -1.0f }; // -1: back to the default
    const int64_t total = static_cast<int64_t>(parameterIds.size() * std::size(positions)) * 83;
    const auto out = play(harness, total, busyPhrase(total), [&](int block) {
        const auto step = static_cast<size_t>(block);
        if (step >= parameterIds.size() * std::size(positions))
            return;
        auto* parameter = harness.processor().valueTreeState.getParameter(parameterIds[step / std::size(positions)]);
        const float position = positions[step % std::size(positions)];
        parameter->setValueNotifyingHost(position < 0.0f ? parameter->getDefaultValue() : position);
    });
    expectFiniteAndSounding(out);
}

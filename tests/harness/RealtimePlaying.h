#pragma once

#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Playing as a host plays, for the playing tests. Built against RealtimeSanitizer
// (tvg_realtime_tests), every block the harness runs is a real-time section, so a lock, allocation
// or system call anywhere under processBlock ends the run with its stack; in the other test
// programs these tests check only that each scenario sounds.
namespace realtime_playing
{
using Harness = ProcessorHarness;
using Script = std::vector<Harness::TimedMidi>;

inline constexpr double rate = 48000.0;
inline constexpr int blockSize = 128;

inline juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

// The block sizes a host may hand over, odd ones and a single sample among them.
inline constexpr int blockSizes[] = { 128, 1, 77, 128, 33, 128 };

// Renders `script` in blocks of changing size, calling `between` before each block.
inline std::vector<float> play(Harness& harness, int64_t totalSamples, const Script& script,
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

inline void expectFiniteAndSounding(const std::vector<float>& out)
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
inline Script busyPhrase(int64_t totalSamples)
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
} // namespace realtime_playing

#include "harness/ProcessorHarness.h"
#include "harness/RealtimePlaying.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace realtime_playing_test
{
// MIDI, programs and parameters from the host while notes sound (see harness/RealtimePlaying.h).
using namespace realtime_playing;

namespace
{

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
          { { 0, on(1, 40, 100) },
            { 0, on(1, 45, 90) },
            { 17, on(1, 52, 80) },
            { 3001, controller(1, 64, 127) },
            { 4000, on(1, 64, 120) },
            { 4000, on(2, 57, 127) },
            { 6000, off(1, 40) },
            { 7000, off(1, 64) },
            { 8191, juce::MidiMessage::pitchWheel(1, 0x3000) },
            { 9000, on(1, 59, 70) },
            { 9100, on(1, 62, 70) },
            { 10000, juce::MidiMessage::pitchWheel(2, 0x1000) },
            { 12000, controller(1, 64, 0) },
            { 13000, on(1, 47, 64) },
            { 14000, controller(1, 121, 0) },
            { 16000, controller(2, 123, 0) },
            { 17000, on(2, 50, 110) },
            { 19000, controller(2, 120, 0) },
            { 20000, on(1, 43, 100) } } },
        // Legato moves between held notes, and the mono allocation that steals the string.
        { "legato",
          { { "legato", 1.0f }, { "allocationMode", 1.0f } },
          { { 0, on(1, 48, 100) },
            { 3000, on(1, 50, 100) },
            { 6000, off(1, 48) },
            { 6500, on(1, 53, 90) },
            { 9000, off(1, 50) },
            { 9000, off(1, 53) } } },
        // A captured chord strummed down and up, a new chord while it rings, then released.
        { "strum",
          { { "strumMode", 1.0f }, { "strumTime", 40.0f } },
          { { 0, on(1, 48, 100) },
            { 0, on(1, 52, 100) },
            { 0, on(1, 55, 100) },
            { 0, on(1, 60, 100) },
            { 2000, on(1, 91, 110) },
            { 5000, off(1, 91) },
            { 5000, on(1, 89, 90) },
            { 8000, off(1, 89) },
            { 8500, off(1, 52) },
            { 8500, on(1, 53, 100) },
            { 9000, on(1, 91, 127) },
            { 12000, off(1, 48) },
            { 12000, off(1, 53) },
            { 12000, off(1, 55) },
            { 12000, off(1, 60) },
            { 13000, off(1, 91) } } },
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
          { { "guitarRange", 2.0f },
            { "stringCount", 4.0f },
            { "articulationEnabled", 1.0f },
            { "slapVelocity", 90.0f },
            { "popVelocity", 115.0f } },
          { { 0, on(1, 28, 100) },
            { 2400, on(1, 40, 127) },
            { 4800, off(1, 28) },
            { 4800, on(1, 33, 95) },
            { 7200, on(1, 45, 120) },
            { 9600, off(1, 33) },
            { 9600, off(1, 40) },
            { 9600, off(1, 45) } } },
        { "slap by key split",
          { { "guitarRange", 2.0f },
            { "stringCount", 4.0f },
            { "articulationEnabled", 1.0f },
            { "articulationMode", 1.0f },
            { "articulationSplit", 40.0f } },
          { { 0, on(1, 28, 100) },
            { 2400, on(1, 43, 100) },
            { 4800, on(1, 31, 100) },
            { 7200, on(1, 47, 100) },
            { 9600, off(1, 28) },
            { 9600, off(1, 31) },
            { 9600, off(1, 43) },
            { 9600, off(1, 47) } } },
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

// A cabinet loaded while the cabinet is switched off and resting is put in place on silence, and the
// cabinet then switched on: once after the new response is in place, once while it is still coming.
TEST(RealtimePlaying, CabinetLoadedWhileSwitchedOff)
{
    Harness harness(rate, blockSize);
    harness.set("cabEnabled", 1.0f);
    constexpr int64_t total = 1500 * 83;
    const auto cabinet = builtInCabinetBytes();
    const auto out = play(harness, total, busyPhrase(total), [&](int block) {
        if (block == 50 || block == 1000)
            harness.set("cabEnabled", 0.0f);
        if (block == 300 || block == 1300)
            ASSERT_TRUE(harness.processor().loadCabinetImpulseResponse(cabinet, "Reloaded").isEmpty());
        if (block == 900 || block == 1302)
            harness.set("cabEnabled", 1.0f);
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
} // namespace realtime_playing_test

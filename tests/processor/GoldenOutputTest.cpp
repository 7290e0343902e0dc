#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// The instrument's output and saved state, byte for byte, over a fixed set of performances, against
// hashes recorded from a build known to sound right. Moving code around must not move a single
// bit. The hashes hold for one compiler and one C library; a deliberate change of sound records
// them again (the failure prints the new values). With TVG_GOLDEN_DUMP naming a folder, every
// performance's samples are also written there, one raw float file each, so two builds can be
// compared before a change of sound is recorded (tools/golden_compare.py).
namespace golden_output_test
{
namespace
{
using Harness = ProcessorHarness;
using Script = std::vector<Harness::TimedMidi>;

// FNV-1a over bytes: small, fixed and the same on every machine.
struct Hash
{
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
};

juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

struct Performance
{
    const char* name;
    std::function<void(Harness&)> setUp;
    Script script;
    double seconds;
};

// Times in the scripts are in milliseconds, turned into samples at each rate.
struct TimedNote
{
    double ms;
    juce::MidiMessage message;
};

Script atRate(const std::vector<TimedNote>& notes, double rate)
{
    Script script;
    for (const auto& note : notes)
        script.push_back({ static_cast<int64_t>(note.ms * rate / 1000.0), note.message });
    return script;
}

std::vector<Performance> performances(double rate)
{
    const auto on = Harness::noteOn;
    const auto off = Harness::noteOff;
    std::vector<Performance> list;

    // Every factory program: a chord, then a line over it.
    for (int program = 0; program < factoryPresetCount; ++program)
    {
        std::vector<TimedNote> notes;
        for (const int note : { 40, 47, 52, 56, 59, 64 })
        {
            notes.push_back({ 0.0, on(1, note, 96) });
            notes.push_back({ 250.0, off(1, note) });
        }
        for (int step = 0; step < 6; ++step)
        {
            const int note = 43 + step * 3;
            notes.push_back({ 260.0 + step * 60.0, on(1, note, 70 + step * 9) });
            notes.push_back({ 300.0 + step * 60.0, off(1, note) });
        }
        list.push_back({ "program", [program](Harness& h) { h.processor().setCurrentProgram(program); },
                         atRate(notes, rate), 0.7 });
    }

    // Each technique key held under a note and a second note on top.
    {
        std::vector<TimedNote> notes;
        for (int key = 0; key < 10; ++key)
        {
            const double at = key * 60.0;
            const int note = 45 + key;
            notes.push_back({ at, on(1, 8 + key, 100) });
            notes.push_back({ at + 1.0, on(1, note, 100) });
            notes.push_back({ at + 25.0, on(1, note + 2, 100) });
            notes.push_back({ at + 45.0, off(1, note) });
            notes.push_back({ at + 45.0, off(1, note + 2) });
            notes.push_back({ at + 55.0, off(1, 8 + key) });
        }
        list.push_back({ "techniques", [](Harness& h) { h.set("techniqueEnabled", 1.0f); }, atRate(notes, rate), 0.7 });
    }

    // A bass slapped and popped by velocity, then by a key split.
    const auto bass = [](bool split) {
        return [split](Harness& h) {
            h.set("guitarRange", 2.0f);
            h.set("stringCount", 4.0f);
            h.set("articulationEnabled", 1.0f);
            h.set("slapVelocity", 90.0f);
            h.set("popVelocity", 115.0f);
            if (split)
            {
                h.set("articulationMode", 1.0f);
                h.set("articulationSplit", 40.0f);
            }
        };
    };
    const std::vector<TimedNote> bassLine { { 0.0, on(1, 28, 100) },   { 120.0, on(1, 40, 127) },
                                            { 240.0, off(1, 28) },     { 240.0, on(1, 33, 95) },
                                            { 360.0, on(1, 45, 120) }, { 480.0, off(1, 33) },
                                            { 480.0, off(1, 40) },     { 480.0, off(1, 45) },
                                            { 500.0, on(1, 31, 60) },  { 600.0, off(1, 31) } };
    list.push_back({ "slap by velocity", bass(false), atRate(bassLine, rate), 0.7 });
    list.push_back({ "slap by key split", bass(true), atRate(bassLine, rate), 0.7 });

    // A captured chord strummed down and up, a new chord while it rings, then released.
    list.push_back({ "strum",
                     [](Harness& h) {
                         h.set("strumMode", 1.0f);
                         h.set("strumTime", 40.0f);
                     },
                     atRate({ { 0.0, on(1, 48, 100) },
                              { 0.0, on(1, 52, 100) },
                              { 0.0, on(1, 55, 100) },
                              { 0.0, on(1, 60, 100) },
                              { 40.0, on(1, 91, 110) },
                              { 140.0, off(1, 91) },
                              { 140.0, on(1, 89, 90) },
                              { 240.0, off(1, 89) },
                              { 250.0, off(1, 52) },
                              { 250.0, on(1, 53, 100) },
                              { 270.0, on(1, 91, 127) },
                              { 400.0, off(1, 48) },
                              { 400.0, off(1, 53) },
                              { 400.0, off(1, 55) },
                              { 400.0, off(1, 60) },
                              { 420.0, off(1, 91) } },
                            rate),
                     0.7 });

    // Hammer-ons and pull-offs on one string, then the mono allocation's legato run.
    list.push_back({ "legato",
                     [](Harness& h) {
                         h.set("legato", 1.0f);
                         h.set("allocationMode", 1.0f);
                     },
                     atRate({ { 0.0, on(1, 48, 100) },
                              { 80.0, on(1, 50, 100) },
                              { 160.0, off(1, 50) },
                              { 200.0, on(1, 52, 90) },
                              { 240.0, on(1, 53, 90) },
                              { 280.0, off(1, 53) },
                              { 320.0, off(1, 52) },
                              { 360.0, off(1, 48) },
                              { 400.0, on(1, 55, 100) },
                              { 430.0, on(1, 57, 100) },
                              { 460.0, off(1, 55) },
                              { 520.0, off(1, 57) } },
                            rate),
                     0.7 });

    // Held notes under the pedal while the wheel bends them, on two channels.
    list.push_back({ "bend and sustain", [](Harness&) {},
                     atRate({ { 0.0, on(1, 45, 100) },
                              { 0.0, on(2, 52, 90) },
                              { 30.0, controller(1, 64, 127) },
                              { 60.0, off(1, 45) },
                              { 90.0, juce::MidiMessage::pitchWheel(1, 0x3000) },
                              { 150.0, juce::MidiMessage::pitchWheel(2, 0x0800) },
                              { 200.0, on(1, 57, 110) },
                              { 260.0, juce::MidiMessage::pitchWheel(1, 0x2000) },
                              { 300.0, off(1, 57) },
                              { 380.0, controller(1, 64, 0) },
                              { 420.0, off(2, 52) },
                              { 450.0, juce::MidiMessage::pitchWheel(2, 0x2000) } },
                            rate),
                     0.7 });
    return list;
}

// Blocks of changing size, a single sample among them, as hosts hand them over.
constexpr int blockSizes[] = { 128, 1, 77, 512, 33, 128 };

void renderInto(Harness& harness, int64_t totalSamples, const Script& script, Hash& audio, std::FILE* dump)
{
    int block = 0;
    for (int64_t start = 0; start < totalSamples; ++block)
    {
        const int size = blockSizes[static_cast<size_t>(block) % std::size(blockSizes)];
        const int n = static_cast<int>(std::min<int64_t>(size, totalSamples - start));
        juce::MidiBuffer midi;
        for (const auto& event : script)
            if (event.sample >= start && event.sample < start + n)
                midi.addEvent(event.message, static_cast<int>(event.sample - start));
        const auto buffer = harness.processBlock(n, midi);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            audio.add(buffer.getReadPointer(channel), sizeof(float) * static_cast<size_t>(n));
            if (dump != nullptr)
                std::fwrite(buffer.getReadPointer(channel), sizeof(float), static_cast<size_t>(n), dump);
        }
        start += n;
    }
}

struct Hashes
{
    uint64_t audio;
    uint64_t state;
};

Hashes playAll(ModalKernelIsa kernel, double rate)
{
    Hash audio;
    Hash state;
    const char* dumpFolder = std::getenv("TVG_GOLDEN_DUMP");
    int index = 0;
    for (const auto& performance : performances(rate))
    {
        Harness harness(rate, 512);
        ProcessorProbe::useModalKernel(harness.processor(), kernel);
        performance.setUp(harness);
        std::FILE* dump = nullptr;
        if (dumpFolder != nullptr)
        {
            char name[160];
            std::snprintf(name, sizeof name, "/%d-%.0f-%02d-%s.f32", static_cast<int>(kernel), rate, index,
                          performance.name);
            dump = std::fopen((std::string(dumpFolder) + name).c_str(), "wb");
        }
        ++index;
        renderInto(harness, static_cast<int64_t>(performance.seconds * rate), performance.script, audio, dump);
        if (dump != nullptr)
            std::fclose(dump);
        juce::MemoryBlock saved;
        harness.processor().getStateInformation(saved);
        state.add(saved.getData(), saved.getSize());
    }
    return { audio.value, state.value };
}

struct Recorded
{
    ModalKernelIsa kernel;
    double rate;
    Hashes hashes;
};

// Recorded from the build that set the sound; one row per kernel and rate.
constexpr Recorded recorded[] = {
    { ModalKernelIsa::Generic, 44100.0, { 0x1e6221b1dc710209ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Generic, 96000.0, { 0xe43ab47c84cea899ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx2Fma, 44100.0, { 0x4b05e6e84d846b95ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx2Fma, 96000.0, { 0x8f4f3d8979a23cfdull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx512, 44100.0, { 0x12dd20de31dee155ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx512, 96000.0, { 0x5a4292192aeca179ull, 0x2abdf748f4a90780ull } },
};

void expectRecordedOutput(ModalKernelIsa kernel)
{
    if (!modalKernelSupported(kernel))
        GTEST_SKIP() << "this processor lacks the kernel's instruction set";
    for (const auto& row : recorded)
    {
        if (row.kernel != kernel)
            continue;
        SCOPED_TRACE(row.rate);
        const auto hashes = playAll(kernel, row.rate);
        EXPECT_EQ(hashes.audio, row.hashes.audio);
        EXPECT_EQ(hashes.state, row.hashes.state);
        if (hashes.audio != row.hashes.audio || hashes.state != row.hashes.state)
            std::printf("    { ModalKernelIsa(%d), %.1f, { 0x%016llxull, 0x%016llxull } },\n", static_cast<int>(kernel),
                        row.rate, static_cast<unsigned long long>(hashes.audio),
                        static_cast<unsigned long long>(hashes.state));
    }
}
} // namespace

TEST(GoldenOutput, GenericKernel) { expectRecordedOutput(ModalKernelIsa::Generic); }
TEST(GoldenOutput, Avx2Kernel) { expectRecordedOutput(ModalKernelIsa::Avx2Fma); }
TEST(GoldenOutput, Avx512Kernel) { expectRecordedOutput(ModalKernelIsa::Avx512); }
} // namespace golden_output_test

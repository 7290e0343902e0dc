#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// A chord, then a line over it, over by 600 ms.
std::vector<TimedNote> chordThenLine()
{
    std::vector<TimedNote> notes;
    for (const int note : { 40, 47, 52, 56, 59, 64 })
    {
        notes.push_back({ 0.0, Harness::noteOn(1, note, 96) });
        notes.push_back({ 250.0, Harness::noteOff(1, note) });
    }
    for (int step = 0; step < 6; ++step)
    {
        const int note = 43 + step * 3;
        notes.push_back({ 260.0 + step * 60.0, Harness::noteOn(1, note, 70 + step * 9) });
        notes.push_back({ 300.0 + step * 60.0, Harness::noteOff(1, note) });
    }
    return notes;
}

std::vector<Performance> performances(double rate)
{
    const auto on = Harness::noteOn;
    const auto off = Harness::noteOff;
    std::vector<Performance> list;

    // Every factory program: a chord, then a line over it.
    for (int program = 0; program < factoryPresetCount; ++program)
        list.push_back({ "program", [program](Harness& h) { h.processor().setCurrentProgram(program); },
                         atRate(chordThenLine(), rate), 0.7 });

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

// The response the convolution plays once the built-in cabinet is in: its frames at the file's
// rate, resampled to `rate` as JUCE's loader sizes it.
int builtInCabinetLength(double rate)
{
    const auto bytes = builtInCabinetBytes();
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(new juce::MemoryInputStream(bytes, false), true));
    if (reader == nullptr)
        return -1;
    const auto frames = static_cast<double>(reader->lengthInSamples);
    return juce::roundToInt(std::max(1.0, frames / (reader->sampleRate / rate)));
}

// The constructor hands the built-in cabinet over and prepareToPlay builds it into the convolution
// at once, so the first block already plays it. Were it built on the convolution's own thread
// instead, when it arrived would depend on the machine's load; this check would fail first.
void expectBuiltInCabinet(Harness& h)
{
    EXPECT_EQ(ProcessorProbe::cabinetResponseLength(h.processor()), builtInCabinetLength(h.sampleRate()));
}

// The default instrument through each effect at settings a player would use, then through all of
// them at once, after the same dry reference. Long enough for the delay's echoes and the reverb's
// tail after the last note.
std::vector<Performance> effectPerformances(double rate)
{
    using Settings = std::vector<std::pair<const char*, float>>;
    const auto with = [](Settings settings, bool cabinet = false) {
        return [settings, cabinet](Harness& h) {
            if (cabinet)
                expectBuiltInCabinet(h);
            for (const auto& [id, value] : settings)
                h.set(id, value);
        };
    };
    const Settings overdrive {
        { "driveEnabled", 1.0f }, { "driveType", 0.0f }, { "driveDb", 18.0f }, { "driveMix", 1.0f }
    };
    const Settings distortion {
        { "driveEnabled", 1.0f }, { "driveType", 1.0f }, { "driveDb", 24.0f }, { "driveMix", 0.9f }
    };
    const Settings fuzz { { "driveEnabled", 1.0f }, { "driveType", 2.0f }, { "driveDb", 30.0f }, { "driveMix", 1.0f } };
    const Settings cabinet {
        { "cabEnabled", 1.0f }, { "cabMix", 1.0f }, { "cabLowCut", 80.0f }, { "cabHighCut", 6500.0f }
    };
    const Settings chorus {
        { "modEnabled", 1.0f }, { "modType", 0.0f }, { "modRate", 0.8f }, { "modDepth", 0.5f }, { "modMix", 0.5f }
    };
    const Settings flanger {
        { "modEnabled", 1.0f }, { "modType", 1.0f }, { "modRate", 0.25f }, { "modDepth", 0.7f }, { "modMix", 0.5f }
    };
    const Settings phaser {
        { "modEnabled", 1.0f }, { "modType", 2.0f }, { "modRate", 0.5f }, { "modDepth", 0.6f }, { "modMix", 0.5f }
    };
    const Settings tremolo {
        { "modEnabled", 1.0f }, { "modType", 3.0f }, { "modRate", 6.0f }, { "modDepth", 0.7f }, { "modMix", 1.0f }
    };
    const Settings delay {
        { "delayEnabled", 1.0f }, { "delayMs", 320.0f }, { "delayFeedback", 0.35f }, { "delayMix", 0.3f }
    };
    const Settings reverb {
        { "reverbEnabled", 1.0f }, { "reverbSize", 0.6f }, { "reverbDamping", 0.4f }, { "reverbMix", 0.25f }
    };
    const Settings together { { "driveEnabled", 1.0f },  { "driveType", 0.0f },     { "driveDb", 12.0f },
                              { "cabEnabled", 1.0f },    { "cabLowCut", 90.0f },    { "cabHighCut", 7000.0f },
                              { "modEnabled", 1.0f },    { "modType", 0.0f },       { "modRate", 0.6f },
                              { "modDepth", 0.4f },      { "modMix", 0.35f },       { "delayEnabled", 1.0f },
                              { "delayMs", 280.0f },     { "delayFeedback", 0.3f }, { "delayMix", 0.2f },
                              { "reverbEnabled", 1.0f }, { "reverbSize", 0.5f },    { "reverbMix", 0.2f } };

    const auto notes = atRate(chordThenLine(), rate);
    constexpr double seconds = 1.2;
    return {
        { "dry", with({}), notes, seconds },
        { "overdrive", with(overdrive), notes, seconds },
        { "distortion", with(distortion), notes, seconds },
        { "fuzz", with(fuzz), notes, seconds },
        { "cabinet", with(cabinet, true), notes, seconds },
        { "chorus", with(chorus), notes, seconds },
        { "flanger", with(flanger), notes, seconds },
        { "phaser", with(phaser), notes, seconds },
        { "tremolo", with(tremolo), notes, seconds },
        { "delay", with(delay), notes, seconds },
        { "reverb", with(reverb), notes, seconds },
        { "all effects", with(together, true), notes, seconds },
    };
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

// Plays one performance on a fresh instrument, adding its samples and then its saved state to the
// hashes. `dumpName` names its raw file in the TVG_GOLDEN_DUMP folder.
void play(const Performance& performance, ModalKernelIsa kernel, double rate, const std::string& dumpName, Hash& audio,
          Hash& state)
{
    Harness harness(rate, 512);
    ProcessorProbe::useModalKernel(harness.processor(), kernel);
    performance.setUp(harness);
    std::FILE* dump = nullptr;
    if (const char* dumpFolder = std::getenv("TVG_GOLDEN_DUMP"))
        dump = std::fopen((std::string(dumpFolder) + "/" + dumpName + ".f32").c_str(), "wb");
    renderInto(harness, static_cast<int64_t>(performance.seconds * rate), performance.script, audio, dump);
    if (dump != nullptr)
        std::fclose(dump);
    juce::MemoryBlock saved;
    harness.processor().getStateInformation(saved);
    state.add(saved.getData(), saved.getSize());
}

Hashes playAll(ModalKernelIsa kernel, double rate)
{
    Hash audio;
    Hash state;
    int index = 0;
    for (const auto& performance : performances(rate))
    {
        char name[160];
        std::snprintf(name, sizeof name, "%d-%.0f-%02d-%s", static_cast<int>(kernel), rate, index++, performance.name);
        play(performance, kernel, rate, name, audio, state);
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
    { ModalKernelIsa::Generic, 44100.0, { 0x2046a1efe2371b59ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Generic, 96000.0, { 0x58061bbe194be27dull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx2Fma, 44100.0, { 0x6191b8fd2a4a8529ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx2Fma, 96000.0, { 0x040d70d4e5007f81ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx512, 44100.0, { 0x6191b8fd2a4a8529ull, 0x2abdf748f4a90780ull } },
    { ModalKernelIsa::Avx512, 96000.0, { 0x6adcc17884940bb5ull, 0x2abdf748f4a90780ull } },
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

struct RecordedEffect
{
    const char* name;
    double rate;
    Hashes hashes;
};

// One row per effect performance and rate, so a failure names the effect whose sound moved. The
// effect code is the same after every kernel, so the portable kernel, which every processor has,
// feeds it and this guard never skips.
constexpr RecordedEffect recordedEffects[] = {
    { "dry", 44100.0, { 0xaed04c6f34a80275ull, 0xb735117414cc975bull } },
    { "overdrive", 44100.0, { 0x4998915196874f2dull, 0xbdbdd43760f3ac86ull } },
    { "distortion", 44100.0, { 0x6fc55d8c581b5bcdull, 0xd75d84538aa7ce28ull } },
    { "fuzz", 44100.0, { 0x504fd6e3e8ab8ee1ull, 0xeef8f7e2b5a4b506ull } },
    { "cabinet", 44100.0, { 0x83b687e796c9b665ull, 0xdc9b84b64bddd47full } },
    { "chorus", 44100.0, { 0x96446ac38d513596ull, 0xf9db3ab51abe4b26ull } },
    { "flanger", 44100.0, { 0xa7680c35a4025a78ull, 0xbbd00641af0b73b4ull } },
    { "phaser", 44100.0, { 0x96c9393c940d3571ull, 0x7ea917fe79345ab9ull } },
    { "tremolo", 44100.0, { 0xa7fb1fa418fcf0a5ull, 0xe98237da6abd469eull } },
    { "delay", 44100.0, { 0x7d206caec932d191ull, 0x8443936d7d37236full } },
    { "reverb", 44100.0, { 0x127af49849d6592dull, 0xe387ed0a09e64ec4ull } },
    { "all effects", 44100.0, { 0x5f5a458002200fcdull, 0x7a67138b13ef7d2cull } },
    { "dry", 96000.0, { 0xe2a9a50a25fb68edull, 0xb735117414cc975bull } },
    { "overdrive", 96000.0, { 0x2522b7080654cb9dull, 0xbdbdd43760f3ac86ull } },
    { "distortion", 96000.0, { 0x0a8e9764514731c9ull, 0xd75d84538aa7ce28ull } },
    { "fuzz", 96000.0, { 0x5fe6560dc3c16e75ull, 0xeef8f7e2b5a4b506ull } },
    { "cabinet", 96000.0, { 0x8c4882f15cf5d0b1ull, 0xdc9b84b64bddd47full } },
    { "chorus", 96000.0, { 0x053b6e472b18eed3ull, 0xf9db3ab51abe4b26ull } },
    { "flanger", 96000.0, { 0xd2de2dcb70ace404ull, 0xbbd00641af0b73b4ull } },
    { "phaser", 96000.0, { 0xbdc065b4e16a4d8aull, 0x7ea917fe79345ab9ull } },
    { "tremolo", 96000.0, { 0x2f45e7cbfcd3a44dull, 0xe98237da6abd469eull } },
    { "delay", 96000.0, { 0x6c02332d65fd2959ull, 0x8443936d7d37236full } },
    { "reverb", 96000.0, { 0xf6db5c5d9dd139ecull, 0xe387ed0a09e64ec4ull } },
    { "all effects", 96000.0, { 0x0bea472ce0224d31ull, 0x7a67138b13ef7d2cull } },
};

void expectRecordedEffects()
{
    constexpr auto kernel = ModalKernelIsa::Generic;
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        std::optional<Hashes> dry;
        for (const auto& performance : effectPerformances(rate))
        {
            SCOPED_TRACE(performance.name);
            Hash audio;
            Hash state;
            char name[160];
            std::snprintf(name, sizeof name, "effects-%.0f-%s", rate, performance.name);
            play(performance, kernel, rate, name, audio, state);
            const Hashes heard { audio.value, state.value };
            // A setting that no longer reaches its effect would record the dry sound under its name.
            if (!dry)
                dry = heard;
            else
                EXPECT_NE(heard.audio, dry->audio) << "the effect changes nothing";

            const auto row = std::find_if(std::begin(recordedEffects), std::end(recordedEffects), [&](const auto& r) {
                return r.rate == rate && std::string(r.name) == performance.name;
            });
            const bool matches = row != std::end(recordedEffects) && heard.audio == row->hashes.audio
                                 && heard.state == row->hashes.state;
            EXPECT_TRUE(matches) << "no recorded row, or its hashes differ";
            if (!matches)
                std::printf("    { \"%s\", %.1f, { 0x%016llxull, 0x%016llxull } },\n", performance.name, rate,
                            static_cast<unsigned long long>(heard.audio), static_cast<unsigned long long>(heard.state));
        }
    }
}
} // namespace

TEST(GoldenOutput, GenericKernel) { expectRecordedOutput(ModalKernelIsa::Generic); }
TEST(GoldenOutput, Avx2Kernel) { expectRecordedOutput(ModalKernelIsa::Avx2Fma); }
TEST(GoldenOutput, Avx512Kernel) { expectRecordedOutput(ModalKernelIsa::Avx512); }
TEST(GoldenOutput, Effects) { expectRecordedEffects(); }
} // namespace golden_output_test

/*
 * Tests how a cabinet impulse response gets from a file into the sound: which files the loader
 * takes, which name and identity the cabinet then has, and what the audio thread does with the
 * response. WAV and AIFF images are built in memory, written to a temporary folder where the file
 * path matters, and passed to the processor, which answers with an empty string or an error
 * message. The last two tests run blocks around a load, one counting allocations and the other
 * comparing two processors sample by sample. In these a load takes effect through later blocks, so
 * the order of loads and blocks matters.
 */
#include "harness/AllocationCounter.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "harness/ScopedFolder.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/CabinetLoader.h"
#include "processor/ImpulseResponseFiles.h"
#include "processor/StateTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using state_test::AiffShape;

const juce::String sizeMessage = "IR must be a WAV or AIFF file of at most 8 MiB.";
const juce::String decodeMessage = "Cannot decode the WAV or AIFF impulse response.";
// The dash is given as its UTF-8 bytes. The literal is split after it because a hex escape takes
// in as many hex digits as follow, and would otherwise swallow the 192.
const juce::String shapeMessage = juce::String::fromUTF8("IR must contain 1 or 2 channels, 8\xe2\x80\x93"
                                                         "192 kHz, and no more than 2 seconds.");
const juce::String incompleteMessage = "The impulse response audio is incomplete.";
const juce::String nonFiniteMessage = "The impulse response contains non-finite samples.";

// The defaults describe a small file the loader accepts, so a test changes just the property it is
// about. Some tests fill the first fields by position, so their order matters.
struct WavShape
{
    int channels = 1;
    uint32_t rateHz = 44100;
    int frames = 64;
    bool isFloat = false;
    float firstSample = 0.5f;
    int missingFrames = 0; // frames the header promises but the file lacks
    size_t padToBytes = 0; // total file size, reached with a "JUNK" chunk
    bool dataChunk = true;
};

// JUCE's writeInt and writeShort put the low byte first on any host, which is the byte order RIFF
// needs.
void put32(juce::MemoryOutputStream& out, uint32_t v) { out.writeInt(static_cast<int>(v)); }
void put16(juce::MemoryOutputStream& out, uint16_t v) { out.writeShort(static_cast<short>(v)); }

// A WAV written byte by byte, so the tests control every header field.
juce::MemoryBlock makeWav(const WavShape& shape)
{
    const uint16_t bytesPerSample = shape.isFloat ? 4 : 2;
    const uint32_t frameBytes = static_cast<uint32_t>(shape.channels) * bytesPerSample;
    const uint32_t dataBytes = static_cast<uint32_t>(shape.frames) * frameBytes;
    const uint32_t presentBytes = static_cast<uint32_t>(shape.frames - shape.missingFrames) * frameBytes;
    const size_t headerBytes = 12 + 24 + 8;
    const size_t unpadded = headerBytes + presentBytes;
    // The 8 bytes are the JUNK chunk's own header. With the defaults the file is 44 + 128 = 172
    // bytes, so padding to 8388608 takes 8388428 bytes of junk. padToBytes must be 0 or exceed the
    // unpadded size by at least 8, as the subtraction is unsigned.
    const size_t junkBytes = shape.padToBytes > unpadded ? shape.padToBytes - unpadded - 8 : 0;

    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.write("RIFF", 4);
    // Sizes in the header count the promised frames, not those present. With 1000 mono 16-bit
    // frames and one missing, the data chunk claims 2000 bytes while 1998 follow.
    put32(out, static_cast<uint32_t>(4 + 24 + (junkBytes > 0 ? 8 + junkBytes : 0) + 8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16);
    put16(out, shape.isFloat ? 3 : 1);
    put16(out, static_cast<uint16_t>(shape.channels));
    put32(out, shape.rateHz);
    put32(out, shape.rateHz * frameBytes);
    put16(out, static_cast<uint16_t>(frameBytes));
    put16(out, static_cast<uint16_t>(bytesPerSample * 8));
    if (junkBytes > 0)
    {
        out.write("JUNK", 4);
        put32(out, static_cast<uint32_t>(junkBytes));
        out.writeRepeatedByte(0, junkBytes);
    }
    if (!shape.dataChunk)
        return block;
    out.write("data", 4);
    put32(out, dataBytes);
    for (int frame = 0; frame < shape.frames - shape.missingFrames; ++frame)
        for (int channel = 0; channel < shape.channels; ++channel)
        {
            // Just the first frame takes the chosen value, which is enough to plant a NaN or an
            // infinity. Such values need isFloat, because converting them to a 16-bit integer is
            // undefined.
            const float value = frame == 0 ? shape.firstSample : 0.25f * std::sin(static_cast<float>(frame));
            if (shape.isFloat)
                out.writeFloat(value);
            else
                put16(out, static_cast<uint16_t>(static_cast<int16_t>(value * 32000.0f)));
        }
    // The stream may grow its block beyond what has been written. Flushing trims it to the exact
    // length, on which the rows at the size limit depend.
    out.flush();
    return block;
}

juce::MemoryBlock makeAiff()
{
    juce::MemoryBlock block;
    {
        // The writer owns the stream and completes the header when it is destroyed. The inner
        // scope makes that happen before the block is returned; without it the caller could get a
        // file with unfinished lengths.
        juce::AiffAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 2, 16, {}, 0));
        juce::AudioBuffer<float> samples(2, 480);
        samples.clear();
        samples.setSample(0, 0, 0.8f);
        samples.setSample(1, 0, 0.8f);
        writer->writeFromAudioSampleBuffer(samples, 0, 480);
    }
    return block;
}

} // namespace

TEST(CabinetImpulseResponse, BuiltInCabinetIsInForceAndNotEdited)
{
    ProcessorHarness harness;
    EXPECT_EQ(harness.processor().getCabinetName(), builtInCabinetName);
    EXPECT_FALSE(harness.processor().isPresetEdited());
}

// Every rule of the loader, at and just past each limit, each file read from disk as the panel's
// choice reads it. A refusal must leave the cabinet in force untouched: the same name, and the
// same identity (so the preset is not marked edited).
TEST(CabinetImpulseResponse, LoaderAcceptsOrRefusesEachFile)
{
    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        // Empty when the file must be accepted, as the loader returns an empty string on success.
        juce::String expected;
    };
    const auto wav = [](auto edit) {
        WavShape shape;
        edit(shape);
        return makeWav(shape);
    };
    const auto aiff = [](auto edit) {
        state_test::AiffShape shape;
        edit(shape);
        return state_test::makeAiff(shape);
    };
    // Kept in a variable so its size can be checked after the table: the row proves nothing about
    // the limit unless the file is exactly one byte over.
    juce::MemoryBlock oneTooMany = wav([](WavShape& s) { s.padToBytes = maxCabinetFileBytes + 1; });
    juce::MemoryBlock text("just some notes, not audio", 26);
    auto oddChunkBeforeData = impulse_response_files::Wav::pcm(1, 16, 2);
    oddChunkBeforeData.extraChunkBytes = 3;

    // clang-format off
    const Row rows[] = {
        { "empty block", {}, sizeMessage },
        { "exactly 8 MiB", wav([](WavShape& s) { s.padToBytes = maxCabinetFileBytes; }), {} },
        { "8 MiB and one byte", oneTooMany, sizeMessage },
        { "text file", text, decodeMessage },
        { "AIFF", makeAiff(), {} },
        { "stereo", wav([](WavShape& s) { s.channels = 2; }), {} },
        { "three channels", wav([](WavShape& s) { s.channels = 3; }), shapeMessage },
        { "192000 Hz", wav([](WavShape& s) { s.rateHz = 192000; }), {} },
        { "192001 Hz", wav([](WavShape& s) { s.rateHz = 192001; }), shapeMessage },
        { "8000 Hz", wav([](WavShape& s) { s.rateHz = 8000; }), {} },
        { "7999 Hz", wav([](WavShape& s) { s.rateHz = 7999; }), shapeMessage },
        { "exactly 2 seconds", wav([](WavShape& s) { s.rateHz = 8000; s.frames = 16000; }), {} },
        { "2 seconds and a frame", wav([](WavShape& s) { s.rateHz = 8000; s.frames = 16001; }), shapeMessage },
        { "no frames", wav([](WavShape& s) { s.frames = 0; }), shapeMessage },
        { "float with NaN", wav([](WavShape& s) { s.isFloat = true; s.firstSample = std::numeric_limits<float>::quiet_NaN(); }), nonFiniteMessage },
        { "float with infinity", wav([](WavShape& s) { s.isFloat = true; s.firstSample = std::numeric_limits<float>::infinity(); }), nonFiniteMessage },
        { "float, finite", wav([](WavShape& s) { s.isFloat = true; }), {} },
        { "data shorter than its header says", wav([](WavShape& s) { s.frames = 1000; s.missingFrames = 1; }), incompleteMessage },
        { "WAV without a data chunk", wav([](WavShape& s) { s.dataChunk = false; }), decodeMessage },
        // Sound data where JUCE's reader would take the file's other bytes for sound.
        { "AIFF written byte by byte", aiff([](AiffShape&) {}), {} },
        { "AIFF without sound data", aiff([](AiffShape& s) { s.soundData = false; }), decodeMessage },
        { "AIFF sound data starting inside its chunk's header", aiff([](AiffShape& s) { s.soundOffset = -8; }), decodeMessage },
        { "AIFF whose later COMM claims more frames than its sound data holds",
          aiff([](AiffShape& s) { s.commonAfterSound = true; s.frames = 65; }), decodeMessage },
        { "AIFF of 0-bit frames after its sound data", aiff([](AiffShape& s) { s.commonAfterSound = true; s.bitsPerSample = 0; }), decodeMessage },
        { "WAV with an odd-length chunk and its pad byte before the data", oddChunkBeforeData.bytes(), {} },
    };
    // clang-format on
    ASSERT_EQ(oneTooMany.getSize(), maxCabinetFileBytes + 1);

    const ScopedFolder folder;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new processor for each row, so that a cabinet accepted in one row cannot pass for the
        // result of the next.
        ProcessorHarness harness;
        auto& processor = harness.processor();
        // The AIFF rows are saved under the .wav name too, so these rows also show that the
        // content decides the format and not the extension. The cabinet's name is the file's name
        // without its extension.
        const auto file = folder.write("Test cab.wav", row.bytes);
        const auto result = impulse_response_files::loadCabinetFile(processor, file);
        EXPECT_EQ(result, row.expected);
        if (row.expected.isEmpty())
        {
            EXPECT_EQ(processor.getCabinetName(), "Test cab");
            EXPECT_TRUE(processor.isPresetEdited());
        }
        else
        {
            EXPECT_EQ(processor.getCabinetName(), builtInCabinetName);
            EXPECT_FALSE(processor.isPresetEdited());
        }
    }
}

TEST(CabinetImpulseResponse, CabinetIdentityFollowsBytesAndName)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    const auto other = makeWav({});

    ASSERT_TRUE(processor.loadCabinetImpulseResponse(other, "Other").isEmpty());
    EXPECT_TRUE(processor.isPresetEdited());

    // Loading the built-in bytes under the built-in name brings back the original identity, so the
    // edited mark goes away even though a load took place. The next load changes the name alone,
    // and that is enough to set it again.
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(builtInCabinetBytes(), builtInCabinetName).isEmpty());
    EXPECT_FALSE(processor.isPresetEdited());

    ASSERT_TRUE(processor.loadCabinetImpulseResponse(builtInCabinetBytes(), "Same bytes, new name").isEmpty());
    EXPECT_TRUE(processor.isPresetEdited());

    const juce::String longName = juce::String::repeatedString("n", 300);
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(other, longName).isEmpty());
    // Names are cut to 256 characters, not refused: of the 300 given here the first 256 stay.
    EXPECT_EQ(processor.getCabinetName(), longName.substring(0, 256));
}

TEST(CabinetImpulseResponse, HashIsFnv1aInHexThenTheName)
{
    struct Row
    {
        const char* bytes;
        const char* name;
        const char* expected;
    };
    const Row rows[] = {
        { "", "Empty", "cbf29ce484222325:Empty" },
        { "a", "A", "af63dc4c8601ec8c:A" },
        { "foobar", "", "85944171f73967e8:" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bytes);
        // The name is not part of the hash but follows it after a colon, so the same bytes under
        // two names share their 16 hex digits and differ in the tail. strlen leaves out the
        // terminating zero, which must not be hashed.
        EXPECT_EQ(makeCabinetHash(row.bytes, std::strlen(row.bytes), row.name), row.expected);
    }
}

TEST(CabinetImpulseResponse, BuiltInCabinetFileIsAValidShortMonoResponse)
{
    // Must outlive the reader: the stream below is told not to keep a copy and reads straight from
    // this block.
    const auto bytes = builtInCabinetBytes();
    ASSERT_EQ(bytes.getSize(), 15982u);
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(bytes, false), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->lengthInSamples, 5082);

    juce::AudioBuffer<float> samples(1, 5082);
    ASSERT_TRUE(reader->read(samples.getArrayOfWritePointers(), 1, 0, 5082));
    EXPECT_GT(samples.getMagnitude(0, 0, 200), 0.5f);     // the response starts at once
    // The last 82 of the 5082 frames, about 2 ms at 44.1 kHz. A response cut off while still loud
    // would click at its end.
    EXPECT_LT(samples.getMagnitude(0, 5000, 82), 0.001f); // and has died away by its end
}

// Loading while playing: the audio thread takes the record at the next block, and resets the
// chain, without allocating; the message thread frees the record on its next load.
TEST(CabinetImpulseResponse, LoadDuringPlaybackAllocatesNothingOnTheAudioThread)
{
    ProcessorHarness harness(48000.0, 256);
    auto& processor = harness.processor();
    harness.set("cabEnabled", 1.0f);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav({}), "First").isEmpty());
    // No block runs between these two loads, so the first counted block meets the second response
    // without the first ever having been played. It is also stereo and longer, so the change is
    // more than a swap of like for like.
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav({ 2, 48000, 500 }), "Second").isEmpty());
    ProcessorProbe::resetRequested(processor).store(true); // the playback reset runs in the counted blocks too
    {
        // The buffer and MIDI objects are made before this scope and the third load comes after
        // it, so the count covers the four blocks and not the allocations a load may make.
        AllocationCounter counter;
        for (int block = 0; block < 4; ++block)
            processor.processBlock(buffer, midi);
        EXPECT_EQ(counter.count(), 0u);
    }
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav({}), "Third").isEmpty());
    EXPECT_EQ(processor.getCabinetName(), "Third");
}

// A response loaded while the cabinet is switched off and resting: JUCE's convolution installs it
// only as it processes, crossfading from the response it had. Switched on again, the cabinet
// plays the new response alone: the output is that of an instance that only ever had it.
TEST(CabinetImpulseResponse, ResponseLoadedWhileSwitchedOffIsTheOnlyOneHeardWhenSwitchedOn)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // A click at `delaySamples`, so the two responses' echoes fall apart.
    const auto clickResponse = [](int delaySamples, int length) {
        juce::AudioBuffer<float> click(1, length);
        click.clear();
        click.setSample(0, delaySamples, 0.9f);
        juce::MemoryBlock bytes;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), rate, 1, 24, {}, 0));
        writer->writeFromAudioSampleBuffer(click, 0, length);
        // Destroying the writer completes the WAV header and deletes its stream; the block is not
        // a finished file until then.
        writer.reset();
        return bytes;
    };
    const ScopedFolder folder;
    const auto fileA = folder.write("Cab A.wav", clickResponse(0, 2000));
    // The lengths differ as well as the clicks, so the length reported by the convolution tells
    // which response is in place. The files are at the processing rate, so 2400 frames stay 2400.
    // B's click comes 500 samples, about 10 ms, after A's.
    const auto fileB = folder.write("Cab B.wav", clickResponse(500, 2400));

    ProcessorHarness switched(rate, block, false);
    ProcessorHarness onlyB(rate, block, false);
    ASSERT_TRUE(impulse_response_files::loadCabinetFile(switched.processor(), fileA).isEmpty());
    ASSERT_TRUE(impulse_response_files::loadCabinetFile(onlyB.processor(), fileB).isEmpty());
    ProcessorHarness* both[] = { &switched, &onlyB };
    for (auto* harness : both)
    {
        harness->prepare(rate, block);
        harness->set("cabEnabled", 1.0f);
    }

    // Both play the same notes and switches; the left outputs of one block.
    const auto play = [&](const juce::MidiBuffer& midi = {}) {
        // Both processors run on every call, in step, so that their notes, fades and clocks agree
        // and the cabinet's history is the one thing that differs.
        std::vector<float> outputs[2];
        for (int i = 0; i < 2; ++i)
        {
            const auto buffer = both[i]->processBlock(block, midi);
            outputs[i].assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return std::make_pair(outputs[0], outputs[1]);
    };
    const auto note = [](int key) {
        juce::MidiBuffer midi;
        midi.addEvent(ProcessorHarness::noteOn(1, key, 110), 0);
        return midi;
    };
    // Rounds down to whole blocks: half a second is 93.75 blocks and gives 93.
    const auto blocksOf = [](double seconds) { return static_cast<int>(seconds * rate / block); };

    // While this note sounds the outputs differ, since one plays A and the other B, so they are
    // not compared yet. It leaves A's sound in the first processor's convolution, which is what
    // must not be heard later.
    play(note(45));
    for (int b = 0; b < blocksOf(0.5); ++b)
        play();
    for (auto* harness : both)
        harness->set("cabEnabled", 0.0f);
    for (int b = 0; b < blocksOf(1.0); ++b)
        play(); // the cabinet fades out, runs out its tail and rests

    // The new response is built on the convolution's own thread while the cabinet rests.
    ASSERT_TRUE(impulse_response_files::loadCabinetFile(switched.processor(), fileB).isEmpty());
    // Blocks have to keep running while waiting, because the convolution puts a finished response
    // in place only as it processes. The sleep gives its thread time to build, and 2000 turns
    // bound the wait at a little over two seconds plus the processing. The check after the loop
    // tells success from running out of turns.
    for (int b = 0; b < 2000 && ProcessorProbe::cabinetResponseLength(switched.processor()) != 2400; ++b)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto [resting, reference] = play();
        ASSERT_EQ(resting, reference) << "the cabinet is off in both";
    }
    EXPECT_EQ(ProcessorProbe::cabinetResponseLength(switched.processor()), 2400) << "put in place while resting";

    for (auto* harness : both)
        harness->set("cabEnabled", 1.0f);
    float largestDifference = 0.0f;
    float loudest = 0.0f;
    for (int b = 0; b < blocksOf(0.3); ++b)
    {
        // The note starts in the very block that switches the cabinet on, so any remains of A or
        // of a crossfade would show from the first samples.
        const auto [heard, expected] = play(b == 0 ? note(52) : juce::MidiBuffer());
        for (int i = 0; i < block; ++i)
        {
            largestDifference =
                std::max(largestDifference, std::abs(heard[static_cast<size_t>(i)] - expected[static_cast<size_t>(i)]));
            loudest = std::max(loudest, std::abs(expected[static_cast<size_t>(i)]));
        }
    }
    // Without a floor on the loudness, two silent outputs would pass. The allowed difference
    // scales with the peak: at a peak of 0.5 it is 5e-7, room for rounding but not for a leftover
    // of the other response.
    EXPECT_GT(loudest, 1.0e-3f);
    EXPECT_LE(largestDifference, 1.0e-6f * loudest);
}

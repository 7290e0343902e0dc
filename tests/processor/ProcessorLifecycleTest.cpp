/*
 * Pins down what the processor tells its host and how it moves between new, prepared, playing and
 * released. The tests build their own ProcessorHarness, read results through the public interface
 * or the atomics in published(), and turn to ProcessorProbe for internal state such as the reset
 * count. Passing false as the third harness argument leaves the instance unprepared. Latency and
 * string-count changes are set first and take effect at a later prepare or processBlock, so the
 * order of those calls is part of what is tested.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ProcessorLifecycle, ReportsNameTailAndMidiRoles)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    EXPECT_EQ(processor.getName(), "Torvale Guitar");
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 60.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
}

// Only a stereo output with no live input is accepted, so a block always has two channels.
TEST(ProcessorLifecycle, AcceptsOnlyStereoOutWithoutInput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> inputs;
        juce::Array<Set> outputs;
        bool accepted;
    };
    // An absent input bus and a present but disabled one both count as no input. On the output
    // side a disabled bus is refused just like a missing one.
    const Case cases[] = {
        { "stereo out, no input bus", {}, { Set::stereo() }, true },
        { "stereo out, disabled input", { Set::disabled() }, { Set::stereo() }, true },
        { "mono out", {}, { Set::mono() }, false },
        { "quadraphonic out", {}, { Set::quadraphonic() }, false },
        { "disabled out", {}, { Set::disabled() }, false },
        { "no output bus", {}, {}, false },
        { "stereo out, mono input", { Set::mono() }, { Set::stereo() }, false },
        { "stereo out, stereo input", { Set::stereo() }, { Set::stereo() }, false },
    };
    ProcessorHarness harness(48000.0, 128, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ(harness.processor().isBusesLayoutSupported(layout), c.accepted);
    }
}

TEST(ProcessorLifecycle, NewInstanceIsUnpreparedWithEmptyDisplay)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    EXPECT_FALSE(ProcessorProbe::effectChainPrepared(processor));
    EXPECT_EQ(ProcessorProbe::outputGain(processor), 0.0f) << "no gain before the first block or prepare";
    EXPECT_EQ(processor.published().peakLevel.load(), 0.0f);
    EXPECT_EQ(processor.published().activeVoiceCount.load(), 0);
    EXPECT_FALSE(ProcessorProbe::resetRequested(processor).load());
    for (const auto& fret : processor.published().strumChordFrets)
        EXPECT_EQ(fret.load(), -1);
    for (const auto& record : processor.published().voiceDisplay)
    {
        // An empty record holds -1 rather than 0, because 0 is a valid MIDI note number.
        EXPECT_EQ(record.note.load(), -1);
        EXPECT_EQ(record.string.load(), -1);
        EXPECT_EQ(record.fret.load(), -1);
        EXPECT_EQ(record.level.load(), 0.0f);
        EXPECT_EQ(record.fretPosition.load(), 0.0f);
        EXPECT_FALSE(record.held.load());
    }
}

TEST(ProcessorLifecycle, KeySwitchesDefaultToNotesZeroToSeven)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    // Each slot takes six bits with slot 0 lowest: slot 1 adds 1 << 6 = 0x40, slot 2 adds 2 << 12
    // = 0x2000 and slot 7 adds 7 << 42 = 0x1C0000000000.
    EXPECT_EQ(processor.published().packedKeySwitches.load(), 0x1C61440C2040ull);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(processor.published().keySwitchNote(slot), slot) << "slot " << slot;
    // Slots just outside 0 to 7 answer -1, which cannot be mistaken for note 0.
    EXPECT_EQ(processor.published().keySwitchNote(-1), -1);
    EXPECT_EQ(processor.published().keySwitchNote(8), -1);
}

// The reported latency is the pre-pick look-ahead (rounded up) plus the effect chain's 128.
TEST(ProcessorLifecycle, LatencyFollowsLookAheadAndRate)
{
    struct Case
    {
        double sampleRate;
        float prePickMs;
        int latency;
    };
    // At 44100 Hz, 20 ms is 882 samples, plus 128 gives 1010; 0.01 ms is 0.441 samples and rounds
    // up to 1, giving 129. The extreme rates are limited first: 1000 Hz gives 160 + 128, as at
    // 8000 Hz, 1.0e9 Hz gives 384 + 128, as at 384000 Hz, and NaN gives the 44100 Hz result.
    const Case cases[] = {
        { 44100.0, 20.0f, 1010 }, { 48000.0, 20.0f, 1088 }, { 44100.0, 0.0f, 128 },
        { 48000.0, 80.0f, 3968 }, { 44100.0, 0.01f, 129 },  { 96000.0, 12.345f, 1314 },
        { 1000.0, 20.0f, 288 },   { 1.0e9, 1.0f, 512 },     { std::numeric_limits<double>::quiet_NaN(), 20.0f, 1010 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.sampleRate) + " Hz, " + juce::String(c.prePickMs) + " ms");
        ProcessorHarness harness(c.sampleRate, 128, false);
        // Set before prepare, so the latency comes from prepare alone and no block has to run.
        harness.set("prePickMs", c.prePickMs);
        harness.prepare(c.sampleRate, 128);
        EXPECT_EQ(harness.processor().getLatencySamples(), c.latency);
    }
}

// Moving the lead while playing resets once and reports the new latency.
TEST(ProcessorLifecycle, LeadChangeWhilePlayingResetsAndReportsLatency)
{
    ProcessorHarness harness(44100.0, 128);
    auto& processor = harness.processor();
    harness.processBlock(128);
    EXPECT_EQ(processor.getLatencySamples(), 1010);

    // Counted after a block has already run, so a reset made by that first block is not charged to
    // the lead change.
    const auto resetsBefore = ProcessorProbe::resetCount(processor);
    harness.set("prePickMs", 0.0f);
    harness.processBlock(128);
    EXPECT_EQ(processor.getLatencySamples(), 128);
    EXPECT_EQ(ProcessorProbe::resetCount(processor), resetsBefore + 1);
    // A second block with nothing changed must not reset again, which shows the new lead was
    // remembered.
    harness.processBlock(128);
    EXPECT_EQ(ProcessorProbe::resetCount(processor), resetsBefore + 1);
}

// A device restart may alternate prepare and release any number of times; each leaves a reset,
// silent instrument with its parameters and latency intact.
TEST(ProcessorLifecycle, PrepareAndReleaseAlternate)
{
    ProcessorHarness harness(48000.0, 256);
    auto& processor = harness.processor();
    // Changed after the harness has prepared, so the new string count is still waiting when the
    // first round plays its block.
    harness.set("stringCount", 7.0f);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        processor.releaseResources();
        EXPECT_TRUE(ProcessorProbe::effectChainPrepared(processor)) << "release frees nothing";
        const auto afterRelease = ProcessorProbe::resetCount(processor);
        // A block between release and the next prepare still runs at the old rate and size; only
        // the first round has a structural change (the string count) left to apply.
        const auto block = harness.processBlock(256);
        EXPECT_EQ(block.getMagnitude(0, 256), 0.0f);
        EXPECT_EQ(ProcessorProbe::resetCount(processor), afterRelease + (round == 0 ? 1 : 0));

        // The rounds prepare at 44100, 96000 and 44100 Hz, and the last one announces a block size
        // of 0. At 96000 Hz the default 20 ms lead is 1920 samples, so the latency is 2048.
        harness.prepare(round % 2 == 0 ? 44100.0 : 96000.0, round == 2 ? 0 : 512);
        EXPECT_EQ(processor.getLatencySamples(), round % 2 == 0 ? 1010 : 2048);
        const auto afterPrepare = ProcessorProbe::resetCount(processor);
        harness.processBlock(512);
        EXPECT_EQ(ProcessorProbe::resetCount(processor), afterPrepare) << "prepare stored the structure";
        EXPECT_EQ(harness.get("stringCount"), 7.0f);
        EXPECT_EQ(processor.published().peakLevel.load(), 0.0f);
    }
}

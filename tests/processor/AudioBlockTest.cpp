#include "harness/AllocationCounter.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
bool allSilent(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(channel, i) != 0.0f)
                return false;
    return true;
}

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                return false;
    return true;
}

// Puts non-empty values into everything a block publishes, so a test sees whether it published.
void markPublishedValues(TavoProcessor& processor)
{
    ProcessorProbe::published(processor).peakLevel.store(1.0f);
    ProcessorProbe::published(processor).activeVoiceCount.store(5);
    ProcessorProbe::published(processor).strumChordFrets[2].store(7);
    auto& record = ProcessorProbe::published(processor).voiceDisplay[3];
    record.note.store(60);
    record.string.store(2);
    record.fret.store(5);
    record.level.store(0.5f);
    record.held.store(true);
}

void expectEmptyRecord(const VoiceDisplay& record)
{
    EXPECT_EQ(record.note.load(), -1);
    EXPECT_EQ(record.string.load(), -1);
    EXPECT_EQ(record.fret.load(), -1);
    EXPECT_EQ(record.level.load(), 0.0f);
    EXPECT_FALSE(record.held.load());
}
} // namespace

// Whatever shape a host hands over, the block comes back silent outside channels 0 and 1 with
// its MIDI consumed; only a block of at least one sample on two channels renders and publishes.
// The MIDI is controller traffic the instrument ignores, so no note can sound.
TEST(AudioBlock, HandlesEveryBufferShape)
{
    struct Case
    {
        const char* name;
        int numSamples;
        int numChannels;
        bool renders;
    };
    const Case cases[] = {
        { "no samples", 0, 2, false },    { "one sample", 1, 2, true },     { "oversized block", 4096, 2, true },
        { "one channel", 128, 1, false }, { "no channels", 128, 0, false }, { "four channels", 128, 4, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessorHarness harness(48000.0, 128);
        auto& processor = harness.processor();
        markPublishedValues(processor);

        juce::AudioBuffer<float> buffer(c.numChannels, c.numSamples);
        for (int channel = 0; channel < c.numChannels; ++channel)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), 0.25f, c.numSamples);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 1, 64), 0);
        midi.addEvent(juce::MidiMessage::channelPressureChange(1, 90), 0);
        const auto clockBefore = ProcessorProbe::sampleClock(processor);

        processor.processBlock(buffer, midi);

        EXPECT_TRUE(allSilent(buffer));
        EXPECT_TRUE(midi.isEmpty());
        EXPECT_EQ(ProcessorProbe::sampleClock(processor) - clockBefore,
                  c.renders ? static_cast<uint64_t>(c.numSamples) : 0u);
        if (c.renders)
        {
            EXPECT_FLOAT_EQ(processor.published().peakLevel.load(), 0.92f);
            EXPECT_EQ(processor.published().activeVoiceCount.load(), 0);
            EXPECT_EQ(processor.published().strumChordFrets[2].load(), -1);
            expectEmptyRecord(processor.published().voiceDisplay[3]);
        }
        else
        {
            EXPECT_EQ(processor.published().peakLevel.load(), 1.0f);
            EXPECT_EQ(processor.published().voiceDisplay[3].note.load(), 60);
        }
    }
}

// The meter falls by 8 % per block and follows a louder block at once.
TEST(AudioBlock, PeakLevelDecaysPerBlock)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    ProcessorProbe::published(processor).peakLevel.store(1.0f);
    harness.processBlock(128);
    EXPECT_FLOAT_EQ(processor.published().peakLevel.load(), 0.92f);
    harness.processBlock(1);
    EXPECT_FLOAT_EQ(processor.published().peakLevel.load(), 0.92f * 0.92f);
}

// Before any prepareToPlay the stored structure is unknown: the first block resets and builds
// the open strings from the parameters; the next block has nothing left to apply.
TEST(AudioBlock, FirstUnpreparedBlockAppliesTheStructure)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    harness.set("guitarRange", 2.0f);
    harness.set("stringCount", 4.0f);
    markPublishedValues(processor);

    const auto block = harness.processBlock(128);
    EXPECT_TRUE(allSilent(block));
    EXPECT_EQ(ProcessorProbe::resetCount(processor), 1);
    const int32_t bassFourStrings[8] = { 28, 33, 38, 43, -1, -1, -1, -1 };
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(ProcessorProbe::openNotes(processor)[slot], bassFourStrings[slot]) << "slot " << slot;

    harness.processBlock(128);
    EXPECT_EQ(ProcessorProbe::resetCount(processor), 1);
}

// Each change that invalidates what is sounding resets playback once, in the block that sees it;
// other parameter changes never do.
TEST(AudioBlock, ResetsOnlyForChangesThatInvalidatePlayback)
{
    struct Case
    {
        const char* id;
        float value;
        int resets;
    };
    const Case cases[] = {
        { "brightness", 0.3f, 0 },       { "outputDb", -3.0f, 0 },   { "polyphony", 2.0f, 0 },
        { "techniqueEnabled", 0.0f, 0 }, { "prePickMs", 19.99f, 0 }, // the same 960-sample look-ahead
        { "prePickMs", 10.0f, 1 },       { "strumMode", 1.0f, 1 },   { "allocationMode", 2.0f, 1 },
        { "guitarRange", 1.0f, 1 },      { "stringCount", 5.0f, 1 }, { "fretless", 1.0f, 1 },
        { "gaugeLow", 0.05f, 1 },        { "gaugeHigh", 0.011f, 1 }, { "wound5", 1.0f, 1 },
        { "scaleLength", 30.0f, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " <- " + juce::String(c.value));
        ProcessorHarness harness;
        auto& processor = harness.processor();
        harness.processBlock(128);
        const auto before = ProcessorProbe::resetCount(processor);

        harness.set(c.id, c.value);
        harness.processBlock(128);
        EXPECT_EQ(ProcessorProbe::resetCount(processor) - before, c.resets);
        harness.processBlock(128);
        EXPECT_EQ(ProcessorProbe::resetCount(processor) - before, c.resets) << "the change is applied once";
    }
}

TEST(AudioBlock, ResetRequestIsHonouredOnce)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    const auto before = ProcessorProbe::resetCount(processor);
    ProcessorProbe::resetRequested(processor).store(true);
    harness.processBlock(0);
    EXPECT_EQ(ProcessorProbe::resetCount(processor), before + 1) << "even an empty block takes the request";
    EXPECT_FALSE(ProcessorProbe::resetRequested(processor).load());
    harness.processBlock(128);
    EXPECT_EQ(ProcessorProbe::resetCount(processor), before + 1);
}

// The engine runs at -9 dB, so the default output level is a gain of exactly 1. Once prepared a
// new level ramps linearly over 20 ms; before that it applies at once.
TEST(AudioBlock, OutputGainRampsLinearlyOver20Ms)
{
    ProcessorHarness harness(48000.0, 240);
    auto& processor = harness.processor();
    EXPECT_EQ(ProcessorProbe::outputGain(processor), 1.0f);
    harness.processBlock(240);
    EXPECT_EQ(ProcessorProbe::outputGain(processor), 1.0f);

    harness.set("outputDb", -3.0f);
    const float target = std::pow(10.0f, 6.0f / 20.0f);
    constexpr int rampSamples = 960;
    for (int done = 240; done <= rampSamples; done += 240)
    {
        harness.processBlock(240);
        const float expected = 1.0f + (target - 1.0f) * static_cast<float>(done) / rampSamples;
        // Summing 960 float steps drifts by a few 1e-5; a curved ramp would miss by far more.
        EXPECT_NEAR(ProcessorProbe::outputGain(processor), expected, 1.0e-4f) << done << " samples";
    }
    EXPECT_FLOAT_EQ(ProcessorProbe::outputGain(processor), target);

    ProcessorHarness unprepared(48000.0, 240, false);
    unprepared.set("outputDb", -3.0f);
    unprepared.processBlock(1);
    EXPECT_FLOAT_EQ(ProcessorProbe::outputGain(unprepared.processor()), target);
}

// Raw values written straight into the parameters (a misbehaving host, a bad restore) must not
// crash, overflow a conversion (the sanitized build traps that) or leak NaN into the output:
// each one is replaced by its fallback or by silence.
TEST(AudioBlock, SurvivesNonFiniteAndOutOfRangeRawValues)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    const auto checkBlock = [](ProcessorHarness& harness, int numSamples, bool prepared) {
        const auto block = harness.processBlock(numSamples);
        EXPECT_TRUE(allFinite(block));
        const float gain = ProcessorProbe::outputGain(harness.processor());
        EXPECT_TRUE(std::isfinite(gain));
        EXPECT_LE(gain, std::pow(10.0f, 15.0f / 20.0f) * 1.0001f);
        EXPECT_TRUE(std::isfinite(harness.processor().published().peakLevel.load()));
        if (prepared)
        {
            const int latency = harness.processor().getLatencySamples();
            EXPECT_GE(latency, 128);
            EXPECT_LE(latency, 3840 + 128);
        }
    };

    // One parameter at a time, so no fallback hides another.
    ProcessorHarness harness;
    for (const char* id : parameterIds)
    {
        auto* raw = harness.processor().valueTreeState.getRawParameterValue(id);
        const float original = raw->load();
        for (const float bad : badValues)
        {
            SCOPED_TRACE(juce::String(id) + " = " + juce::String(bad));
            raw->store(bad);
            checkBlock(harness, 64, true);
        }
        raw->store(original);
    }

    // Everything at once, through prepareToPlay and before it.
    for (const float bad : badValues)
    {
        SCOPED_TRACE(juce::String("all = ") + juce::String(bad));
        ProcessorHarness all(48000.0, 64, false);
        for (const char* id : parameterIds)
            all.processor().valueTreeState.getRawParameterValue(id)->store(bad);
        checkBlock(all, 64, false);
        all.prepare(48000.0, 64);
        checkBlock(all, 64, true);
        checkBlock(all, 64, true);
    }
}

// Non-finite output levels silence the instrument rather than multiply silence into NaN.
TEST(AudioBlock, NonFiniteOutputLevelIsSilence)
{
    const float levels[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    for (const float level : levels)
    {
        SCOPED_TRACE(level);
        ProcessorHarness harness(48000.0, 128, false);
        harness.processor().valueTreeState.getRawParameterValue("outputDb")->store(level);
        harness.prepare(48000.0, 128);
        EXPECT_EQ(ProcessorProbe::outputGain(harness.processor()), 0.0f);
    }
}

// The audio thread must never allocate: prepared once, blocks with notes, a parameter change
// that resets and moves the latency, and odd block sizes all run without touching the heap.
TEST(AudioBlock, ProcessBlockAllocatesNothing)
{
    ASSERT_TRUE(AllocationCounter::seesAllocations()) << "the counter must see allocations, or this test proves nothing";

    ProcessorHarness harness(48000.0, 256);
    auto& processor = harness.processor();
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);

    // From the very first block after prepareToPlay: nothing may be allocated lazily.
    for (int block = 0; block < 64; ++block)
    {
        const int numSamples = block % 7 == 0 ? 1 : 256 - block;
        buffer.setSize(2, numSamples, false, false, true);
        midi.clear();
        midi.addEvent(ProcessorHarness::noteOn(1 + block % 16, 40 + block % 30, 100), 0);
        midi.addEvent(ProcessorHarness::noteOn(1, 8 + block % 10, 90), numSamples / 2);
        midi.addEvent(ProcessorHarness::noteOff(1 + (block + 3) % 16, 40 + (block + 3) % 30), numSamples - 1);
        if (block == 20)
            harness.set("prePickMs", 5.0f);
        if (block == 40)
            harness.set("stringCount", 7.0f);

        std::size_t blockAllocations = 0;
        {
            const AllocationCounter counter;
            processor.processBlock(buffer, midi);
            blockAllocations = counter.count();
        }
        EXPECT_EQ(blockAllocations, 0u) << "block " << block;
    }
}

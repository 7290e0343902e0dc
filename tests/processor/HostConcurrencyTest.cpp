#include "harness/AudioThread.h"
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/FactoryPresets.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// What a host does on its message thread (restores, program changes, saves) and on its audio
// thread (blocks, automation) at the same time. Under ThreadSanitizer these show the hand-overs
// between the two have no data race; everywhere they show the instrument comes out whole.
namespace host_concurrency_test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;

// A note on or off every few blocks on two channels, so voices start, steal and end throughout.
void busyMidi(juce::MidiBuffer& midi, int block)
{
    midi.clear();
    const int channel = 1 + block % 2;
    const int note = 40 + (block * 7) % 30;
    if (block % 6 == 0)
        midi.addEvent(ProcessorHarness::noteOn(channel, note, 60 + block % 60), block % blockSize);
    else if (block % 6 == 4)
        midi.addEvent(ProcessorHarness::noteOff(channel, 40 + ((block - 4) * 7) % 30), 0);
}

bool isFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(channel, i)))
                return false;
    return true;
}
} // namespace

// The host restores saved states, changes program and saves while blocks run, and automates every
// parameter from the audio thread between blocks. Afterwards a restored state still saves back
// byte for byte, and no block made a non-finite sample.
TEST(ConcurrencyHost, RestoresProgramChangesAndAutomationRaceTheAudioThread)
{
    ProcessorHarness host(rate, blockSize);
    auto& processor = host.processor();

    // Saved states of other presets, edited, with a cabinet of their own.
    std::vector<juce::MemoryBlock> states;
    for (const int preset : { 3, 11, 17 })
    {
        processor.applyFactoryPreset(preset);
        host.set("outputDb", -6.0f - static_cast<float>(preset));
        ASSERT_TRUE(processor
                        .loadCabinetImpulseResponse(state_test::makeWav(0.2f + 0.01f * static_cast<float>(preset)),
                                                    "Cab " + juce::String(preset))
                        .isEmpty());
        states.push_back(state_test::saveState(processor));
    }
    processor.setCurrentProgram(0);

    std::atomic<bool> nonFinite { false };
    AudioThread audio([&](int block) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        busyMidi(midi, block);
        // A host's automation lane, written on the audio thread just before the block.
        if (block % 3 == 0)
        {
            auto* parameter = processor.valueTreeState.getParameter(
                parameterIds[static_cast<size_t>(block / 3) % parameterIds.size()]);
            parameter->setValueNotifyingHost(static_cast<float>((block * 37) % 101) / 100.0f);
        }
        processor.processBlock(buffer, midi);
        if (!isFinite(buffer))
            nonFinite.store(true);
    });

    for (int step = 0; step < 120; ++step)
    {
        switch (step % 4)
        {
            case 0:
                state_test::restore(processor, states[static_cast<size_t>(step / 4) % states.size()]);
                break;
            case 1:
                processor.setCurrentProgram((step * 5) % factoryPresetCount);
                break;
            case 2:
                (void)state_test::saveState(processor);
                break;
            default:
                (void)processor.getCurrentProgram();
                break;
        }
        // Latency reports and the editor-facing notifications run on the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        ASSERT_TRUE(audio.awaitBlocks(2));
    }
    audio.stop();
    EXPECT_FALSE(nonFinite.load());

    // With the audio thread gone, a restore is complete: saving gives back the restored bytes.
    state_test::restore(processor, states[1]);
    host.processBlock(blockSize);
    state_test::restore(processor, states[1]);
    EXPECT_EQ(state_test::saveState(processor), states[1]);
    EXPECT_EQ(processor.getCabinetName(), "Cab 11");
}

// JUCE's setLatencySamples takes the processor's listener lock and calls the host where it runs,
// so a new look-ahead reaches the host from the message thread only: at once when the parameter
// is set there, within a turn of the message loop when a host automates it on the audio thread.
TEST(ProcessorLifecycle, LatencyIsReportedFromTheMessageThreadOnly)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        std::atomic<int> fromMessageThread { 0 };
        std::atomic<int> fromOtherThreads { 0 };
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++(juce::MessageManager::existsAndIsCurrentThread() ? fromMessageThread : fromOtherThreads);
        }
    };

    for (const bool automatedOnAudioThread : { false, true })
    {
        SCOPED_TRACE(automatedOnAudioThread ? "automated on the audio thread" : "set on the message thread");
        ProcessorHarness harness(44100.0, 128);
        auto& processor = harness.processor();
        harness.processBlock(128);
        ASSERT_EQ(processor.getLatencySamples(), 1010);

        LatencyListener listener;
        processor.addListener(&listener);
        auto* prePick = processor.valueTreeState.getParameter("prePickMs");
        const float noLead = prePick->convertTo0to1(0.0f);
        if (!automatedOnAudioThread)
        {
            prePick->setValueNotifyingHost(noLead);
            EXPECT_EQ(processor.getLatencySamples(), 128) << "reported before the block that uses it";
        }

        std::thread audio([&] {
            if (automatedOnAudioThread)
                prePick->setValueNotifyingHost(noLead);
            harness.processBlock(128);
        });
        audio.join();
        EXPECT_EQ(listener.fromOtherThreads.load(), 0);

        for (int turn = 0; turn < 200 && processor.getLatencySamples() != 128; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(processor.getLatencySamples(), 128);
        EXPECT_EQ(listener.fromMessageThread.load(), 1);
        processor.removeListener(&listener);
    }
}
} // namespace host_concurrency_test

#include "harness/AudioThread.h"
#include "harness/ProcessorHarness.h"
#include "processor/ImpulseResponseEcho.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

// Cabinet impulse responses loaded on the message thread while blocks run: the loader hands each
// to the audio thread, which passes it to the convolution's own thread to build, and the message
// thread frees what the audio thread has finished with.
namespace cabinet_concurrency_test
{
using namespace impulse_response_echo;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
} // namespace

// The chain alone, one click per block: the click's echo shows which response plays. Responses
// follow one another faster than the convolution's thread builds them; the chain ends on the
// last one handed over and nothing is left for the message thread to free.
TEST(ConcurrencyCabinet, ResponsesSwappedWhileBlocksRunEndOnTheLastOne)
{
    auto chain = std::make_unique<EffectChain>();
    chain->handOverImpulseResponse(delayedImpulseResponse(0, rate));
    chain->updateParameters(cabinetOnly());
    chain->prepare(rate, blockSize);

    std::atomic<int> echoAt { -1 };
    AudioThread audio([&](int) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        echoAt.store(clickEcho(*chain, buffer));
    });

    for (int load = 0; load < 60; ++load)
    {
        chain->handOverImpulseResponse(delayedImpulseResponse(5 + load % 30, rate));
        ASSERT_TRUE(audio.awaitBlocks(load % 3));
    }
    constexpr int lastDelay = 50;
    chain->handOverImpulseResponse(delayedImpulseResponse(lastDelay, rate));

    // Settled: the last response's echo for a run of blocks, past the convolution's crossfade.
    int settledBlocks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (settledBlocks < 60 && std::chrono::steady_clock::now() < deadline)
    {
        ASSERT_TRUE(audio.awaitBlocks(1));
        const int at = echoAt.load();
        settledBlocks = (at >= lastDelay && at <= lastDelay + 2) ? settledBlocks + 1 : 0;
    }
    audio.stop();
    EXPECT_EQ(settledBlocks, 60) << "the echo stays at " << echoAt.load();

    chain->freeRetiredImpulseResponses();
    EXPECT_EQ(chain->pendingImpulseResponse.load(), nullptr);
    EXPECT_EQ(chain->retiredImpulseResponses.load(), nullptr);
}

// The whole instrument: files loaded through the processor's loader while notes play through the
// cabinet. The last file loaded is the one named, and every block stays finite.
TEST(ConcurrencyCabinet, ProcessorLoadsRaceTheAudioThread)
{
    ProcessorHarness host(rate, blockSize);
    auto& processor = host.processor();
    host.set("cabEnabled", 1.0f);

    std::atomic<bool> nonFinite { false };
    AudioThread audio([&](int block) {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        if (block % 8 == 0)
            midi.addEvent(ProcessorHarness::noteOn(1, 40 + block % 24, 100), 0);
        processor.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            if (!std::isfinite(buffer.getSample(0, i)))
                nonFinite.store(true);
    });

    for (int load = 0; load < 40; ++load)
    {
        const auto name = "Cab " + juce::String(load);
        ASSERT_TRUE(
            processor
                .loadCabinetImpulseResponse(
                    state_test::makeWav(0.1f + 0.02f * static_cast<float>(load % 20), 64 + 97 * (load % 7)), name)
                .isEmpty());
        EXPECT_EQ(processor.getCabinetName(), name);
        if (load % 10 == 5)
            processor.loadDefaultCabinet();
        ASSERT_TRUE(audio.awaitBlocks(load % 4));
    }
    audio.stop();
    EXPECT_FALSE(nonFinite.load());
    EXPECT_EQ(processor.getCabinetName(), "Cab 39");
}
} // namespace cabinet_concurrency_test

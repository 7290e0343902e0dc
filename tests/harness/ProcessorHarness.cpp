/*
 * Creates the plug-in through its factory function and runs it block by block on the calling
 * thread. Single blocks and scripted renders share one helper, which marks the real-time section
 * around the processor call. One instance serves every call, so successive renders continue from
 * the state the last one left.
 */
#include "harness/ProcessorHarness.h"

// Built against RealtimeSanitizer, every block the harness runs is a real-time section: a lock,
// allocation or system call inside it ends the run with its stack.
#if TVG_REALTIME_SANITIZER
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
#endif

namespace
{
void runBlock(TavoProcessor& instrument, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
#if TVG_REALTIME_SANITIZER
    __rtsan_realtime_enter();
    instrument.processBlock(buffer, midi);
    __rtsan_realtime_exit();
#else
    instrument.processBlock(buffer, midi);
#endif
}
} // namespace

ProcessorHarness::ProcessorHarness(double sampleRate, int blockSize, bool prepared)
    : instrument(dynamic_cast<TavoProcessor*>(createPluginFilter()))
    , rate(sampleRate)
    , block(blockSize)
{
    // Registered before preparing, so reports made during preparation already reach the listener.
    instrument->addListener(&host);
    if (prepared)
        prepare(sampleRate, blockSize);
}

// Members are destroyed in reverse order, host before instrument, so without this the processor
// would still point at a dead listener.
ProcessorHarness::~ProcessorHarness() { instrument->removeListener(&host); }

void ProcessorHarness::prepare(double sampleRate, int blockSize)
{
    rate = sampleRate;
    block = blockSize;
    instrument->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instrument->prepareToPlay(sampleRate, blockSize);
}

juce::AudioBuffer<float> ProcessorHarness::processBlock(int numSamples, const juce::MidiBuffer& midi, int numChannels)
{
    juce::AudioBuffer<float> buffer(numChannels, numSamples);
    buffer.clear();
    juce::MidiBuffer events(midi);
    runBlock(*instrument, buffer, events);
    return buffer;
}

std::vector<float> ProcessorHarness::render(int64_t totalSamples, int blockSize, const std::vector<TimedMidi>& script)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(totalSamples));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int64_t start = 0; start < totalSamples; start += blockSize)
    {
        // The last block takes the remainder: 300 samples in blocks of 128 run as 128, 128 and 44.
        const int n = static_cast<int>(std::min<int64_t>(blockSize, totalSamples - start));
        midi.clear();
        // Times become offsets in the block: sample 130 lands at 2 in the block that starts at
        // 128. Events at or past totalSamples are never sent.
        for (const auto& event : script)
            if (event.sample >= start && event.sample < start + n)
                midi.addEvent(event.message, static_cast<int>(event.sample - start));
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        runBlock(*instrument, buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
    }
    return out;
}

#include "harness/ProcessorHarness.h"

ProcessorHarness::ProcessorHarness(double sampleRate, int blockSize, bool prepared)
    : instrument(dynamic_cast<TavoProcessor*>(createPluginFilter())), rate(sampleRate), block(blockSize)
{
    if (prepared)
        prepare(sampleRate, blockSize);
}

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
    instrument->processBlock(buffer, events);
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
        const int n = static_cast<int>(std::min<int64_t>(blockSize, totalSamples - start));
        midi.clear();
        for (const auto& event : script)
            if (event.sample >= start && event.sample < start + n)
                midi.addEvent(event.message, static_cast<int>(event.sample - start));
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        instrument->processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
    }
    return out;
}

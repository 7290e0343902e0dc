#pragma once

#include "processor/TavoProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <string>
#include <vector>

namespace state_test
{
inline juce::MemoryBlock saveState(TavoProcessor& processor)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation(bytes);
    return bytes;
}

inline juce::ValueTree stateTree(TavoProcessor& processor)
{
    const auto bytes = saveState(processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize()));
    return xml != nullptr ? juce::ValueTree::fromXml(*xml) : juce::ValueTree();
}

// The XML state block of a state tree, as a host would hand it back.
inline juce::MemoryBlock blockOf(const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    if (const auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary(*xml, bytes);
    return bytes;
}

// The XML state block around any text, for blocks no tree could produce.
inline juce::MemoryBlock blockOfText(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

inline void restore(TavoProcessor& processor, const juce::MemoryBlock& bytes)
{
    processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
}

// A short mono 16-bit WAV whose first sample is `firstSample`, so two of them differ.
inline juce::MemoryBlock makeWav(float firstSample, int frames = 64, double sampleRate = 44100.0)
{
    juce::AudioBuffer<float> audio(1, frames);
    audio.clear();
    audio.setSample(0, 0, firstSample);
    for (int i = 1; i < frames; ++i)
        audio.setSample(0, i, firstSample * std::pow(0.5f, static_cast<float>(i)));

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), sampleRate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer(audio, 0, frames);
    }
    return bytes;
}

inline std::vector<float> parameterValues(const TavoProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : parameterIds)
        values.push_back(processor.getParameterValue(id));
    return values;
}

inline juce::ValueTree paramChild(const juce::ValueTree& tree, const char* id)
{
    return tree.getChildWithProperty("id", juce::String(id));
}

inline double paramValue(const juce::ValueTree& tree, const char* id)
{
    return static_cast<double>(paramChild(tree, id).getProperty("value"));
}
} // namespace state_test

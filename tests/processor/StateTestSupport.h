#pragma once

#include "processor/TavoProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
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

// An AIFF written byte by byte, so a test controls where its sound data lies: 16-bit mono at
// 48 kHz unless the shape says otherwise.
struct AiffShape
{
    bool soundData = true;         // an SSND chunk at all
    bool commonAfterSound = false; // COMM after SSND, whose frame count then goes unchecked by JUCE
    int32_t soundOffset = 0;       // SSND's offset to the first frame
    uint16_t bitsPerSample = 16;
    uint32_t frames = 64;     // COMM's frame count
    uint32_t framesHeld = 64; // the frames SSND holds
};

inline juce::MemoryBlock makeAiff(const AiffShape& shape)
{
    juce::MemoryOutputStream common;
    common.write("COMM", 4);
    common.writeIntBigEndian(18);
    common.writeShortBigEndian(1);
    common.writeIntBigEndian(static_cast<int>(shape.frames));
    common.writeShortBigEndian(static_cast<short>(shape.bitsPerSample));
    const uint8_t rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    common.write(rate48k, sizeof(rate48k));

    juce::MemoryOutputStream sound;
    if (shape.soundData)
    {
        sound.write("SSND", 4);
        sound.writeIntBigEndian(static_cast<int>(8 + shape.framesHeld * 2));
        sound.writeIntBigEndian(shape.soundOffset);
        sound.writeIntBigEndian(0);
        for (uint32_t frame = 0; frame < shape.framesHeld; ++frame)
            sound.writeShortBigEndian(static_cast<short>(frame == 0 ? 16000 : 1000 / static_cast<int>(frame + 1)));
    }

    juce::MemoryOutputStream file;
    file.write("FORM", 4);
    file.writeIntBigEndian(static_cast<int>(4 + common.getDataSize() + sound.getDataSize()));
    file.write("AIFF", 4);
    const juce::MemoryOutputStream* chunks[] = { &common, &sound };
    if (shape.commonAfterSound)
        std::swap(chunks[0], chunks[1]);
    for (const auto* chunk : chunks)
        file.write(chunk->getData(), chunk->getDataSize());
    return file.getMemoryBlock();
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

#pragma once

#include "harness/ScopedFolder.h"
#include "processor/TavoProcessor.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

// Impulse-response files written field by field, so a test can give any header field any value,
// and the way a player's file reaches the loader: from disk, under its name without extension.
namespace impulse_response_files
{
// Sample bytes that are never silent and never a NaN or infinity as a float: a decaying
// sine, written in the container the header names.
inline void writeSamples(juce::MemoryOutputStream& out, int values, int containerBytes, bool isFloat, bool bigEndian)
{
    for (int i = 0; i < values; ++i)
    {
        const double x = 0.5 * std::exp(-0.05 * i) * std::cos(0.7 * i);
        if (isFloat && containerBytes == 8)
        {
            out.writeDouble(x);
        }
        else if (isFloat)
        {
            bigEndian ? out.writeFloatBigEndian(static_cast<float>(x)) : out.writeFloat(static_cast<float>(x));
        }
        else
        {
            // Left-justified, as PCM at any depth is stored.
            const auto word = static_cast<uint32_t>(static_cast<int32_t>(x * 2147483647.0));
            for (int b = 0; b < containerBytes; ++b)
            {
                const int shift = bigEndian ? 24 - 8 * b : 32 - 8 * containerBytes + 8 * b;
                out.writeByte(static_cast<char>((word >> shift) & 0xff));
            }
        }
    }
}

// A RIFF (or RF64) WAV. The fields are written as given; the sample data holds `frames` frames
// of `channels` samples in containers of `containerBytes`.
struct Wav
{
    uint32_t fmtBytes = 16;
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rateHz = 48000;
    uint32_t bytesPerSecond = 96000;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;
    int frames = 64;
    int containerBytes = 2;
    // A chunk of this many bytes, with its pad byte when odd, between "fmt " and "data".
    int extraChunkBytes = -1;
    bool rf64 = false;
    uint64_t ds64RiffBytes = 0; // RF64 only: the sizes its "ds64" chunk gives
    uint64_t ds64DataBytes = 0;

    // A plain PCM or float header whose byte counts agree with the depth.
    static Wav pcm(uint16_t channelCount, uint16_t bitDepth, int container, uint16_t formatTag = 1)
    {
        Wav wav;
        wav.format = formatTag;
        wav.channels = channelCount;
        wav.bits = bitDepth;
        wav.containerBytes = container;
        wav.blockAlign = static_cast<uint16_t>(channelCount * container);
        wav.bytesPerSecond = wav.rateHz * wav.blockAlign;
        return wav;
    }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream data;
        writeSamples(data, frames * channels, containerBytes, format == 3, false);
        const auto dataBytes = static_cast<uint32_t>(data.getDataSize());

        juce::MemoryOutputStream body;
        body.write("WAVE", 4);
        if (rf64)
        {
            body.write("ds64", 4);
            body.writeInt(28);
            body.writeInt64(static_cast<juce::int64>(ds64RiffBytes));
            body.writeInt64(static_cast<juce::int64>(ds64DataBytes));
            body.writeInt64(frames);
            body.writeInt(0);
        }
        body.write("fmt ", 4);
        body.writeInt(static_cast<int>(fmtBytes));
        body.writeShort(static_cast<short>(format));
        body.writeShort(static_cast<short>(channels));
        body.writeInt(static_cast<int>(rateHz));
        body.writeInt(static_cast<int>(bytesPerSecond));
        body.writeShort(static_cast<short>(blockAlign));
        body.writeShort(static_cast<short>(bits));
        if (extraChunkBytes >= 0)
        {
            body.write("tvgx", 4);
            body.writeInt(extraChunkBytes);
            body.writeRepeatedByte(0x55, static_cast<size_t>(extraChunkBytes + (extraChunkBytes & 1)));
        }
        body.write("data", 4);
        body.writeInt(rf64 ? -1 : static_cast<int>(dataBytes));
        body << data.getMemoryBlock();

        juce::MemoryOutputStream file;
        file.write(rf64 ? "RF64" : "RIFF", 4);
        file.writeInt(rf64 ? -1 : static_cast<int>(body.getDataSize()));
        file << body.getMemoryBlock();
        return file.getMemoryBlock();
    }
};

// An AIFF (or AIFC, with a compression type) whose COMM fields are written as given.
struct Aiff
{
    uint32_t commBytes = 18;
    uint16_t channels = 1;
    uint32_t frames = 64;
    uint16_t bits = 16;
    // The 80-bit rate: exponent, then the mantissa's upper 32 bits (48 kHz by default).
    uint16_t rateExponent = 0x400e;
    uint32_t rateMantissaHigh = 0xbb800000;
    const char* compression = nullptr; // "fl32", "sowt", ...: written after the rate, as AIFC
    int containerBytes = 2;

    static Aiff pcm(uint16_t channelCount, uint16_t bitDepth, int container)
    {
        Aiff aiff;
        aiff.channels = channelCount;
        aiff.bits = bitDepth;
        aiff.containerBytes = container;
        return aiff;
    }

    juce::MemoryBlock bytes() const
    {
        const bool isFloat = compression != nullptr && juce::String(compression) == "fl32";
        juce::MemoryOutputStream body;
        body.write(compression != nullptr ? "AIFC" : "AIFF", 4);
        body.write("COMM", 4);
        body.writeIntBigEndian(static_cast<int>(commBytes));
        body.writeShortBigEndian(static_cast<short>(channels));
        body.writeIntBigEndian(static_cast<int>(frames));
        body.writeShortBigEndian(static_cast<short>(bits));
        body.writeShortBigEndian(static_cast<short>(rateExponent));
        body.writeIntBigEndian(static_cast<int>(rateMantissaHigh));
        body.writeIntBigEndian(0);
        if (compression != nullptr)
        {
            body.write(compression, 4);
            body.writeShortBigEndian(0); // an empty name, padded
        }

        juce::MemoryOutputStream sound;
        writeSamples(sound, 64 * channels, containerBytes, isFloat, true);
        body.write("SSND", 4);
        body.writeIntBigEndian(static_cast<int>(8 + sound.getDataSize()));
        body.writeIntBigEndian(0);
        body.writeIntBigEndian(0);
        body << sound.getMemoryBlock();
        if ((sound.getDataSize() & 1) != 0)
            body.writeByte(0);

        juce::MemoryOutputStream file;
        file.write("FORM", 4);
        file.writeIntBigEndian(static_cast<int>(body.getDataSize()));
        file << body.getMemoryBlock();
        return file.getMemoryBlock();
    }
};

inline juce::MemoryBlock readFile(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

// What the panel's impulse-response choice hands the loader.
inline juce::String loadCabinetFile(TavoProcessor& processor, const juce::File& file)
{
    return processor.loadCabinetImpulseResponse(readFile(file), file.getFileNameWithoutExtension());
}
} // namespace impulse_response_files

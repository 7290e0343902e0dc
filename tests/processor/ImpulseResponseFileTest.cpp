#include "harness/ProcessorHarness.h"
#include "harness/ScopedFolder.h"
#include "processor/CabinetLoader.h"
#include "processor/ImpulseResponseFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

// Impulse-response files as a player or a shared project brings them: written to disk, read back
// and handed to the loader. Whatever their headers say, the loader answers with one of its
// messages, never crashes or reads undefined memory, and a refusal leaves the cabinet as it was.
namespace impulse_response_file_test
{
using namespace impulse_response_files;

namespace
{
const juce::String decodeMessage = "Cannot decode the WAV or AIFF impulse response.";

bool isLoaderAnswer(const juce::String& result)
{
    static const juce::StringArray answers {
        "",
        "IR must be a WAV or AIFF file of at most 8 MiB.",
        decodeMessage,
        juce::String::fromUTF8("IR must contain 1 or 2 channels, 8\xe2\x80\x93"
                               "192 kHz, and no more than 2 seconds."),
        "The impulse response audio is incomplete.",
        "The impulse response contains non-finite samples.",
    };
    return answers.contains(result);
}

// Decodes a file twice, into buffers that held different values before: a sample the reader
// leaves unwritten shows as a difference. The buffers keep their memory from file to file.
class TwiceDecoder
{
public:
    struct Result
    {
        juce::String refusal; // empty when both decodes succeeded
        bool same = false;    // the same answer, and the same samples
    };

    Result decode(const juce::MemoryBlock& bytes)
    {
        Result result;
        result.refusal = decodeOver(bytes, 0.75f, first);
        const auto again = decodeOver(bytes, -0.25f, second);
        if (result.refusal != again)
            return result;
        result.same =
            result.refusal.isNotEmpty()
            || (first.getNumChannels() == second.getNumChannels() && first.getNumSamples() == second.getNumSamples());
        for (int channel = 0; result.same && result.refusal.isEmpty() && channel < first.getNumChannels(); ++channel)
            result.same = std::memcmp(first.getReadPointer(channel), second.getReadPointer(channel),
                                      sizeof(float) * static_cast<size_t>(first.getNumSamples()))
                          == 0;
        return result;
    }

private:
    // Room for the longest response the loader takes, so decoding never reallocates.
    static constexpr int roomyFrames = 2 * 192000;

    static juce::String decodeOver(const juce::MemoryBlock& bytes, float previous, juce::AudioBuffer<float>& samples)
    {
        samples.setSize(2, roomyFrames, false, false, true);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill(samples.getWritePointer(channel), previous, roomyFrames);
        double rate = 0.0;
        return decodeImpulseResponse(bytes, samples, rate);
    }

    juce::AudioBuffer<float> first { 2, roomyFrames };
    juce::AudioBuffer<float> second { 2, roomyFrames };
};

// One file through the loader and twice through the decoder, with every check above.
juce::String checkFile(TavoProcessor& processor, TwiceDecoder& decoder, const ScopedFolder& folder,
                       const juce::String& fileName, const juce::MemoryBlock& bytes)
{
    const auto file = folder.write(fileName, bytes);
    const auto cabinetBefore = processor.getCabinetName();
    const auto result = loadCabinetFile(processor, file);
    EXPECT_TRUE(isLoaderAnswer(result)) << result;
    EXPECT_EQ(processor.getCabinetName(), result.isEmpty() ? file.getFileNameWithoutExtension() : cabinetBefore);

    const auto twice = decoder.decode(readFile(file));
    EXPECT_TRUE(twice.same) << "the decoder left samples unwritten, or answered differently: " << twice.refusal;
    EXPECT_EQ(twice.refusal, result);
    return result;
}

// 0, 1, -1, INT_MIN and INT_MAX, then the field's ordinary value.
std::vector<uint32_t> extremesAnd(uint32_t ordinary)
{
    return { 0u, 1u, 0xffffffffu, 0x80000000u, 0x7fffffffu, ordinary };
}
std::vector<uint64_t> wideExtremesAnd(uint64_t ordinary)
{
    return { 0u, 1u, ~0ull, 1ull << 63, (1ull << 63) - 1, ordinary };
}
} // namespace

// Every 32-bit field of the WAV "fmt " chunk and of the AIFF "COMM" chunk at 0, 1, -1, INT_MIN
// and INT_MAX, in every combination within its chunk, with an ordinary depth and with the
// out-of-range one that makes JUCE's reader divide the byte rate by the sample rate; and the
// 64-bit sizes of an RF64 "ds64" chunk at the same extremes. Under UndefinedBehaviorSanitizer.
TEST(ImpulseResponseFile, HeaderFieldsAtTheirExtremesAreReadOrRefusedSafely)
{
    ScopedFolder folder;
    TwiceDecoder decoder;
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    int loaded = 0;
    int index = 0;
    const auto check = [&](const juce::MemoryBlock& bytes, const char* extension) {
        const auto name = "header-" + juce::String(index++) + extension;
        SCOPED_TRACE(name.toStdString());
        loaded += checkFile(processor, decoder, folder, name, bytes).isEmpty() ? 1 : 0;
    };

    const auto ordinaryWav = Wav::pcm(2, 16, 2);
    for (const uint16_t bits : { uint16_t { 16 }, uint16_t { 0xffff } })
        for (const auto fmtBytes : extremesAnd(ordinaryWav.fmtBytes))
            for (const auto rate : extremesAnd(ordinaryWav.rateHz))
                for (const auto bytesPerSecond : extremesAnd(ordinaryWav.bytesPerSecond))
                {
                    auto wav = ordinaryWav;
                    wav.bits = bits;
                    wav.fmtBytes = fmtBytes;
                    wav.rateHz = rate;
                    wav.bytesPerSecond = bytesPerSecond;
                    check(wav.bytes(), ".wav");
                }

    const auto ordinaryAiff = Aiff::pcm(2, 16, 2);
    for (const auto commBytes : extremesAnd(ordinaryAiff.commBytes))
        for (const auto frames : extremesAnd(ordinaryAiff.frames))
            for (const auto mantissa : extremesAnd(ordinaryAiff.rateMantissaHigh))
            {
                auto aiff = ordinaryAiff;
                aiff.commBytes = commBytes;
                aiff.frames = frames;
                aiff.rateMantissaHigh = mantissa;
                check(aiff.bytes(), ".aif");
            }

    auto ordinaryRf64 = Wav::pcm(1, 16, 2);
    ordinaryRf64.rf64 = true;
    const uint64_t ordinaryDataBytes = 2u * static_cast<uint64_t>(ordinaryRf64.frames);
    ordinaryRf64.ds64RiffBytes = ordinaryRf64.bytes().getSize() - 8;
    for (const auto riffBytes : wideExtremesAnd(ordinaryRf64.ds64RiffBytes))
        for (const auto dataBytes : wideExtremesAnd(ordinaryDataBytes))
        {
            auto wav = ordinaryRf64;
            wav.ds64RiffBytes = riffBytes;
            wav.ds64DataBytes = dataBytes;
            check(wav.bytes(), ".wav");
        }
    EXPECT_GE(loaded, 3) << "the ordinary files load";

    // The 48-byte header that divided INT_MIN by -1, and an RF64 data size that overflows the
    // reader's position: refused before JUCE's reader does its arithmetic on them.
    auto dividesByMinusOne = Wav::pcm(1, 16, 2);
    dividesByMinusOne.frames = 2;
    dividesByMinusOne.bits = 0xffff;
    dividesByMinusOne.rateHz = 0xffffffffu;
    dividesByMinusOne.bytesPerSecond = 0x80000000u;
    ASSERT_EQ(dividesByMinusOne.bytes().getSize(), 48u);
    auto overflowsPosition = Wav::pcm(1, 16, 2);
    overflowsPosition.rf64 = true;
    overflowsPosition.ds64RiffBytes = 1000;
    overflowsPosition.ds64DataBytes = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(checkFile(processor, decoder, folder, "divides.wav", dividesByMinusOne.bytes()), decodeMessage);
    EXPECT_EQ(checkFile(processor, decoder, folder, "overflows.wav", overflowsPosition.bytes()), decodeMessage);
}

// JUCE's readers write samples of 8, 16, 24 and 32 bits and 32-bit floats only; a file of another
// depth, legal or not, would load as whatever memory the buffer held, so it is refused.
TEST(ImpulseResponseFile, EveryDepthIsReadInFullOrRefused)
{
    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool loads;
    };
    const auto wav = [](uint16_t channels, uint16_t bits, int container, uint16_t format = 1) {
        return Wav::pcm(channels, bits, container, format).bytes();
    };
    // A depth field JUCE cannot use: it takes the depth from the byte rate instead.
    const auto wavDepthFromByteRate = [](uint16_t channels, int bytesPerFrame) {
        auto shape = Wav::pcm(channels, 16, bytesPerFrame / channels);
        shape.bits = 0xffff;
        shape.blockAlign = static_cast<uint16_t>(bytesPerFrame);
        shape.bytesPerSecond = shape.rateHz * static_cast<uint32_t>(bytesPerFrame);
        shape.containerBytes = 1;
        shape.channels = channels;
        shape.frames = 64 * bytesPerFrame / channels;
        return shape.bytes();
    };
    const auto aiff = [](uint16_t channels, uint16_t bits, int container) {
        return Aiff::pcm(channels, bits, container).bytes();
    };
    auto aifcFloat = Aiff::pcm(1, 32, 4);
    aifcFloat.compression = "fl32";
    aifcFloat.commBytes = 24;

    // clang-format off
    const Row rows[] = {
        { "WAV 8-bit", wav(1, 8, 1), true },
        { "WAV 16-bit stereo", wav(2, 16, 2), true },
        { "WAV 24-bit", wav(1, 24, 3), true },
        { "WAV 32-bit", wav(2, 32, 4), true },
        { "WAV 32-bit float", wav(1, 32, 4, 3), true },
        { "WAV 12-bit", wav(1, 12, 2), false },
        { "WAV 20-bit stereo", wav(2, 20, 3), false },
        { "WAV 64-bit float", wav(1, 64, 8, 3), false },
        { "WAV 16-bit float", wav(1, 16, 2, 3), false },
        { "WAV depth 0xFFFF, 4 bytes a stereo frame (16-bit)", wavDepthFromByteRate(2, 4), true },
        { "WAV depth 0xFFFF, 3 bytes a stereo frame (12-bit)", wavDepthFromByteRate(2, 3), false },
        { "WAV depth 0xFFFF, 5 bytes a stereo frame (20-bit)", wavDepthFromByteRate(2, 5), false },
        { "AIFF 8-bit", aiff(1, 8, 1), true },
        { "AIFF 16-bit stereo", aiff(2, 16, 2), true },
        { "AIFF 24-bit", aiff(1, 24, 3), true },
        { "AIFF 32-bit", aiff(1, 32, 4), true },
        { "AIFC 32-bit float", aifcFloat.bytes(), true },
        { "AIFF 12-bit", aiff(1, 12, 2), false },
        { "AIFF 20-bit stereo", aiff(2, 20, 3), false },
        { "AIFF 4-bit stereo", aiff(2, 4, 1), false },
    };
    // clang-format on

    ScopedFolder folder;
    TwiceDecoder decoder;
    ProcessorHarness harness(48000.0, 128, false);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto result = checkFile(harness.processor(), decoder, folder, juce::String(row.name) + ".wav", row.bytes);
        EXPECT_EQ(result, row.loads ? juce::String() : decodeMessage);
    }
}
} // namespace impulse_response_file_test

/*
 * Turns the bytes of a sound file into a checked impulse response and gives it an identity.
 * Loading decodes into a fresh record, hands that record to the effect chain, and only then stores
 * the bytes, name and hash, so the stored fields describe the last response handed over. Decoding
 * tries WAV, then AIFF, and checks the sample format and shape before sizing the buffer. After
 * reading, it refuses files that ended early or hold non-finite samples.
 */
#include "processor/CabinetLoader.h"

#include "processor/CabinetImpulseResponse.h"
#include "processor/EffectChain.h"
#include "processor/SoundDataCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace
{
constexpr uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t fnvPrime = 0x100000001b3ull;
} // namespace

juce::String makeCabinetHash(const void* data, size_t size, const juce::String& name)
{
    // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. With a size of zero the
    // result is the offset basis itself.
    uint64_t hash = fnvOffsetBasis;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= fnvPrime;
    }
    // Room for 16 hex digits and the terminator. Leading zeros are not printed, so the text before
    // the colon can be shorter than 16 characters.
    char hex[17] {};
    std::snprintf(hex, sizeof(hex), "%llx", static_cast<unsigned long long>(hash));
    return juce::String(hex) + ":" + name;
}

namespace
{
constexpr double minimumImpulseRateHz = 8000.0;
constexpr double maximumImpulseRateHz = 192000.0;
constexpr double maximumImpulseSeconds = 2.0;

const char* const sizeMessage = "IR must be a WAV or AIFF file of at most 8 MiB.";
const char* const decodeMessage = "Cannot decode the WAV or AIFF impulse response.";
// The escapes are the UTF-8 bytes of an en dash, which is why the messages go through fromUTF8.
// The literal is split after them because a hex escape would otherwise swallow the digits of
// "192".
const char* const shapeMessage = "IR must contain 1 or 2 channels, 8\xe2\x80\x93"
                                 "192 kHz, and no more than 2 seconds.";
const char* const incompleteMessage = "The impulse response audio is incomplete.";
const char* const nonFiniteMessage = "The impulse response contains non-finite samples.";

// JUCE's readers pad a truncated file with zeros and still report success. Reading through
// this stream notices when the file ends before the frames its header promised.
class ShortReadDetector : public juce::InputStream
{
public:
    // The false makes the memory stream refer to the block without copying it, so the block must
    // outlive this stream.
    explicit ShortReadDetector(const juce::MemoryBlock& bytes)
        : source(bytes, false)
    {
    }

    // Stays set after any short read until the caller clears it.
    bool hitEnd = false;

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition(juce::int64 newPosition) override { return source.setPosition(newPosition); }
    int read(void* destBuffer, int maxBytesToRead) override
    {
        const int bytesRead = source.read(destBuffer, maxBytesToRead);
        if (bytesRead < maxBytesToRead)
            hitEnd = true;
        return bytesRead;
    }

private:
    juce::MemoryInputStream source;
};

// JUCE 7.0.5's readers announce other depths (12 or 20 bits, a 64-bit float) and then write no
// sample at all, leaving whatever the buffer held; and a float file's other depths are read as
// integers into float slots.
bool readerWritesEverySample(const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;
    if (reader.usesFloatingPointData)
        return bits == 32;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}
} // namespace

juce::String decodeImpulseResponse(const juce::MemoryBlock& fileBytes, juce::AudioBuffer<float>& samples,
                                   double& sampleRate)
{
    // The size limit comes first, so an oversized file is refused before any parsing.
    if (fileBytes.isEmpty() || fileBytes.getSize() > maxCabinetFileBytes)
        return juce::String::fromUTF8(sizeMessage);
    if (!soundDataLiesInItsChunk(fileBytes.getData(), fileBytes.getSize()))
        return juce::String::fromUTF8(decodeMessage);

    // A reader that opens takes ownership of its stream; until then the stream is ours.
    auto ownedStream = std::make_unique<ShortReadDetector>(fileBytes);
    juce::WavAudioFormat wavFormat;
    juce::AiffAudioFormat aiffFormat;
    // The false keeps the stream alive when opening fails, so the same one can be offered to the
    // AIFF reader.
    std::unique_ptr<juce::AudioFormatReader> reader(wavFormat.createReaderFor(ownedStream.get(), false));
    if (reader == nullptr)
    {
        // The WAV attempt has already consumed bytes, so the AIFF reader must start again from the
        // beginning.
        ownedStream->setPosition(0);
        reader.reset(aiffFormat.createReaderFor(ownedStream.get(), false));
    }
    if (reader == nullptr)
        return juce::String::fromUTF8(decodeMessage);
    // The reader now deletes the stream, so the unique pointer lets go to avoid a double delete.
    // The reference stays valid while the reader lives.
    auto& stream = *ownedStream.release();
    if (!readerWritesEverySample(*reader))
        return juce::String::fromUTF8(decodeMessage);

    const double rate = reader->sampleRate;
    const auto channels = static_cast<int>(reader->numChannels);
    const juce::int64 frames = reader->lengthInSamples;
    // A NaN rate would pass both range comparisons, hence the finite test. At 48000 Hz, 96000
    // frames pass and 96001 do not; the largest accepted length, 384000 frames at 192000 Hz, fits
    // the int casts below.
    if (!std::isfinite(rate) || rate < minimumImpulseRateHz || rate > maximumImpulseRateHz || channels < 1
        || channels > 2 || frames < 1 || static_cast<double>(frames) > maximumImpulseSeconds * rate)
        return juce::String::fromUTF8(shapeMessage);

    // Old contents are neither kept nor cleared, so the read below has to write every sample; the
    // bit depth check above ensures the format allows it.
    samples.setSize(channels, static_cast<int>(frames), false, false, true);
    // Parsing the header may already have run into the end of the file; only short reads of the
    // sample data should count.
    stream.hitEnd = false;
    if (!reader->read(samples.getArrayOfWritePointers(), channels, 0, static_cast<int>(frames)) || stream.hitEnd)
        return juce::String::fromUTF8(incompleteMessage);

    // A 32-bit float file can carry NaN or infinity as sample values.
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* channelSamples = samples.getReadPointer(channel);
        for (int i = 0; i < static_cast<int>(frames); ++i)
            if (!std::isfinite(channelSamples[i]))
                return juce::String::fromUTF8(nonFiniteMessage);
    }
    sampleRate = rate;
    return {};
}

CabinetLoader::CabinetLoader(juce::CriticalSection& stateMutexToUse, EffectChain& effectChainToFeed)
    : stateMutex(stateMutexToUse)
    , effectChain(effectChainToFeed)
{
}

// Decoding, checking and copying all happen here on the message thread; the audio thread only
// receives a finished record through the effect chain's pending slot.
juce::String CabinetLoader::load(const juce::MemoryBlock& fileBytes, const juce::String& name)
{
    const juce::ScopedLock lock(stateMutex);

    auto record = std::make_unique<PendingImpulseResponse>();
    const auto refusal = decodeImpulseResponse(fileBytes, record->buffer, record->sampleRate);
    if (refusal.isNotEmpty())
        return refusal;

    // Ownership leaves the unique pointer here; on the refusal path above it still frees the
    // record.
    effectChain.handOverImpulseResponse(record.release());

    cabinetData = fileBytes;
    cabinetName = name.substring(0, maxCabinetNameCharacters);
    // Hashes the shortened name, so loading the same bytes again under the stored name gives the
    // same identity.
    cabinetHash = makeCabinetHash(cabinetData.getData(), cabinetData.getSize(), cabinetName);
    return {};
}

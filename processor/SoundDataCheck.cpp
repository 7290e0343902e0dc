/*
 * Walks the chunk headers of WAV or AIFF bytes and works out which byte the first frame would be
 * read from, how many frames would be read and where their chunk ends. The entry point at the
 * bottom picks one of two walks by the first tag and hands it a single cursor, which the walk
 * moves from chunk to chunk while filling a SoundData. The verdict comes from the last values
 * stored there, so the order of chunks in the file matters. A true result can also mean that no
 * reader takes the bytes, so it does not promise playable sound.
 */
#include "processor/SoundDataCheck.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
// Packs the first character into the lowest byte, matching the little-endian read in tag(): "RIFF"
// becomes 0x46464952. Both must keep the same order or no chunk is recognised.
constexpr uint32_t fourCC(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0]))
           | static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8
           | static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16
           | static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}

// Reads the way JUCE's readers read a MemoryInputStream: the position stays within the data, a
// value the data ends inside reads as 0 and leaves the position at the end.
class ChunkCursor
{
public:
    // The bytes are borrowed, so they must outlive the cursor.
    ChunkCursor(const void* data, size_t size)
        : bytes(static_cast<const uint8_t*>(data))
        , end(static_cast<int64_t>(size))
    {
    }

    int64_t position() const { return pos; }
    bool exhausted() const { return pos >= end; }
    int64_t remaining() const { return end - pos; }
    void seek(int64_t newPosition) { pos = std::clamp<int64_t>(newPosition, 0, end); }

    uint64_t read(int count, bool bigEndian)
    {
        // Comparing with the bytes left, instead of adding count to pos, keeps the test free of
        // overflow.
        if (end - pos < count)
        {
            pos = end;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < count; ++i)
        {
            // Little-endian fields are taken last byte first: 10 00 in hex gives 0x0010, or 16.
            const uint64_t byte = bytes[pos + (bigEndian ? i : count - 1 - i)];
            value = value << 8 | byte;
        }
        pos += count;
        return value;
    }
    uint32_t tag() { return static_cast<uint32_t>(read(4, false)); }
    uint32_t u32(bool bigEndian) { return static_cast<uint32_t>(read(4, bigEndian)); }
    // A 16-bit field as JUCE widens it: through a signed short.
    unsigned s16(bool bigEndian) { return static_cast<unsigned>(static_cast<int16_t>(read(2, bigEndian))); }

private:
    const uint8_t* bytes;
    int64_t end;
    int64_t pos = 0;
};

bool isKnownAiffEncoding(uint32_t encoding)
{
    return encoding == fourCC("NONE") || encoding == fourCC("twos") || encoding == fourCC("sowt")
           || encoding == fourCC("fl32") || encoding == fourCC("FL32");
}

// Ogg Vorbis inside a WAV file, which JUCE hands to its Ogg reader.
bool isOggInWav(unsigned format)
{
    return format == 0x674f || format == 0x6750 || format == 0x6751 || format == 0x676f || format == 0x6770
           || format == 0x6771;
}

// Where the reader will look for frames, and how many it will read.
struct SoundData
{
    bool found = false;
    int64_t start = 0;    // the first frame's byte
    int64_t chunkEnd = 0; // the end of the chunk holding the frames
    int64_t frames = 0;
    int64_t bytesPerFrame = 0;

    bool fits() const
    {
        if (!found)
            return false;
        // An empty response is refused before anything is read.
        if (frames < 1)
            return true;
        // Dividing avoids the overflow that frames times bytesPerFrame could cause, and the test
        // for a positive size must come first. A 1000-byte range with 4-byte frames allows 250
        // frames; 251 fail.
        return bytesPerFrame > 0 && start <= chunkEnd && frames <= (chunkEnd - start) / bytesPerFrame;
    }
};

// The walk of JUCE's AIFF reader, keeping what decides where frames are read from.
bool aiffSoundDataFits(ChunkCursor& in)
{
    in.seek(4);
    const auto formBytes = static_cast<int32_t>(in.u32(true));
    // The size counts from byte 8, so 100 puts the end at 108. A negative size ends the form
    // before the first chunk, and the walk then finds no sound data.
    const int64_t formEnd = in.position() + formBytes;
    const auto kind = in.tag();
    if (kind != fourCC("AIFF") && kind != fourCC("AIFC"))
        return true;

    SoundData sound;
    bool gotVersion = false;
    bool gotType = false;
    int64_t firstSoundByte = 0;
    while (in.position() < formEnd)
    {
        const auto type = in.tag();
        const auto length = in.u32(true);
        const int64_t chunkEnd = in.position() + length;
        if (type == fourCC("FVER"))
        {
            gotVersion = true;
            const auto version = in.u32(true);
            if (version != 0 && version != 0xa2805140)
                break;
        }
        else if (type == fourCC("COMM"))
        {
            gotType = true;
            const unsigned channels = in.s16(true);
            sound.frames = static_cast<int32_t>(in.u32(true));
            const unsigned bits = in.s16(true);
            // Two channels of 24 bits make 48 bits, so 6 bytes per frame.
            sound.bytesPerFrame = static_cast<int>((channels * bits) >> 3);
            // The reader uses the rate's ten bytes whether or not the file holds them.
            if (in.remaining() < 10)
                return false;
            const auto exponentHigh = in.read(1, true);
            const auto exponentLow = in.read(1, true);
            in.seek(in.position() + 8);
            // Only a first byte of 0x40 with a second byte up to 0x1c goes on; 44100 Hz starts
            // with 40 0E. Any other rate ends the walk with what was found so far.
            if ((exponentHigh & 0x80) != 0 || exponentHigh <= 0x3f || exponentHigh > 0x40
                || (exponentHigh == 0x40 && exponentLow > 0x1c))
                break;
            // The fields read above fill 18 bytes, so only a longer chunk holds an encoding tag.
            if (length > 18 && !isKnownAiffEncoding(in.tag()))
                return true; // no reader
        }
        else if (type == fourCC("SSND"))
        {
            sound.found = true;
            const auto offset = static_cast<int32_t>(in.u32(true));
            firstSoundByte = in.position() + 4;
            sound.start = firstSoundByte + offset;
            sound.chunkEnd = chunkEnd;
            // The cap counts the whole chunk, including the 8 bytes before the sound: a length of
            // 1008 at 4 bytes allows 252 frames where 250 fit, which fits() then refuses.
            sound.frames = sound.bytesPerFrame > 0 ? std::min<int64_t>(sound.frames, length / sound.bytesPerFrame) : 0;
        }
        else if (type != fourCC("MARK") && type != fourCC("COMT") && type != fourCC("INST") && type != fourCC("basc")
                 && type != fourCC("cate"))
        {
            // Past the end of the data tags read as 0 and land here, so the exhausted test is what
            // stops the loop when the form claims more bytes than exist.
            if ((gotVersion && sound.found && gotType) || chunkEnd < in.position() || in.exhausted())
                break;
        }
        // Chunks start on even bytes, so one ending at 51 is followed by one at 52.
        in.seek(chunkEnd + (chunkEnd & 1));
    }
    return sound.fits() && sound.start >= firstSoundByte;
}

// The walk of JUCE's WAV reader, likewise.
bool wavSoundDataFits(ChunkCursor& in)
{
    uint64_t riffEnd = 0;
    const auto first = in.tag();
    const bool rf64 = first == fourCC("RF64");
    // The 32-bit size is skipped because the ds64 chunk supplies the real one. Without ds64,
    // riffEnd stays 0 and the loop below never runs.
    if (rf64)
        in.seek(in.position() + 4);
    else if (first == fourCC("RIFF"))
        riffEnd = in.u32(false) + static_cast<uint64_t>(in.position());
    else
        return true;
    const auto riffStart = in.position();
    if (in.tag() != fourCC("WAVE"))
        return true;

    int64_t dataBytes = 0;
    if (rf64 && in.tag() == fourCC("ds64"))
    {
        const auto length = in.u32(false);
        if (length < 28)
            return true;
        const int64_t chunkEnd = in.position() + length + (length & 1);
        riffEnd = in.read(8, false) + static_cast<uint64_t>(riffStart);
        dataBytes = static_cast<int64_t>(in.read(8, false));
        in.seek(chunkEnd);
    }

    SoundData sound;
    while (static_cast<uint64_t>(in.position()) < riffEnd && !in.exhausted())
    {
        const auto type = in.tag();
        const auto length = in.u32(false);
        int64_t chunkEnd = in.position() + length + (length & 1);
        if (type == fourCC("fmt "))
        {
            const auto format = static_cast<unsigned>(in.read(2, false));
            if (isOggInWav(format))
                return true;
            const unsigned channels = in.s16(false);
            const auto rate = static_cast<int32_t>(in.u32(false));
            const auto bytesPerSecond = static_cast<int32_t>(in.u32(false));
            in.seek(in.position() + 2);
            const unsigned bits = in.s16(false);
            if (bits > 64 && rate != 0)
            {
                // JUCE divides these as two ints: INT_MIN by -1 traps.
                const int64_t quotient = static_cast<int64_t>(bytesPerSecond) / rate;
                if (quotient > std::numeric_limits<int32_t>::max())
                    return false;
                sound.bytesPerFrame = quotient;
            }
            else
            {
                // Two channels of 16 bits give 4 bytes per frame.
                sound.bytesPerFrame = static_cast<int>(channels * bits / 8);
            }
        }
        else if (type == fourCC("data"))
        {
            if (!rf64)
            {
                dataBytes = length;
            }
            else if (dataBytes > 0)
            {
                // JUCE adds the 64-bit size to the position as signed numbers.
                if (dataBytes > std::numeric_limits<int64_t>::max() - in.position() - (dataBytes & 1))
                    return false;
                // The seek at the end of the loop must pass the real 64-bit size, not the chunk's
                // own 32-bit length.
                chunkEnd = in.position() + dataBytes + (dataBytes & 1);
            }
            sound.found = true;
            sound.start = in.position();
            // The pad byte is left out, so it can't count as sound.
            sound.chunkEnd = sound.start + dataBytes;
            // The count is fixed here, while a later "fmt " can still change bytesPerFrame: 1000
            // bytes at 4 give 250 frames, but at 6 only 166 fit and the check fails.
            sound.frames = sound.bytesPerFrame > 0 ? dataBytes / sound.bytesPerFrame : 0;
        }
        else if (type != fourCC("bext") && type != fourCC("smpl") && type != fourCC("inst") && type != fourCC("INST")
                 && type != fourCC("cue ") && type != fourCC("axml") && type != fourCC("iXML") && type != fourCC("LIST")
                 && type != fourCC("acid") && type != fourCC("Trkn") && chunkEnd <= in.position())
        {
            // An unlisted chunk ends the walk only when its length is 0; longer ones are skipped.
            break;
        }
        in.seek(chunkEnd);
    }
    return sound.fits();
}
} // namespace

bool soundDataLiesInItsChunk(const void* data, size_t size)
{
    if (data == nullptr || size < 12)
        return true;
    ChunkCursor in(data, size);
    if (in.tag() == fourCC("FORM"))
        return aiffSoundDataFits(in);
    // The WAV walk reads the first tag itself, so the cursor must go back to the start.
    in.seek(0);
    return wavSoundDataFits(in);
}

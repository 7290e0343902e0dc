/*
 * Keeps key state in fixed arrays indexed by channel and note, with no bounds checks. A press
 * raises the key's count and stamps it from one counter shared by the channels. A release lowers
 * the count, and the stamps then decide which of the keys still held on the same voice was pressed
 * last.
 */
#include "engine/ChannelNoteRecord.h"

#include <algorithm>
#include <iterator>

void ChannelNoteRecord::clear()
{
    std::fill(std::begin(sustainDown), std::end(sustainDown), uint8_t { 0 });
    std::fill(std::begin(pitchBend), std::end(pitchBend), 0.0f);
    std::fill(&heldCount[0][0], &heldCount[0][0] + midiChannelCount * midiNoteCount, uint8_t { 0 });
    std::fill(&noteVoiceSerial[0][0], &noteVoiceSerial[0][0] + midiChannelCount * midiNoteCount, uint64_t { 0 });
    std::fill(&noteOnStamp[0][0], &noteOnStamp[0][0] + midiChannelCount * midiNoteCount, uint64_t { 0 });
    std::fill(&noteVelocity[0][0], &noteVelocity[0][0] + midiChannelCount * midiNoteCount, 0.0f);
    pressCounter = 0;
}

void ChannelNoteRecord::letGoAll()
{
    std::fill(std::begin(sustainDown), std::end(sustainDown), uint8_t { 0 });
    std::fill(&heldCount[0][0], &heldCount[0][0] + midiChannelCount * midiNoteCount, uint8_t { 0 });
    std::fill(&noteVoiceSerial[0][0], &noteVoiceSerial[0][0] + midiChannelCount * midiNoteCount, uint64_t { 0 });
}

void ChannelNoteRecord::letGoKeys(int32_t c)
{
    std::fill(std::begin(heldCount[c]), std::end(heldCount[c]), uint8_t { 0 });
    std::fill(std::begin(noteVoiceSerial[c]), std::end(noteVoiceSerial[c]), uint64_t { 0 });
}

void ChannelNoteRecord::silenceChannel(int32_t c)
{
    letGoKeys(c);
    sustainDown[c] = 0;
}

void ChannelNoteRecord::press(int32_t c, int32_t note, float velocity)
{
    // Stops at 255, because a wrap to 0 would make a held key look released.
    if (heldCount[c][note] < UINT8_MAX)
        ++heldCount[c][note];
    noteVelocity[c][note] = velocity;
    noteOnStamp[c][note] = ++pressCounter;
}

bool ChannelNoteRecord::releaseStillHeld(int32_t c, int32_t note)
{
    // A count of 0 fails the first test before the decrement, so an unmatched release returns
    // false instead of wrapping to 255. After two presses the first release returns true and the
    // second false.
    return heldCount[c][note] > 0 && --heldCount[c][note] > 0;
}

int32_t ChannelNoteRecord::latestHeldNoteOf(int32_t c, uint64_t serial, int32_t lo, int32_t hi, int32_t excluded) const
{
    int32_t best = -1;
    for (int32_t i = lo; i <= hi; ++i)
    {
        if (i == excluded || heldCount[c][i] == 0 || noteVoiceSerial[c][i] != serial)
            continue;
        if (best < 0 || noteOnStamp[c][i] > noteOnStamp[c][best])
            best = i;
    }
    return best;
}

// PerformanceScheduler: capturing the chord a strum will play, and voicing it on the strings.
#include "engine/PerformanceScheduler.h"
#include "engine/StrumVoicing.h"

#include <algorithm>

// Without a requested string the note only has to lie between the first string's open note and the
// last string's top fret; a requested string must itself reach it.
bool PerformanceScheduler::inStrumRange(int32_t note, int32_t requestedString) const
{
    const int32_t count = std::clamp(stringCount, 1, maxStrings);
    if (note < openNotes[0] || note > openNotes[count - 1] + maxFret)
        return false;
    if (requestedString < 0)
        return true;
    return requestedString < count && note >= openNotes[requestedString]
           && note <= openNotes[requestedString] + maxFret;
}

// Works the whole chord out again from the held counts, strings and stamps, so it has to follow
// every change to them.
void PerformanceScheduler::voiceStrumChord(int32_t channelIndex)
{
    assignChordToStrings(strumChords[channelIndex].notes, openNotes, stringCount, heldNotes[channelIndex],
                         captureString[channelIndex], captureStamp[channelIndex]);
}

void PerformanceScheduler::captureChordNote(int32_t channelIndex, int32_t note, int32_t requestedString)
{
    if (channelIndex < 0 || channelIndex >= channelCount || note < 0 || note >= noteCount
        || !inStrumRange(note, requestedString))
        return;

    // Counts presses of the same note and stops at the maximum, since wrapping to 0 would read as
    // released.
    auto& held = heldNotes[channelIndex][note];
    if (held < UINT8_MAX)
        ++held;
    captureString[channelIndex][note] = requestedString;
    // The newer stamp lets the latest capture win a string that two notes ask for.
    captureStamp[channelIndex][note] = ++strumState.captureStampCounter;
    voiceStrumChord(channelIndex);
}

// Returns false only when a release could not be queued, and the chord is then not voiced again.
bool PerformanceScheduler::releaseChordNote(int32_t channelIndex, int32_t channel, int32_t note, uint64_t arrival)
{
    if (channelIndex < 0 || channelIndex >= channelCount || note < 0 || note >= noteCount)
        return true;

    auto& held = heldNotes[channelIndex][note];
    if (held == 0)
        return true;
    // A note pressed twice stays in the chord until its second release.
    if (--held > 0)
        return true;

    captureString[channelIndex][note] = -1;
    for (auto& record : strumRecords[channelIndex])
        if (record.sourceKey != 0 && record.note == note && !releaseStrumNote(record, arrival, channel))
            return false;
    // Queued releases of this note that lie later are pulled forward: with arrival 1000 and
    // look-ahead 480, one at 2000 moves to 1480.
    retimeStrumReleases(channel, arrival + static_cast<uint64_t>(std::max(0, lookahead)), note);
    voiceStrumChord(channelIndex);
    return true;
}

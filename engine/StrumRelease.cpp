// PerformanceScheduler: releases of strummed notes, those still waiting in the heap included.
#include "engine/PerformanceScheduler.h"

#include <algorithm>

// A strum unrolls over up to 160 ms, so a release can find its note still waiting in the heap.
// Then the note must never sound: its pluck and pick contact are withdrawn and the release (which
// still clears whatever the key left, such as a pick contact already under way) comes at once.
bool PerformanceScheduler::releaseStrumNote(StrumRecord& record, uint64_t arrival, int32_t channel)
{
    const uint64_t key = record.sourceKey;
    const uint64_t soundingTime = arrival + static_cast<uint64_t>(std::max(0, lookahead));
    uint64_t releaseTime = soundingTime;

    if (record.pluckTime >= soundingTime)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < eventCount; ++i)
        {
            const ScheduledEvent& event = events[i];
            const bool unplayedPluck = event.kind == PerformanceEventKind::StrumPluck && event.time >= soundingTime;
            const bool laterEnd = (event.kind == PerformanceEventKind::StrumRelease
                                   || event.kind == PerformanceEventKind::StrumPickContact)
                                  && event.time >= arrival;
            if (event.sourceKey == key && (unplayedPluck || laterEnd))
                continue;
            events[kept++] = event;
        }
        eventCount = kept;
        rebuildHeap();
        releaseTime = arrival;
    }

    const int32_t note = record.note;
    record = StrumRecord {};
    return pushStrumRelease(key, releaseTime, channel, note);
}

void PerformanceScheduler::retimeStrumReleases(int32_t channel, uint64_t time, int32_t note)
{
    for (int32_t i = 0; i < eventCount; ++i)
    {
        ScheduledEvent& event = events[i];
        if (event.kind == PerformanceEventKind::StrumRelease && event.channel == channel
            && (note < 0 || event.note == note) && event.time > time)
            event.time = time;
    }
    rebuildHeap();
}

bool PerformanceScheduler::releaseStrumChord(int32_t channelIndex, uint64_t arrival, int32_t channel)
{
    if (channelIndex < 0 || channelIndex >= channelCount)
        return true;

    for (auto& record : strumRecords[channelIndex])
        if (record.sourceKey != 0 && !releaseStrumNote(record, arrival, channel))
            return false;

    retimeStrumReleases(channel, arrival + static_cast<uint64_t>(std::max(0, lookahead)), -1);

    for (int32_t note = 0; note < noteCount; ++note)
    {
        heldNotes[channelIndex][note] = 0;
        captureString[channelIndex][note] = -1;
        captureStamp[channelIndex][note] = 0;
    }
    strumChords[channelIndex] = StrumChord {};
    return true;
}

bool PerformanceScheduler::pushStrumRelease(uint64_t sourceKey, uint64_t time, int32_t channel, int32_t note)
{
    ScheduledEvent release;
    release.kind = PerformanceEventKind::StrumRelease;
    release.channel = channel;
    release.note = note;
    release.time = time;
    release.sourceKey = sourceKey;
    return pushEvent(release);
}

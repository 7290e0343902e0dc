#pragma once

#include "engine/PerformanceScheduler.h"

// Reads and writes the scheduler's own tables, which callers reach only through its verbs: the
// settings it was given, the technique keys, the clocks and counters, the MIDI router's tables
// and the strum tables. Tests use it to set a scene up or check what a verb left behind.
struct SchedulerProbe
{
#define TVG_SCHEDULER_PROBE_FIELD(name)                                           \
    static auto& name(PerformanceScheduler& scheduler) { return scheduler.name; } \
    static const auto& name(const PerformanceScheduler& scheduler) { return scheduler.name; }

    TVG_SCHEDULER_PROBE_FIELD(sampleRate)
    TVG_SCHEDULER_PROBE_FIELD(lookahead)
    TVG_SCHEDULER_PROBE_FIELD(guitarRange)
    TVG_SCHEDULER_PROBE_FIELD(stringCount)
    TVG_SCHEDULER_PROBE_FIELD(openNotes)
    TVG_SCHEDULER_PROBE_FIELD(articulationEnabled)
    TVG_SCHEDULER_PROBE_FIELD(techniqueEnabled)
    TVG_SCHEDULER_PROBE_FIELD(articulationMode)
    TVG_SCHEDULER_PROBE_FIELD(articulationSplit)
    TVG_SCHEDULER_PROBE_FIELD(slapVelocity)
    TVG_SCHEDULER_PROBE_FIELD(popVelocity)
    TVG_SCHEDULER_PROBE_FIELD(techniqueKeyCount)
    TVG_SCHEDULER_PROBE_FIELD(techniqueKeyStamp)
    TVG_SCHEDULER_PROBE_FIELD(techniqueStampCounter)
    TVG_SCHEDULER_PROBE_FIELD(sampleClock)
    TVG_SCHEDULER_PROBE_FIELD(sequenceCounter)
    TVG_SCHEDULER_PROBE_FIELD(noteSerial)
    TVG_SCHEDULER_PROBE_FIELD(heldNotes)
    TVG_SCHEDULER_PROBE_FIELD(consumedKeys)
    TVG_SCHEDULER_PROBE_FIELD(manualString)
    TVG_SCHEDULER_PROBE_FIELD(lastNoteOnTime)
    TVG_SCHEDULER_PROBE_FIELD(hasLastNoteOn)
    TVG_SCHEDULER_PROBE_FIELD(pendingLegato)
    TVG_SCHEDULER_PROBE_FIELD(strumState)
    TVG_SCHEDULER_PROBE_FIELD(captureString)
    TVG_SCHEDULER_PROBE_FIELD(captureStamp)
    TVG_SCHEDULER_PROBE_FIELD(strumChords)
    TVG_SCHEDULER_PROBE_FIELD(strumRecords)
#undef TVG_SCHEDULER_PROBE_FIELD
};

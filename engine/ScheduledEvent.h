#pragma once

#include "engine/InstrumentVocabulary.h"

#include <cstdint>

// What a scheduled event asks the engine to do. The numbering is fixed: events are compared and
// stored as these values.
enum class PerformanceEventKind : int32_t
{
    NoteOn = 0,
    NoteOff = 1,
    PickContact = 2,
    StopPickContact = 3,
    Sustain = 4,
    PitchBend = 5,
    AllNotesOff = 6,
    AllSoundOff = 7,
    ResetControllers = 8,
    FretboardPluck = 9,
    FretboardDrag = 10,
    FretboardRelease = 11,
    FretboardPickContact = 12,
    StrumPluck = 13,
    StrumRelease = 14,
    StrumPickContact = 15,
};

// One timed performance event. The defaults are those of a controller event, so producers set
// only what their event carries.
struct ScheduledEvent
{
    PerformanceEventKind kind = PerformanceEventKind::NoteOn;
    int32_t channel = 1;     // MIDI channel 1..16
    int32_t note = 60;       // MIDI note; 60 for controller and fretboard events
    int32_t string = -1;     // string slot, -1 = to be chosen
    int32_t leadSamples = 0; // pre-pick lead of pick-contact events
    float value = 0.0f;      // velocity 0..1, sustain 0 / 1, or pitch bend in semitones
    float fret = 0.0f;       // fret position 0..24 of fretboard and strum events
    uint8_t legatoHint = 0;  // play this note-on as legato from a held note
    TechniqueCode technique = TechniqueCode::Unresolved;
    uint64_t time = 0;      // absolute sample time: first heap key
    uint64_t sequence = 0;  // insertion counter: second heap key
    uint64_t sourceKey = 0; // see SourceKey
};

// Heap order: earlier time first, then earlier insertion. Sequence numbers are unique, so the
// order is total and events of one sample leave in the order they were pushed.
inline bool comesBefore(const ScheduledEvent& a, const ScheduledEvent& b)
{
    return a.time < b.time || (a.time == b.time && a.sequence < b.sequence);
}

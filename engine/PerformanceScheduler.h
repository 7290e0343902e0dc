#pragma once

#include "engine/InstrumentVocabulary.h"
#include "engine/ScheduledEvent.h"
#include "engine/StrumState.h"

#include <cstdint>
#include <memory>

struct EngineSettings;

// A channel's open legato window: a new note arrived while exactly one other note was held, and
// if that note is released soon enough the new one plays as a legato move from it.
struct PendingLegato
{
    uint8_t active = 0;
    int32_t otherNote = -1; // the note held when the new note arrived
    uint64_t sourceKey = 0; // the new note's serial
    uint64_t windowStart = 0;
    uint64_t windowEnd = 0;
    uint64_t contactTime = 0; // the new note's pick-contact time
    int32_t leadSamples = 0;
};

// What the channel's ordinary held notes add up to when a new note arrives.
struct HeldNotesSummary
{
    int32_t count = 0;    // held notes, each counted as often as it is held
    int32_t highest = -1; // the highest held note, -1 when none
};

// Orders every performance event in absolute sample time and holds the per-channel performance
// state its producers share (technique keys, the MIDI router's tables, the strum tables). Callers
// speak to it in verbs; the tables and the rules that keep them consistent stay inside.
// Audio thread only; the event storage is allocated once in the constructor and never grows.
// Channel indices are 0..15 and notes 0..127 wherever a verb takes them.
class PerformanceScheduler
{
public:
    static constexpr int32_t capacity = 8192;
    static constexpr int32_t channelCount = midiChannelCount;
    static constexpr int32_t noteCount = midiNoteCount;
    static constexpr int32_t maxStrings = maxStringSlots;

    PerformanceScheduler();
    PerformanceScheduler(const PerformanceScheduler&) = delete;
    PerformanceScheduler& operator=(const PerformanceScheduler&) = delete;

    // Drops every pending event, restarts the clock and counters and clears every table. The
    // settings and the strum settings stay; the strum jitter is re-seeded.
    void reset();

    // ---- Settings, taken in by the processor ------------------------------------------------

    // A new device rate and look-ahead: the scheduler starts over.
    void prepare(double sampleRate, int32_t lookaheadSamples);
    // A changed look-ahead resets the scheduler; true when it changed.
    bool setLookahead(int32_t lookaheadSamples);
    // The instrument's strings (range and count clamped); a change fills the open notes and
    // resets the scheduler. True when it changed.
    bool setStrings(int32_t guitarRange, int32_t stringCount);
    // Automatic slap / pop and the technique-key switch. Keys held when the switch goes off are
    // forgotten, so switching it back on revives none of them.
    void applyTechniqueSettings(const EngineSettings& settings, bool techniqueKeys);
    // The per-block strum settings. Non-finite values take their defaults; a changed seed or lock
    // re-seeds the jitter, and switching strum mode resets the scheduler.
    void applyStrumSettings(float strumTimeMs, float strumDynamics, int32_t seed, bool seedLock, bool strumMode);

    double currentSampleRate() const { return sampleRate; }
    int32_t currentLookahead() const { return lookahead; }
    int32_t currentStringCount() const { return stringCount; }
    const int32_t* currentOpenNotes() const { return openNotes; }
    bool techniqueKeysOn() const { return techniqueEnabled != 0; }
    bool strumModeOn() const { return strumState.enabled != 0; }

    // ---- Clock --------------------------------------------------------------------------------

    // The time of the current block's first sample.
    uint64_t blockStart() const { return sampleClock; }
    void advanceClock(int32_t blockSamples)
    {
        sampleClock += static_cast<uint64_t>(blockSamples > 0 ? blockSamples : 0);
    }

    // ---- Event heap ---------------------------------------------------------------------------

    // Stamps the event with the next sequence number and queues it. A full heap resets the
    // scheduler and returns false: the event is lost and the caller must reset playback.
    bool pushEvent(const ScheduledEvent& event);

    // Queues a picked note: the pick contact of kind `contactKind` one lead early (none for a lead
    // under one sample), then the note at its own time. False as for pushEvent.
    bool pushPickedNote(const ScheduledEvent& note, PerformanceEventKind contactKind, int32_t leadSamples);

    // Queues an editor-made event `offsetSamples` into the current block plus one look-ahead; a
    // fretboard pluck also gets its pick contact at the offset itself. False as for pushEvent.
    bool scheduleEvent(int32_t offsetSamples, const ScheduledEvent& event);

    // The technique a note plays with: the latest held technique key of the channel, else
    // automatic slap / pop, else a normal pick.
    TechniqueCode resolveTechnique(int32_t channel, int32_t note, float velocity) const;

    // Withdraws every pending fretboard pluck, drag, release and pick contact.
    void dropFretboardEvents();

    bool isEmpty() const { return eventCount == 0; }
    int32_t size() const { return eventCount; }
    const ScheduledEvent& top() const { return events[0]; }
    void popTop();

    // Takes the earliest event when it is due before `endTime`.
    bool popDue(uint64_t endTime, ScheduledEvent& out);

    // The first pending event of `kind` with `key`, in storage order, or null.
    const ScheduledEvent* findPending(PerformanceEventKind kind, uint64_t key) const;

    // ---- Keys the MIDI router consumes ----------------------------------------------------------
    // A consumed key makes no sound, and neither does its note-off.

    // A key switch: the channel's next note plays on `string`.
    void pickString(int32_t channelIndex, int32_t string, int32_t keyNote);
    // The string a key switch picked for this note, -1 = none; the pick is used up.
    int32_t takePickedString(int32_t channelIndex);
    void clearPickedString(int32_t channelIndex) { manualString[channelIndex] = -1; }
    // A technique key (note 8..17) goes down: the latest one pressed decides the technique.
    void pressTechniqueKey(int32_t channelIndex, int32_t note);
    // A strum key goes down.
    void consumeKey(int32_t channelIndex, int32_t note);
    // A note-off: true when its key was consumed (a technique key is then let go, even if the
    // switch went off meanwhile).
    bool releaseConsumedKey(int32_t channelIndex, int32_t note);

    // ---- Ordinary held notes and legato windows -------------------------------------------------

    HeldNotesSummary heldNotesOn(int32_t channelIndex) const;
    // True when the channel's previous ordinary note-on came at least `gapSamples` before.
    bool lastNoteOnAtLeast(int32_t channelIndex, uint64_t arrival, uint64_t gapSamples) const
    {
        return hasLastNoteOn[channelIndex] != 0 && arrival >= lastNoteOnTime[channelIndex] + gapSamples;
    }
    // An ordinary note goes down at `arrival`.
    void holdNote(int32_t channelIndex, int32_t note, uint64_t arrival);
    // An ordinary note-off. When it releases the one note the channel's open legato window waits
    // for, inside the window, the new note still queued plays as a legato move and its pick
    // approach stops at the release. False when a push met the full heap.
    bool releaseNote(int32_t channelIndex, int32_t channel, int32_t note, uint64_t arrival);
    void openLegatoWindow(int32_t channelIndex, const PendingLegato& window) { pendingLegato[channelIndex] = window; }
    void closeLegatoWindow(int32_t channelIndex) { pendingLegato[channelIndex] = PendingLegato {}; }

    // Controllers: forget the channel's string pick and technique keys; forget its held notes,
    // last note-on and legato window. Consumed keys survive both.
    void clearChannelPicks(int32_t channelIndex);
    void clearChannelNotes(int32_t channelIndex);

    // The source key of the next MIDI note.
    uint64_t nextNoteSerial() { return ++noteSerial; }

    // ---- Strum mode -----------------------------------------------------------------------------
    // (MIDI channel 1..16; `arrival` is the message's own sample, before the look-ahead.) Each
    // returns false when a push met the full heap and the scheduler has reset itself.

    // The notes the channel's next strum plays, per string slot.
    const StrumChord& strumChord(int32_t channelIndex) const { return strumChords[channelIndex]; }

    // A note-on captured silently into the channel's chord; `requestedString` is the string a key
    // switch asked for, -1 = any. Notes no string (or not the asked string) can play are ignored.
    void captureChordNote(int32_t channelIndex, int32_t note, int32_t requestedString);

    // The note-off of a captured note: once fully released its string stops and the rest of the
    // chord is voiced again.
    bool releaseChordNote(int32_t channelIndex, int32_t channel, int32_t note, uint64_t arrival);

    // Strum key 91 (down: first string to last) or 89 (up). With no chord captured the open
    // strings are strummed muted. `leadSamples` is the pick-contact lead, at most the look-ahead.
    bool strum(int32_t channelIndex, int32_t channel, int32_t strumKey, float velocity, uint64_t arrival,
               int32_t leadSamples);

    // Releases every strum note of the channel and clears its captured chord.
    bool releaseStrumChord(int32_t channelIndex, uint64_t arrival, int32_t channel);

private:
    friend struct SchedulerProbe;

    // Event heap: a binary min-heap in comesBefore order.
    std::unique_ptr<ScheduledEvent[]> events;
    int32_t eventCount = 0;

    // Settings copied in by processBlock every block.
    double sampleRate = 48000.0;
    int32_t lookahead = 960; // samples: the pre-pick lead
    int32_t guitarRange = 0;
    int32_t stringCount = 6;
    int32_t openNotes[maxStrings] = { 40, 45, 50, 55, 59, 64, -1, -1 };
    uint8_t articulationEnabled = 0;
    uint8_t techniqueEnabled = 1;
    int32_t articulationMode = 0; // ArticulationMode
    int32_t articulationSplit = 48;
    int32_t slapVelocity = 90;
    int32_t popVelocity = 115;

    // Technique keys, per channel and key 8..17.
    int32_t techniqueKeyCount[channelCount][techniqueKeysPerChannel] = {};
    uint64_t techniqueKeyStamp[channelCount][techniqueKeysPerChannel] = {};
    uint64_t techniqueStampCounter = 0;

    // Clocks and counters.
    uint64_t sampleClock = 0; // time of the current block's first sample
    uint64_t sequenceCounter = 0;
    uint64_t noteSerial = 0;

    // The MIDI router's tables.
    uint8_t heldNotes[channelCount][noteCount] = {};
    uint16_t consumedKeys[channelCount][noteCount] = {};
    int32_t manualString[channelCount] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
    uint64_t lastNoteOnTime[channelCount] = {};
    uint8_t hasLastNoteOn[channelCount] = {};
    PendingLegato pendingLegato[channelCount];

    // The strum tables.
    StrumState strumState;
    int32_t captureString[channelCount][noteCount];
    uint64_t captureStamp[channelCount][noteCount] = {};
    StrumChord strumChords[channelCount];
    StrumRecord strumRecords[channelCount][maxStrings];

    void clearTechniqueKeys(int32_t channelIndex);
    // Storage index of the first pending event of `kind` with `key`, -1 when none.
    int32_t indexOfPending(PerformanceEventKind kind, uint64_t key) const;
    // Restores the heap order bottom-up after pending events were removed or retimed in place.
    void rebuildHeap();
    void siftUp(int32_t index);
    void siftDown(int32_t index);
    void reseedStrumJitter();
    bool inStrumRange(int32_t note, int32_t requestedString) const;
    void voiceStrumChord(int32_t channelIndex);

    // Stops one strum note: one look-ahead after `arrival` when its pluck is already due, else at
    // `arrival` with its unplayed events withdrawn. Empties the record.
    bool releaseStrumNote(StrumRecord& record, uint64_t arrival, int32_t channel);
    // Moves every pending StrumRelease of the channel (and of `note` when it is 0 or above) that
    // lies after `time` to `time`.
    void retimeStrumReleases(int32_t channel, uint64_t time, int32_t note);
    bool pushStrumRelease(uint64_t sourceKey, uint64_t time, int32_t channel, int32_t note);
};

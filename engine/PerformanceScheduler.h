#pragma once

#include "engine/InstrumentVocabulary.h"
#include "engine/ScheduledEvent.h"
#include "engine/StrumState.h"

#include <cstdint>
#include <memory>

// A channel's open legato window: a new note arrived while exactly one other note was held, and
// if that note is released soon enough the new one plays as a legato move from it.
struct PendingLegato
{
    uint8_t active = 0;
    int32_t otherNote = -1;  // the note held when the new note arrived
    uint64_t sourceKey = 0;  // the new note's serial
    uint64_t windowStart = 0;
    uint64_t windowEnd = 0;
    uint64_t contactTime = 0; // the new note's pick-contact time
    int32_t leadSamples = 0;
};

// Orders every performance event in absolute sample time and holds the per-channel performance
// state its producers share (technique keys, the MIDI router's tables, the strum tables).
// Audio thread only; the event storage is allocated once in the constructor and never grows.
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

    // Stamps the event with the next sequence number and queues it. A full heap resets the
    // scheduler and returns false: the event is lost and the caller must reset playback.
    bool pushEvent(const ScheduledEvent& event);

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

    // The first pending event of `kind` with `key`, in storage order, or null. Changing anything
    // but its time or sequence keeps the heap order.
    ScheduledEvent* findPending(PerformanceEventKind kind, uint64_t key);

    // Strum mode (channel index 0..15, MIDI channel 1..16; `arrival` is the message's own sample,
    // before the look-ahead). Each returns false when a push met the full heap and the scheduler
    // has reset itself.

    // The per-block strum settings. Non-finite values take their defaults; a changed seed or lock
    // re-seeds the jitter, and switching strum mode resets the scheduler.
    void applyStrumSettings(float strumTimeMs, float strumDynamics, int32_t seed, bool seedLock, bool strumMode);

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

    // Stops one strum note: one look-ahead after `arrival` when its pluck is already due, else at
    // `arrival` with its unplayed events withdrawn. Empties the record.
    bool releaseStrumNote(StrumRecord& record, uint64_t arrival, int32_t channel);

    // Moves every pending StrumRelease of the channel (and of `note` when it is 0 or above) that
    // lies after `time` to `time`.
    void retimeStrumReleases(int32_t channel, uint64_t time, int32_t note);

    // Releases every strum note of the channel and clears its captured chord.
    bool releaseStrumChord(int32_t channelIndex, uint64_t arrival, int32_t channel);

    bool pushStrumRelease(uint64_t sourceKey, uint64_t time, int32_t channel, int32_t note);

private:
    // Event heap: a binary min-heap in comesBefore order.
    std::unique_ptr<ScheduledEvent[]> events;
    int32_t eventCount = 0;

public:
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

private:
    // Restores the heap order bottom-up after pending events were removed or retimed in place.
    void rebuildHeap();
    void siftUp(int32_t index);
    void siftDown(int32_t index);
    void reseedStrumJitter();
    bool inStrumRange(int32_t note, int32_t requestedString) const;
    void voiceStrumChord(int32_t channelIndex);
};

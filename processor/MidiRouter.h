#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Turns one block's MIDI into timed events on the scheduler, or into changes of the scheduler's
// per-channel tables: key switches pick the next note's string, technique keys set the held
// technique, strum mode captures chords, and every ordinary note gets a pick contact at its own
// sample and its note event one look-ahead later. Audio thread; made afresh for every block
// (it holds only that block's inputs) and never allocates.
class MidiRouter
{
public:
    // `packedKeySwitches` is the whole key-switch word, loaded once for the block.
    // `lastStrumChannel` is the processor's published strum channel, updated in place.
    MidiRouter(PerformanceScheduler& scheduler, const EngineSettings& settings, uint64_t packedKeySwitches,
               int32_t& lastStrumChannel);

    // Routes every message of `midi` in buffer order. False when a push met the full event heap:
    // the scheduler has reset itself, the rest of the block is dropped, and the caller must reset
    // playback.
    bool route(const juce::MidiBuffer& midi, int numSamples);

private:
    enum class NoteOnUse
    {
        KeySwitch,
        TechniqueKey,
        Other,
    };

    struct Message
    {
        int32_t channel;      // 1..16
        int32_t channelIndex; // 0..15
        int32_t note;         // 0..127
        uint64_t arrival;     // t0: the message's own sample
    };

    bool routeMessage(const uint8_t* data, int size, uint64_t arrival);
    bool noteOn(const Message& message, float velocity, NoteOnUse& use);
    bool ordinaryNoteOn(const Message& message, float velocity, int32_t manual);
    bool noteOff(const Message& message);
    bool controller(const Message& message, int32_t number, int32_t value);
    bool cleanUpChannel(const Message& message, bool full);
    bool pushController(const Message& message, PerformanceEventKind kind, float value);
    bool inPlayableRange(int32_t note, int32_t manual) const;

    // Strum mode: strum keys play the channel's captured chord, other notes are captured silently,
    // and channel controllers release the chord.
    bool strumKey(const Message& message, float velocity);
    bool captureChordNote(const Message& message, float velocity, int32_t manual);
    bool releaseChordNote(const Message& message);
    bool releaseChannelChord(const Message& message);

    PerformanceScheduler& scheduler;
    int32_t& lastStrumChannel;
    StringAllocationMode allocationMode;
    bool legato;
    bool strumMode;
    int32_t stringCount; // 1..8
    int32_t leadSamples; // pre-pick contact length of ordinary notes
    int32_t keySwitches[PerformanceScheduler::maxStrings];
};

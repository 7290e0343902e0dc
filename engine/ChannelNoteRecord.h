#pragma once

#include "engine/InstrumentVocabulary.h"

#include <cstdint>

// What the engine remembers per MIDI channel index 0..15: which keys are down (and how often,
// for repeated note-ons), the voice each key last started or moved, when and how hard it was
// pressed, and the channel's sustain pedal and pitch bend. Callers pass valid indices.
class ChannelNoteRecord
{
public:
    // Everything back to its start, the press counter included.
    void clear();
    // Every key and pedal of every channel let go; bends and stamps stay.
    void letGoAll();
    // The keys of channel c let go (their voice links too); the pedal stays.
    void letGoKeys(int32_t c);
    // The keys and the pedal of channel c let go.
    void silenceChannel(int32_t c);

    // A key went down: one more unmatched press, with its velocity and a new press stamp.
    void press(int32_t c, int32_t note, float velocity);
    // A key went up: true while another press of it is still unmatched.
    bool releaseStillHeld(int32_t c, int32_t note);
    // A press that counts for ordering without a key (gestures, strums).
    void countPress() { ++pressCounter; }
    uint64_t latestPress() const { return pressCounter; }

    // The voice serial the key of (c, note) plays; its later release may hand that voice back.
    void linkVoice(int32_t c, int32_t note, uint64_t serial) { noteVoiceSerial[c][note] = serial; }
    uint64_t pressStamp(int32_t c, int32_t note) const { return noteOnStamp[c][note]; }
    // The most recently pressed key of notes lo..hi on channel c, other than `excluded`, that is
    // held and linked to voice `serial`; -1 when none is.
    int32_t latestHeldNoteOf(int32_t c, uint64_t serial, int32_t lo, int32_t hi, int32_t excluded) const;
    float velocity(int32_t c, int32_t note) const { return noteVelocity[c][note]; }

    bool sustained(int32_t c) const { return sustainDown[c] != 0; }
    void setSustain(int32_t c, bool down) { sustainDown[c] = down ? 1 : 0; }
    float bend(int32_t c) const { return pitchBend[c]; }
    void setBend(int32_t c, float semitones) { pitchBend[c] = semitones; }

private:
    friend struct EngineProbe;

    uint8_t sustainDown[midiChannelCount] = {};
    float pitchBend[midiChannelCount] = {};
    uint8_t heldCount[midiChannelCount][midiNoteCount] = {};
    uint64_t noteVoiceSerial[midiChannelCount][midiNoteCount] = {};
    uint64_t noteOnStamp[midiChannelCount][midiNoteCount] = {};
    float noteVelocity[midiChannelCount][midiNoteCount] = {};
    uint64_t pressCounter = 0;
};

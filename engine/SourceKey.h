#pragma once

#include <cstdint>

// The 64-bit tag that ties the events, contact-noise bursts and voices of one performed note
// together. The top two bits say who made it:
//   neither      MIDI note: its events carry the note serial, its voice carries 0
//   bit 62       strum note (strum serial)
//   bit 63       fretboard gesture (gesture id)
//   both         audition note (audition serial)
namespace SourceKey
{
inline constexpr uint64_t strumBit = uint64_t { 1 } << 62;
inline constexpr uint64_t gestureBit = uint64_t { 1 } << 63;
inline constexpr uint64_t originBits = strumBit | gestureBit;

constexpr uint64_t serialOf(uint64_t key) { return key & ~originBits; }

constexpr uint64_t forStrum(uint64_t serial) { return serialOf(serial) | strumBit; }
constexpr uint64_t forGesture(uint64_t gestureId) { return serialOf(gestureId) | gestureBit; }
constexpr uint64_t forAudition(uint64_t serial) { return serialOf(serial) | originBits; }

constexpr bool isMidiNote(uint64_t key) { return (key & originBits) == 0; }
constexpr bool isStrum(uint64_t key) { return (key & originBits) == strumBit; }
constexpr bool isGesture(uint64_t key) { return (key & originBits) == gestureBit; }
constexpr bool isAudition(uint64_t key) { return (key & originBits) == originBits; }

// The sustain pedal and "all notes off" reach MIDI-note voices (key 0) and strum notes only:
// fretboard gestures and the audition are held by the editor, not the keyboard.
constexpr bool followsKeyboardControllers(uint64_t key) { return key == 0 || isStrum(key); }
} // namespace SourceKey

#pragma once

#include <cstdint>

// The words the engine, the processor and the editor share about the instrument: its range and
// profile, pickup types, string slots and frets, playing techniques, how notes find strings,
// automatic articulation, and the source keys that tie a note's events and voices together.
// Numbers here are those of the saved parameters and events; they never change.

// The "guitarRange" choice: which instrument the strings are tuned and strung for.
enum class GuitarRange : int32_t
{
    standard = 0,
    baritone = 1,
    bass = 2,
};

// The "guitarModel" choice, the instrument profile: 0 to 2 are guitars, 3 to 5 basses. Pickup
// types use the same numbering, with 6 meaning off.
enum class GuitarModel : int32_t
{
    singleCoilS = 0,
    singleCoilT = 1,
    humbuckerLP = 2,
    splitCoilP = 3,
    dualCoilJ = 4,
    humbuckerMM = 5,
};

inline constexpr int32_t firstBassModel = 3;

// The magnetic pickup types, numbered as the "pickupTypeBridge" and "pickupTypeNeck" choices:
// 0 single coil (S), 1 slanted single coil (T), 2 humbucker, 3 split coil (P),
// 4 single coil (J), 5 humbucker (MM), 6 off.
inline constexpr int32_t pickupTypeCount = 7;
inline constexpr int32_t pickupTypeOff = 6;
inline constexpr int32_t pickupTypeSlanted = 1;
inline constexpr int32_t pickupTypeHumbucker = 2;
inline constexpr int32_t pickupTypeSplit = 3;
inline constexpr int32_t pickupTypeHumbuckerMM = 5;

// MIDI channels 1..16 and notes 0..127.
inline constexpr int32_t midiChannelCount = 16;
inline constexpr int32_t midiNoteCount = 128;

// String slots of the widest instrument (eight strings; one key-switch note each), and the frets
// of the neck.
inline constexpr int32_t maxStringSlots = 8;
inline constexpr int32_t maxFret = 24;

// Playing techniques. Technique key note 8 + k selects technique k + 1.
enum class TechniqueCode : int32_t
{
    Unresolved = 0, // resolved at dispatch from the held keys and automatic slap / pop
    LightMute = 1,
    MediumMute = 2,
    HeavyMute = 3,
    LegatoSlide = 4,
    SlideIn = 5,
    SlideOut = 6,
    MutedSlap = 7,
    ForceSlap = 8,
    ForcePop = 9,
    NormalPick = 10,
};

inline constexpr int32_t firstTechniqueKeyNote = 8;
inline constexpr int32_t techniqueKeysPerChannel = 10; // notes 8..17
inline constexpr int32_t lastTechniqueKeyNote = firstTechniqueKeyNote + techniqueKeysPerChannel - 1;

constexpr bool isTechniqueKeyNote(int32_t note)
{
    return note >= firstTechniqueKeyNote && note <= lastTechniqueKeyNote;
}

constexpr int32_t techniqueNumber(TechniqueCode t) { return static_cast<int32_t>(t); }
// A technique a note can play (not Unresolved, not outside the numbering).
constexpr bool isPlayableTechnique(TechniqueCode t)
{
    return t >= TechniqueCode::LightMute && t <= TechniqueCode::NormalPick;
}
// The palm mutes, light to heavy.
constexpr bool isPalmMute(TechniqueCode t) { return t >= TechniqueCode::LightMute && t <= TechniqueCode::HeavyMute; }
// Muted slap, slap and pop play the physical slap model instead of the partial bank.
constexpr bool usesSlapModel(TechniqueCode t) { return t >= TechniqueCode::MutedSlap && t <= TechniqueCode::ForcePop; }

// Strum keys of a strum channel.
inline constexpr int32_t strumUpKey = 89;
inline constexpr int32_t strumDownKey = 91;

// How notes find their string ("allocationMode").
enum class StringAllocationMode : int32_t
{
    AutoStrings = 0,    // the engine picks the cheapest string
    ManualNextNote = 1, // a key switch picks the string of the channel's next note
    FreeVoices = 2,     // no strings: plain voices
};

// How automatic slap and pop is chosen when articulation is on ("articulationMode").
enum class ArticulationMode : int32_t
{
    Velocity = 0, // slap and pop thresholds on the note velocity
    KeySplit = 1, // slap below the split note, pop from it upwards
};

// The settings hold these choices as their saved numbers.
constexpr bool isMode(int32_t setting, StringAllocationMode mode) { return setting == static_cast<int32_t>(mode); }
constexpr bool isRange(int32_t setting, GuitarRange range) { return setting == static_cast<int32_t>(range); }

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
// Made by the editor: a fretboard gesture or the audition.
constexpr bool fromEditor(uint64_t key) { return (key & gestureBit) != 0; }

// The sustain pedal and "all notes off" reach MIDI-note voices (key 0) and strum notes only:
// fretboard gestures and the audition are held by the editor, not the keyboard.
constexpr bool followsKeyboardControllers(uint64_t key) { return key == 0 || isStrum(key); }
// A voice the editor started (a gesture or the audition): its scrapes are fretboard sounds.
constexpr bool soundsFromFretboard(uint64_t key) { return !followsKeyboardControllers(key); }
} // namespace SourceKey

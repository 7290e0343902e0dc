#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/StringTuning.h"

#include <cstdint>

// Physical string quantities from the engine's clamped settings. Everything here is a pure
// computation in double precision; the only state touched is a random state handed in.

// Open MIDI notes of string slots 0..7 for a guitar range (0 standard, 1 baritone, 2 bass) and
// string count; slots at or above the count get -1.
void openStringNotes(int32_t guitarRange, int32_t stringCount, int32_t notes[8]);

// The strings the settings play: stringCount within 1..8.
int32_t clampedStringCount(const EngineSettings& settings);

// Outer gauge in inches of string slot 0..count-1 under clamped settings: a geometric spread from
// the thickest (slot 0) to the thinnest string.
double gaugeInches(const EngineSettings& settings, int32_t string);

// Open note of one string slot under the settings' range and count; -1 for a slot that is not
// one of the strings.
int32_t openStringNote(const EngineSettings& settings, int32_t string);

// Gauge, core, tension, inharmonicity and vibrating length of a string (clamped to the strings
// present) fretted fretOffset semitones above its open note.
StringTuning computeStringGauge(const EngineSettings& settings, int32_t string, double fretOffset);

// Tuning of a voice at a fractional MIDI pitch. assignedString is the voice's string (-1 for a
// free voice), physicsString the string whose physics it borrows. A free voice keeps the gauge
// of the nearest fret 0..24 and is re-tensioned to the exact pitch.
StringTuning tuneString(const EngineSettings& settings, int32_t assignedString, int32_t physicsString, double pitch);

// tuneString, then on the bass range a wound string's tension and stiffness follow the
// reference bass set, scaled by how far its gauge departs from the reference gauge.
StringTuning tuneBassString(const EngineSettings& settings, int32_t assignedString, int32_t physicsString,
                            double pitch);

// Per-sample losses of one partial: the decay factors of its main oscillator and its twin, and
// how strongly its pitch follows the tension modulation.
struct ModeLoss
{
    double tensionSensitivity = 1.0;
    double radius = 1.0;
    double twinRadius = 1.0;
};

// Losses of partial n (1-based) sounding at modeFrequencyHz on a string with the given tuning.
// string is the string whose physics the voice uses (-1 or out of range: no valid string).
// The bright character advances rngState by one xorshift step.
ModeLoss computeModeLoss(const EngineSettings& settings, double sampleRate, const StringTuning& tuning, int32_t string,
                         uint32_t& rngState, int32_t n, double modeFrequencyHz);

// The terms of computeModeLoss that are the same for every partial of a voice, so a bank of
// partials pays for them once: prepare with the voice's settings, rate, tuning and string, then
// take each partial's losses from the terms (with the same settings).
struct ModeLossTerms
{
    double sampleRate = 48000.0;
    double inharmonicity = 0.0;
    bool bass = false;
    bool vintage = false;
    bool fretted = false;
    bool wound = false;
    bool shortString = false;
    double brightnessFactor = 1.0;
    double decayLoss = 0.0;      // vintage: the decay time's share
    double frequencyScale = 1.0; // a re-tensioned free voice's loss frequency factor
    double material = 1.0;
    double pitchFactor = 1.0;
    double bending = 0.0;
    double nutShare = 1.0;
    double tension = 0.0;
    double terminationLength = 1.0;
};

ModeLossTerms prepareModeLoss(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                              int32_t string);
ModeLoss computeModeLoss(const EngineSettings& settings, const ModeLossTerms& terms, uint32_t& rngState, int32_t n,
                         double modeFrequencyHz);

// Whether computeModeLoss draws from its random state (the bright character does, once a partial).
inline bool modeLossDraws(const ModeLossTerms& terms) { return !terms.vintage; }

// computeModeLoss of partials 1..count (at most maxModeLossBatch) at once, for a bank: draws[i] is
// the draw partial i + 1 would take from the random state (unused where modeLossDraws is false).
inline constexpr int32_t maxModeLossBatch = 128;
void computeModeLosses(const EngineSettings& settings, const ModeLossTerms& terms, int32_t count,
                       const double* modeFrequencyHz, const double* draws, double* tensionSensitivity, double* radius,
                       double* twinRadius);

// Decay of one slap-model mode: its damping rate (1/s) and the extra per-sample factor of the
// mute techniques (1 for the others).
struct ModeDecay
{
    double decayRatePerSecond = 0.0;
    double muteFactor = 1.0;
};

// Random state that a slap-model voice's mode decays draw from, from the voice's random value.
uint32_t modeDecaySeed(uint32_t voiceRandom);

// Decay of slap-model mode n at angularFrequency (rad/s) for a voice playing technique (1..10);
// call for n = 1..count in order with the same rngState, starting from modeDecaySeed.
ModeDecay computeModeDecay(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                           int32_t string, TechniqueCode technique, uint32_t& rngState, int32_t n,
                           double angularFrequency);

// The scrape shape of a contact-noise burst on a string: winding impulses for a wound string,
// a speed-dependent rate for a plain one.
struct PluckExcitation
{
    bool shaped = true;
    double scrapePhase = 0.0;
    double scrapeRate = 0.0;
    double scrapeDecay = 0.0;
    double scrapeWeight = 0.0;
    double outputScale = 1.0;
    double noiseWeight = 1.0;
    double scrapeLength = 1.0; // samples
};

// strength is the caller's velocity or contact amount; muteContact marks a mute-contact burst;
// burstLengthSamples is the burst's length.
PluckExcitation computePluckExcitation(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                                       int32_t string, uint32_t seed, double strength, bool muteContact,
                                       int32_t burstLengthSamples);

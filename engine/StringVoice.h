#pragma once

#include "engine/InstrumentVocabulary.h"
#include "engine/OrdinaryVoiceState.h"
#include "engine/SlapModelState.h"

#include <cstdint>

// One sounding note of the engine: what every voice has (identity, pitch movement, levels and
// fades), and the state of its model. An ordinary voice is its bank of partials (`ordinary`); a
// slap-model voice (muted slap, slap, pop) uses its physical string model instead (`slap`).
// Slots are reused in place: resetToIdle puts a voice back in the state every start begins from.
struct StringVoice
{
    StringVoice()
        : slapModel(false)
    {
        resetToIdle();
    }
    // Back to idle. The slap model's state is only written while slapModel is set, so it is
    // reset only for a voice that used it; an ordinary voice's partials only as far as it had any.
    void resetToIdle();

    // The small fields come first, and what the event verbs, the steal choice and the render
    // loop's per-voice test read sits in the first cache line: they scan every active voice and
    // should not touch lines tens of kilobytes apart on either side of the partial bank.
    bool active;
    bool held;
    bool releasing;
    bool slapModel;
    bool legatoCapable;
    bool slideActive;
    TechniqueCode technique;
    int32_t note;
    int32_t channel;
    int32_t string;
    int32_t fret;
    int32_t targetFret;
    int32_t glideRemaining;
    uint64_t sourceKey;
    uint64_t startSerial;
    int32_t modelString;
    int32_t glideCountdown;
    int32_t couplingRamp;
    int32_t gainRamp;
    int32_t fadeRemaining;
    int32_t fadeLength;
    int32_t releaseFadeRemaining;
    int32_t releaseFadeLength;
    int32_t buzzCount; // fret rattles so far, of either model
    int32_t stepCountdown;
    int32_t stepInterval;
    uint32_t random;
    uint64_t serial;
    uint64_t startClock;
    uint64_t lastDragClock;
    double pitch;
    double fretPosition;
    double fretTarget;
    double lastDragFret;
    double slidePosition;
    double pluckPosition;
    double detuneCents;
    double velocity;
    double onsetGain;
    double onsetCoeff;
    double energy;
    double outputFollower;
    double bridgeOut;
    double gain;
    double neckOut;
    double dampingGain;
    OrdinaryVoiceState ordinary;
    SlapModelState slap;
};

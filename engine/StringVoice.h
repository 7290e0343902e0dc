#pragma once

#include "engine/InstrumentVocabulary.h"
#include "engine/ModalResonator.h"
#include "engine/SlapModelState.h"
#include "engine/VoiceConfiguration.h"

#include <cstdint>

// One sounding note of the engine. An ordinary voice is its bank of partials; a slap-model voice
// (muted slap, slap, pop) uses its physical string model instead. Slots are reused in place:
// resetToIdle puts a voice back in the state every start begins from.
struct StringVoice
{
    StringVoice() { resetToIdle(); }
    void resetToIdle();

    ModalBank modes;
    int32_t modeCount;
    int32_t note;
    int32_t channel;
    int32_t string;
    int32_t modelString;
    int32_t fret;
    int32_t glideRemaining;
    int32_t glideCountdown;
    int32_t couplingRamp;
    int32_t gainRamp;
    int32_t fadeRemaining;
    int32_t fadeLength;
    int32_t contactSamples;
    int32_t buzzCooldown;
    int32_t buzzCount;
    int32_t buzzLimit;
    int32_t releaseFadeRemaining;
    int32_t releaseFadeLength;
    int32_t targetFret;
    int32_t stepCountdown;
    int32_t stepInterval;
    uint64_t startSerial;
    uint64_t startClock;
    uint64_t serial;
    uint64_t sourceKey;
    uint64_t lastDragClock;
    double pitch;
    double fretPosition;
    double fretTarget;
    double lastDragFret;
    double slidePosition;
    double pluckPosition;
    double detuneCents;
    double twinRatio;
    double velocity;
    double onsetGain;
    double onsetCoeff;
    double energy;
    double outputFollower;
    double bridgeOut;
    double gain;
    double neckOut;
    bool slapModel;
    VoiceConfiguration configuration;
    SlapModelState slap;
    double tensionShift;
    double tensionTarget;
    double tensionCoeff;
    double tensionSmoothing;
    double dampingGain;
    double pickWidth;
    double pickPhase;
    double thumpWidth;
    double thumpMix;
    bool smoothRelease;
    bool contactEngaged;
    bool passiveContact;
    double contactStiffness;
    double contactDamping;
    int32_t energyCountdown;
    double hardness;
    double buzzThreshold;
    double fretWeightSum;
    uint32_t random;
    bool active;
    bool held;
    bool releasing;
    bool legatoCapable;
    bool slideActive;
    TechniqueCode technique;
    // What the partial kernel may take as known, kept by whoever writes the partials: every
    // partial's gain, twin gain and mute damping is exactly 1 (cleared for good by a release or
    // a mute technique), and the partials below bandFadeFrom have a band fade of exactly 1.
    bool unityPartialGains;
    int32_t bandFadeFrom;
};

#pragma once

#include "engine/ModalResonator.h"

#include <cstdint>

// The state of an ordinary voice (every technique but muted slap, slap and pop): its bank of
// partials with what the partial kernel may take as known, the pick's release, the tension
// modulation, and the pick and fret contacts.
struct OrdinaryVoiceState
{
    OrdinaryVoiceState()
        : modeCount(0), liveModeCount(0), startLevel(0.0), startHeardLevel(0.0)
    {
        resetToIdle();
    }
    // Back to idle. Only the partials below modeCount are reset: a voice's count only grows
    // until then, and nothing writes past it but the kernels' last lane group, which the bank's
    // reset covers.
    void resetToIdle();

    ModalBank modes;
    int32_t modeCount;
    // Partials the kernels compute: those above have died away and rest at 0 until a pitch move
    // or a contact wakes them (see OrdinaryVoiceModel::trimSilentPartials).
    int32_t liveModeCount;
    double startLevel;      // the voice's energy when it started: what "died away" is measured against
    double startHeardLevel; // the same weighted by what the pickups hear of each partial
    // Kept by whoever writes the partials: every partial's gain, twin gain and mute damping is
    // exactly 1 (cleared for good by a release or a mute technique), and the partials below
    // bandFadeFrom have a band fade of exactly 1.
    bool unityPartialGains;
    int32_t bandFadeFrom;
    double twinRatio;

    // A release sets the decay targets of the partials the kernels compute; those that had died
    // away (pendingReleaseFrom up to pendingReleaseTo) get theirs, from the same damping point
    // and release length, only if they wake.
    double releaseDampingPoint;
    double releaseSamples;
    int32_t pendingReleaseFrom;
    int32_t pendingReleaseTo;

    // The pick lets go of the string over pickWidth samples; a thumb adds a wider, softer pulse.
    double pickWidth;
    double pickPhase;
    double thumpWidth;
    double thumpMix;
    bool smoothRelease;

    // Pitch rise with the string's energy.
    double tensionShift;
    double tensionTarget;
    double heldTensionShift;   // the shift the partials turn by until the hold ends
    int32_t tensionHoldLength; // samples a hold lasts (1..16, dividing the energy passes' spacing)
    // What the last full-length hold was worked out from: a renewal from the same state keeps it.
    double heldFromShift;
    double heldFromTarget;
    double heldFromSmoothing;
    int32_t heldFromLength;
    double tensionCoeff;
    double tensionSmoothing;
    int32_t energyCountdown;

    // Pick contact (passive) or fret buzz, inside the contact window.
    double hardness;
    bool passiveContact;
    bool contactEngaged;
    int32_t contactSamples;
    double contactStiffness;
    double contactDamping;
    int32_t buzzCooldown;
    int32_t buzzLimit;
    double buzzThreshold;
    double fretWeightSum;
};

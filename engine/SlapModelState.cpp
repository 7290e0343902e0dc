/*
 * Puts a slap-model voice's state back to its defaults, either entirely or just enough to stop its
 * contacts while modes, gains and circuits carry on unchanged.
 */
#include "engine/SlapModelState.h"

void SlapModelState::resetToIdle()
{
    initVoiceConfiguration(configuration);
    modes.resetToIdle();
    modeCount = 0;
    for (auto& contact : fretContacts)
        contact = SlapFretContact {};
    fretContactCount = 0;
    fretContactCursor = 0;
    contactClock = 0.0;
    fretHits = 0;
    contactRateHz = 0.0;
    fretContactStiffness = 0.0;
    fretContactDamping = 0.0;
    contactKind = 0;
    strikeSamples = 0;
    strikeDuration = 0.0;
    strikeImpulse = 0.0;
    strikeEnergyCap = 0.0;
    strikeEnergy = 0.0;
    popDepth = 0.0;
    strikeClock = 0;
    contactEnabled = false;
    stringGain = 1.0;
    shapingCoeff = 0.0;
    bridgeLowpass = 0.0;
    neckLowpass = 0.0;
    levelFollower = 0.0;
    followerDecay = 0.0;
    gainReduction = 0.0;
    attackCoeff = 0.0;
    releaseCoeff = 0.0;
    outputLevel = 1.0;
    releaseDecay = 1.0;
    // A default circuit's inverse matrix is all zeros, so it outputs 0 until solved.
    circuit = PickupCircuit {};
    previousCircuit = PickupCircuit {};
    circuitFade = 0;
    responseRamp = 0;
    appliedBend = 0.0;
}

// Contacts are only disengaged; their other fields and fretContactCount survive, unlike in
// resetToIdle.
void SlapModelState::clearContactState()
{
    contactEnabled = false;
    strikeSamples = 0;
    for (auto& contact : fretContacts)
        contact.engaged = false;
}

/*
 * Returns a voice to one fixed idle state, both at construction and on later resets, so no
 * release, tension or contact value carries over from the previous note.
 */
#include "engine/OrdinaryVoiceState.h"

namespace
{
constexpr double idleTwinRatio = 1.0001;
constexpr int32_t idleBuzzLimit = 8;
constexpr double idleBuzzThreshold = 0.01;
} // namespace

void OrdinaryVoiceState::resetToIdle()
{
    // Must run before modeCount is cleared, or it would be handed a count of 0 and miss the
    // partials in use.
    modes.resetToIdle(modeCount);
    modeCount = 0;
    liveModeCount = 0;
    startLevel = 0.0;
    startHeardLevel = 0.0;
    unityPartialGains = true;
    bandFadeFrom = maxModesPerVoice;
    twinRatio = idleTwinRatio;
    releaseDampingPoint = 0.0;
    releaseSamples = 0.0;
    pendingReleaseFrom = 0;
    pendingReleaseTo = 0;
    pickWidth = 0.0;
    pickPhase = 0.0;
    thumpWidth = 0.0;
    thumpMix = 0.0;
    smoothRelease = false;
    tensionShift = 0.0;
    tensionTarget = 0.0;
    heldTensionShift = 0.0;
    tensionHoldLength = 1;
    heldFromShift = 0.0;
    heldFromTarget = 0.0;
    heldFromSmoothing = 0.0;
    // A hold lasts at least 1 sample, so a length of 0 can't pass for a real one.
    heldFromLength = 0;
    tensionCoeff = 0.0;
    tensionSmoothing = 0.0;
    energyCountdown = 0;
    hardness = 0.0;
    passiveContact = false;
    contactEngaged = false;
    contactSamples = 0;
    contactStiffness = 0.0;
    contactDamping = 0.0;
    buzzCooldown = 0;
    buzzLimit = idleBuzzLimit;
    buzzThreshold = idleBuzzThreshold;
    fretWeightSum = 0.0;
}

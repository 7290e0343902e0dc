/*
 * Returns a voice to a fixed idle state by clearing its counters, positions, levels and flags, so
 * nothing from the last note carries over into the next.
 */
#include "engine/StringVoice.h"

namespace
{
constexpr double idlePitch = 60.0;
constexpr double idlePluckPosition = 0.15;
} // namespace

void StringVoice::resetToIdle()
{
    ordinary.resetToIdle();
    note = 0;
    channel = 0;
    // Here -1 stands for no string, while modelString stays at 0, a valid slot.
    string = -1;
    modelString = 0;
    fret = -1;
    glideRemaining = 0;
    glideCountdown = 0;
    couplingRamp = 0;
    gainRamp = 0;
    fadeRemaining = 0;
    fadeLength = 0;
    buzzCount = 0;
    releaseFadeRemaining = 0;
    releaseFadeLength = 0;
    targetFret = 0;
    stepCountdown = 0;
    stepInterval = 1;
    startSerial = 0;
    startClock = 0;
    serial = 0;
    sourceKey = 0;
    lastDragClock = 0;
    pitch = idlePitch;
    fretPosition = -1.0;
    fretTarget = -1.0;
    lastDragFret = -1.0;
    slidePosition = -1.0;
    pluckPosition = idlePluckPosition;
    detuneCents = 0.0;
    velocity = 0.0;
    onsetGain = 0.0;
    onsetCoeff = 0.0;
    energy = 0.0;
    outputFollower = 0.0;
    bridgeOut = 0.0;
    gain = 1.0;
    neckOut = 0.0;
    dampingGain = 1.0;
    // The flag must be read before it is cleared below, or the slap part would keep its old state.
    if (slapModel)
        slap.resetToIdle();
    slapModel = false;
    random = 1;
    active = false;
    held = false;
    releasing = false;
    legatoCapable = false;
    slideActive = false;
    technique = TechniqueCode::NormalPick;
}

/*
 * Reads the cabinet and preset names under the shared state lock.
 */
#include "processor/TavoProcessor.h"

juce::String TavoProcessor::getCabinetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return cabinet.name();
}

juce::String TavoProcessor::getPresetName() const
{
    const juce::ScopedLock lock(stateMutex);
    // The returned string is built before the lock releases.
    return savedState.presetName();
}

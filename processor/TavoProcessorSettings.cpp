#include "processor/TavoProcessor.h"

juce::String TavoProcessor::getCabinetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return cabinetName;
}

juce::String TavoProcessor::getPresetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return presetName;
}

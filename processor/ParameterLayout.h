#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <string_view>
#include <type_traits>

// The 90 parameter ids in their fixed order: the host's parameter order, the order of the raw
// values, the preset baseline and every saved-state and preset-file version's leading part.
inline constexpr int parameterCount = 90;
inline constexpr std::array<const char*, parameterCount> parameterIds = {
    "decay", "release", "brightness", "stiffness", "pluckMin", "pluckMax", "pickup", "variation",
    "bodyMix", "material", "seed", "seedLock", "outputDb", "guitarModel", "gaugeSet", "allocationMode",
    "legato", "prePickMs", "pickNoise", "fretNoise", "muteNoise", "pickupNeck", "pickupBlend",
    "guitarRange", "stringCount", "fretless", "gaugeLow", "gaugeHigh",
    "wound0", "wound1", "wound2", "wound3", "wound4", "wound5", "wound6", "wound7",
    "scaleLength", "articulationEnabled", "articulationMode", "articulationSplit", "slapVelocity",
    "popVelocity", "techniqueEnabled", "driveEnabled", "driveType", "driveDb", "driveMix",
    "modEnabled", "modType", "modRate", "modDepth", "modMix", "delayEnabled", "delayMs",
    "delayFeedback", "delayMix", "reverbEnabled", "reverbSize", "reverbDamping", "reverbMix",
    "cabEnabled", "cabMix", "cabLowCut", "cabHighCut", "polyphony", "pickupTypeBridge",
    "pickupTypeNeck", "strumMode", "strumTime",
    "materialLossAnchor", "directLossBlend", "directLossSqrt", "directLossSquare", "bendingLossPlain",
    "bendingLossWound", "bendingGaugeScale", "terminationHz1", "terminationQ1", "terminationMobility1",
    "terminationHz2", "terminationQ2", "terminationMobility2", "terminationNutOnly",
    "ordinaryContactStiffness", "ordinaryContactResistance", "ordinaryContactCycles",
    "ordinaryContactSeconds", "ordinaryPassiveContact", "stringCharacter", "strumDynamics",
};

// Index of an id in parameterIds, or -1. Constant-evaluated where the id is a literal.
constexpr int parameterIndex(std::string_view id)
{
    for (int i = 0; i < parameterCount; ++i)
        if (std::string_view(parameterIds[static_cast<size_t>(i)]) == id)
            return i;
    return -1;
}

// The index of a literal id, fixed at compile time so the audio thread never searches.
#define TVG_PARAMETER_INDEX(id) (std::integral_constant<int, parameterIndex(id)>::value)

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Appends one float parameter with the range (minimum, maximum, 0.001, skew).
void addFloatParameter(juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id,
                       const char* name, float minimum, float maximum, float defaultValue, float skew = 1.0f);

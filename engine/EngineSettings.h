/*
 * Holds one block's worth of string engine settings and maps parameter table rows onto its
 * members. A default-constructed EngineSettings already carries the table's defaults, so a reader
 * only has to overwrite what it knows; the result then goes through clampEngineSettings before the
 * engine relies on ranges or ordering. Three typed lists pair parameter indices with member
 * pointers, so settings can be copied in loops instead of one assignment per parameter. A further
 * list names the advanced physical rows again, and a compile-time check ties its order to the
 * table.
 */
#pragma once

#include "engine/ParameterTable.h"

#include <cstdint>

// The "wound0".."wound7" defaults as one bit per string slot.
constexpr uint32_t woundMaskDefault()
{
    // Starting from zero leaves bits 8 to 31 clear, since the loop sets only bits 0 to 7.
    uint32_t mask = 0;
    // Only the index of "wound0" is looked up by name; the others are reached by adding the slot,
    // so the eight rows must stay adjacent and in slot order in the table. A switch is stored as a
    // float and counts as on above 0.5. If slots 4 to 7 were on, the mask would be 16 + 32 + 64 +
    // 128 = 240.
    for (int slot = 0; slot < 8; ++slot)
        if (parameterSpecs[static_cast<size_t>(TVG_PARAMETER_INDEX("wound0") + slot)].defaultValue > 0.5f)
            mask |= 1u << slot;
    return mask;
}

// "polyphony" is an exponent: choice k allows 2^k voices. A choice outside the list takes the
// nearest end of it.
constexpr int32_t voicesForPolyphony(int32_t choice)
{
    // The upper limit comes from the table row, so extending the list of choices there raises the
    // voice limit here too. It has to stay below 31 for the shift to fit an int32_t.
    const int32_t highest = highestValue(TVG_PARAMETER_SPEC("polyphony"));
    // The choice is limited before the shift because shifting by a negative count is undefined.
    // Choice -2 becomes 0 and gives 1 voice; choice 3, if the table allows it, gives 1 << 3 = 8.
    return 1 << (choice < 0 ? 0 : (choice > highest ? highest : choice));
}

// Every parameter value the string engine uses, read once per block. The processor fills it
// without clamping; StringEngine::applySettings clamps it into the engine's own copy. The
// defaults are the parameter table's.
struct EngineSettings
{
    float decay = TVG_PARAMETER_SPEC("decay").defaultValue;
    float release = TVG_PARAMETER_SPEC("release").defaultValue;
    float brightness = TVG_PARAMETER_SPEC("brightness").defaultValue;
    float stiffness = TVG_PARAMETER_SPEC("stiffness").defaultValue;
    // Nothing orders pluckMin and pluckMax while the struct is being filled; only the result of
    // clampEngineSettings can be relied on for that.
    float pluckMin = TVG_PARAMETER_SPEC("pluckMin").defaultValue;
    float pluckMax = TVG_PARAMETER_SPEC("pluckMax").defaultValue;
    float pickup = TVG_PARAMETER_SPEC("pickup").defaultValue;
    float variation = TVG_PARAMETER_SPEC("variation").defaultValue;
    float pickupNeck = TVG_PARAMETER_SPEC("pickupNeck").defaultValue;
    float pickupBlend = TVG_PARAMETER_SPEC("pickupBlend").defaultValue;
    float bodyMix = TVG_PARAMETER_SPEC("bodyMix").defaultValue;
    // The table keeps each default as a float, so whole-number settings are cast, which drops any
    // fraction rather than rounding.
    int32_t material = static_cast<int32_t>(TVG_PARAMETER_SPEC("material").defaultValue);
    int32_t seed = static_cast<int32_t>(TVG_PARAMETER_SPEC("seed").defaultValue);
    bool seedLock = TVG_PARAMETER_SPEC("seedLock").defaultValue > 0.5f;
    float outputDb = TVG_PARAMETER_SPEC("outputDb").defaultValue;
    // Kept as the saved number, not the enum; the values follow GuitarModel, and the two pickup
    // types below add 6 for off.
    int32_t guitarModel = static_cast<int32_t>(TVG_PARAMETER_SPEC("guitarModel").defaultValue);
    int32_t pickupTypeBridge = static_cast<int32_t>(TVG_PARAMETER_SPEC("pickupTypeBridge").defaultValue);
    int32_t pickupTypeNeck = static_cast<int32_t>(TVG_PARAMETER_SPEC("pickupTypeNeck").defaultValue);
    // From here to ordinaryContactSeconds are the members that advancedParameterSpecs lists. The
    // switch after them is not in that list, whose member pointers accept floats only.
    float materialLossAnchor = TVG_PARAMETER_SPEC("materialLossAnchor").defaultValue;
    float directLossBlend = TVG_PARAMETER_SPEC("directLossBlend").defaultValue;
    float directLossSqrt = TVG_PARAMETER_SPEC("directLossSqrt").defaultValue;
    float directLossSquare = TVG_PARAMETER_SPEC("directLossSquare").defaultValue;
    float bendingLossPlain = TVG_PARAMETER_SPEC("bendingLossPlain").defaultValue;
    float bendingLossWound = TVG_PARAMETER_SPEC("bendingLossWound").defaultValue;
    float bendingGaugeScale = TVG_PARAMETER_SPEC("bendingGaugeScale").defaultValue;
    float terminationHz1 = TVG_PARAMETER_SPEC("terminationHz1").defaultValue;
    float terminationQ1 = TVG_PARAMETER_SPEC("terminationQ1").defaultValue;
    float terminationMobility1 = TVG_PARAMETER_SPEC("terminationMobility1").defaultValue;
    float terminationHz2 = TVG_PARAMETER_SPEC("terminationHz2").defaultValue;
    float terminationQ2 = TVG_PARAMETER_SPEC("terminationQ2").defaultValue;
    float terminationMobility2 = TVG_PARAMETER_SPEC("terminationMobility2").defaultValue;
    float terminationNutOnly = TVG_PARAMETER_SPEC("terminationNutOnly").defaultValue;
    float ordinaryContactStiffness = TVG_PARAMETER_SPEC("ordinaryContactStiffness").defaultValue;
    float ordinaryContactResistance = TVG_PARAMETER_SPEC("ordinaryContactResistance").defaultValue;
    float ordinaryContactCycles = TVG_PARAMETER_SPEC("ordinaryContactCycles").defaultValue;
    float ordinaryContactSeconds = TVG_PARAMETER_SPEC("ordinaryContactSeconds").defaultValue;
    bool ordinaryPassiveContact = TVG_PARAMETER_SPEC("ordinaryPassiveContact").defaultValue > 0.5f;
    int32_t stringCharacter = static_cast<int32_t>(TVG_PARAMETER_SPEC("stringCharacter").defaultValue);
    float scaleLength = TVG_PARAMETER_SPEC("scaleLength").defaultValue;
    int32_t gaugeSet = static_cast<int32_t>(TVG_PARAMETER_SPEC("gaugeSet").defaultValue);
    int32_t guitarRange = static_cast<int32_t>(TVG_PARAMETER_SPEC("guitarRange").defaultValue);
    int32_t stringCount = static_cast<int32_t>(TVG_PARAMETER_SPEC("stringCount").defaultValue);
    bool fretless = TVG_PARAMETER_SPEC("fretless").defaultValue > 0.5f;
    // Until the settings are clamped, gaugeLow may be thinner than gaugeHigh.
    float gaugeLow = TVG_PARAMETER_SPEC("gaugeLow").defaultValue;
    float gaugeHigh = TVG_PARAMETER_SPEC("gaugeHigh").defaultValue;
    // Bit n stands for string slot n, so slot 2 is tested with woundMask & 4.
    uint32_t woundMask = woundMaskDefault();
    // Compare this through isMode, which takes the saved number and a StringAllocationMode.
    int32_t allocationMode = static_cast<int32_t>(TVG_PARAMETER_SPEC("allocationMode").defaultValue);
    // Holds the voice count itself, not the exponent: a "polyphony" of 2 is stored as 4. Code that
    // writes this member from the parameter must go through voicesForPolyphony as well.
    int32_t voices = voicesForPolyphony(static_cast<int32_t>(TVG_PARAMETER_SPEC("polyphony").defaultValue));
    bool legato = TVG_PARAMETER_SPEC("legato").defaultValue > 0.5f;
    bool articulationEnabled = TVG_PARAMETER_SPEC("articulationEnabled").defaultValue > 0.5f;
    // Follows ArticulationMode: 0 uses the slapVelocity and popVelocity thresholds, 1 uses
    // articulationSplit as the dividing note.
    int32_t articulationMode = static_cast<int32_t>(TVG_PARAMETER_SPEC("articulationMode").defaultValue);
    int32_t articulationSplit = static_cast<int32_t>(TVG_PARAMETER_SPEC("articulationSplit").defaultValue);
    int32_t slapVelocity = static_cast<int32_t>(TVG_PARAMETER_SPEC("slapVelocity").defaultValue);
    int32_t popVelocity = static_cast<int32_t>(TVG_PARAMETER_SPEC("popVelocity").defaultValue);
    float prePickMs = TVG_PARAMETER_SPEC("prePickMs").defaultValue;
    float pickNoise = TVG_PARAMETER_SPEC("pickNoise").defaultValue;
    float fretNoise = TVG_PARAMETER_SPEC("fretNoise").defaultValue;
    float muteNoise = TVG_PARAMETER_SPEC("muteNoise").defaultValue;
};

// The engine's copy of the settings: every float in its range (non-finite values take their
// default), every integer clamped, the pluck range and the gauges ordered (gaugeLow the thickest).
EngineSettings clampEngineSettings(const EngineSettings& in);

// Where the parameters routed to the engine land in EngineSettings. "wound0".."wound7" fill
// woundMask and "polyphony" (an exponent) fills voices; the settings readers handle those two.
template <typename T>
using EngineSettingsField = ParameterField<EngineSettings, T>;

// clang-format off
#define TVG_ENGINE_FIELD(name) { TVG_PARAMETER_INDEX(#name), &EngineSettings::name }

// The macro turns the member name into the parameter id, so the two must be spelled the same and
// renamed together. The list is written by hand: a new float member needs its own entry.
inline constexpr EngineSettingsField<float> engineRealFields[] = {
    TVG_ENGINE_FIELD(decay), TVG_ENGINE_FIELD(release), TVG_ENGINE_FIELD(brightness), TVG_ENGINE_FIELD(stiffness),
    TVG_ENGINE_FIELD(pluckMin), TVG_ENGINE_FIELD(pluckMax), TVG_ENGINE_FIELD(pickup), TVG_ENGINE_FIELD(variation),
    TVG_ENGINE_FIELD(pickupNeck), TVG_ENGINE_FIELD(pickupBlend), TVG_ENGINE_FIELD(bodyMix), TVG_ENGINE_FIELD(outputDb),
    TVG_ENGINE_FIELD(materialLossAnchor), TVG_ENGINE_FIELD(directLossBlend), TVG_ENGINE_FIELD(directLossSqrt),
    TVG_ENGINE_FIELD(directLossSquare), TVG_ENGINE_FIELD(bendingLossPlain), TVG_ENGINE_FIELD(bendingLossWound),
    TVG_ENGINE_FIELD(bendingGaugeScale), TVG_ENGINE_FIELD(terminationHz1), TVG_ENGINE_FIELD(terminationQ1),
    TVG_ENGINE_FIELD(terminationMobility1), TVG_ENGINE_FIELD(terminationHz2), TVG_ENGINE_FIELD(terminationQ2),
    TVG_ENGINE_FIELD(terminationMobility2), TVG_ENGINE_FIELD(terminationNutOnly),
    TVG_ENGINE_FIELD(ordinaryContactStiffness), TVG_ENGINE_FIELD(ordinaryContactResistance),
    TVG_ENGINE_FIELD(ordinaryContactCycles), TVG_ENGINE_FIELD(ordinaryContactSeconds), TVG_ENGINE_FIELD(scaleLength),
    TVG_ENGINE_FIELD(gaugeLow), TVG_ENGINE_FIELD(gaugeHigh), TVG_ENGINE_FIELD(prePickMs), TVG_ENGINE_FIELD(pickNoise),
    TVG_ENGINE_FIELD(fretNoise), TVG_ENGINE_FIELD(muteNoise),
};

// Leaves out voices and woundMask, because neither is a plain copy of one parameter value.
inline constexpr EngineSettingsField<int32_t> engineWholeFields[] = {
    TVG_ENGINE_FIELD(material), TVG_ENGINE_FIELD(seed), TVG_ENGINE_FIELD(guitarModel),
    TVG_ENGINE_FIELD(pickupTypeBridge), TVG_ENGINE_FIELD(pickupTypeNeck), TVG_ENGINE_FIELD(stringCharacter),
    TVG_ENGINE_FIELD(gaugeSet), TVG_ENGINE_FIELD(guitarRange), TVG_ENGINE_FIELD(stringCount),
    TVG_ENGINE_FIELD(allocationMode), TVG_ENGINE_FIELD(articulationMode), TVG_ENGINE_FIELD(articulationSplit),
    TVG_ENGINE_FIELD(slapVelocity), TVG_ENGINE_FIELD(popVelocity),
};

// Switches have their own list because their float value must be turned into a bool, with 0.5 as
// the threshold used for the defaults above.
inline constexpr EngineSettingsField<bool> engineSwitchFields[] = {
    TVG_ENGINE_FIELD(seedLock), TVG_ENGINE_FIELD(ordinaryPassiveContact), TVG_ENGINE_FIELD(fretless),
    TVG_ENGINE_FIELD(legato), TVG_ENGINE_FIELD(articulationEnabled),
};

#undef TVG_ENGINE_FIELD

// The 18 advanced physical rows (parameterSpecs from firstAdvancedParameterIndex) and their fields,
// in table order.
struct AdvancedParameterSpec
{
    // The table row's own id, so it can be matched against parameterSpecs by text.
    const char* id;
    // Applied to an object, as in settings.*field, to read or write that member.
    float EngineSettings::*field;
};

// One name yields both the id and the member, so an entry can't pair a parameter with another
// one's field.
#define TVG_ADVANCED_FIELD(name) { parameterSpecs[static_cast<size_t>(TVG_PARAMETER_INDEX(#name))].id, &EngineSettings::name }

// The array size is the table's advanced count, so an extra entry fails to compile. A forgotten
// one leaves a null id at the end, which the check below can't evaluate at compile time, so the
// build stops as well.
inline constexpr AdvancedParameterSpec advancedParameterSpecs[advancedParameterCount] = {
    TVG_ADVANCED_FIELD(materialLossAnchor), TVG_ADVANCED_FIELD(directLossBlend), TVG_ADVANCED_FIELD(directLossSqrt),
    TVG_ADVANCED_FIELD(directLossSquare), TVG_ADVANCED_FIELD(bendingLossPlain), TVG_ADVANCED_FIELD(bendingLossWound),
    TVG_ADVANCED_FIELD(bendingGaugeScale), TVG_ADVANCED_FIELD(terminationHz1), TVG_ADVANCED_FIELD(terminationQ1),
    TVG_ADVANCED_FIELD(terminationMobility1), TVG_ADVANCED_FIELD(terminationHz2), TVG_ADVANCED_FIELD(terminationQ2),
    TVG_ADVANCED_FIELD(terminationMobility2), TVG_ADVANCED_FIELD(terminationNutOnly),
    TVG_ADVANCED_FIELD(ordinaryContactStiffness), TVG_ADVANCED_FIELD(ordinaryContactResistance),
    TVG_ADVANCED_FIELD(ordinaryContactCycles), TVG_ADVANCED_FIELD(ordinaryContactSeconds),
};

#undef TVG_ADVANCED_FIELD
// clang-format on

static_assert(
    [] {
        // Compares the id text of entry i with table row firstAdvancedParameterIndex + i. Code may
        // therefore use one offset for both; moving or inserting an advanced row in the table
        // means making the same change in the list above.
        for (int i = 0; i < advancedParameterCount; ++i)
            if (std::string_view(advancedParameterSpecs[i].id)
                != parameterSpecs[static_cast<size_t>(firstAdvancedParameterIndex + i)].id)
                return false;
        return true;
    }(),
    "the advanced rows keep their place in the parameter table");

/*
 * Carries the effect parameters from the processor to the effect chain as one plain struct, with
 * tables that tie its fields to their parameter indices. readEffectSettings fills the struct;
 * EffectChain::updateParameters copies it, walks the whole and real tables to clamp the copy, then
 * hands it to the stages. The tables are split by field type because a member pointer has a single
 * type.
 */
#pragma once

#include "engine/ParameterTable.h"

#include <cstdint>

enum class DriveType : int32_t
{
    overdrive = 0,
    distortion = 1,
    fuzz = 2
};

enum class ModulationType : int32_t
{
    chorus = 0,
    flanger = 1,
    phaser = 2,
    tremolo = 3
};

// The effect parameters as read once per block. The processor fills it without clamping;
// EffectChain::updateParameters clamps its own copy. The defaults are the parameter table's.
struct EffectSettings
{
    // Switch defaults are numbers in the table: above 0.5 is on, so 1 gives true and 0.5 itself
    // false.
    bool driveEnabled = TVG_PARAMETER_SPEC("driveEnabled").defaultValue > 0.5f;
    bool modEnabled = TVG_PARAMETER_SPEC("modEnabled").defaultValue > 0.5f;
    bool delayEnabled = TVG_PARAMETER_SPEC("delayEnabled").defaultValue > 0.5f;
    bool reverbEnabled = TVG_PARAMETER_SPEC("reverbEnabled").defaultValue > 0.5f;
    bool cabEnabled = TVG_PARAMETER_SPEC("cabEnabled").defaultValue > 0.5f;
    // Plain integers rather than the enums, so one int32_t table serves to clamp both types.
    int32_t driveType = static_cast<int32_t>(TVG_PARAMETER_SPEC("driveType").defaultValue);
    int32_t modType = static_cast<int32_t>(TVG_PARAMETER_SPEC("modType").defaultValue);
    float driveDb = TVG_PARAMETER_SPEC("driveDb").defaultValue;
    float driveMix = TVG_PARAMETER_SPEC("driveMix").defaultValue;
    float modRate = TVG_PARAMETER_SPEC("modRate").defaultValue;
    float modDepth = TVG_PARAMETER_SPEC("modDepth").defaultValue;
    float modMix = TVG_PARAMETER_SPEC("modMix").defaultValue;
    float delayMs = TVG_PARAMETER_SPEC("delayMs").defaultValue;
    float delayFeedback = TVG_PARAMETER_SPEC("delayFeedback").defaultValue;
    float delayMix = TVG_PARAMETER_SPEC("delayMix").defaultValue;
    float reverbSize = TVG_PARAMETER_SPEC("reverbSize").defaultValue;
    float reverbDamping = TVG_PARAMETER_SPEC("reverbDamping").defaultValue;
    float reverbMix = TVG_PARAMETER_SPEC("reverbMix").defaultValue;
    float cabMix = TVG_PARAMETER_SPEC("cabMix").defaultValue;
    float cabLowCut = TVG_PARAMETER_SPEC("cabLowCut").defaultValue;
    float cabHighCut = TVG_PARAMETER_SPEC("cabHighCut").defaultValue;
};

// Where the parameters routed to the effects land in EffectSettings.
template <typename T>
using EffectSettingsField = ParameterField<EffectSettings, T>;

// One name gives both the lookup string and the member pointer, so a field must be spelled exactly
// like its parameter.
#define TVG_EFFECT_FIELD(name)                            \
    {                                                     \
        TVG_PARAMETER_INDEX(#name), &EffectSettings::name \
    }

// A real field left out here would reach the stages unclamped. The two cabinet cuts are listed,
// but updateParameters skips them in its loop and limits them separately.
inline constexpr EffectSettingsField<float> effectRealFields[] = {
    TVG_EFFECT_FIELD(driveDb),       TVG_EFFECT_FIELD(driveMix),   TVG_EFFECT_FIELD(modRate),
    TVG_EFFECT_FIELD(modDepth),      TVG_EFFECT_FIELD(modMix),     TVG_EFFECT_FIELD(delayMs),
    TVG_EFFECT_FIELD(delayFeedback), TVG_EFFECT_FIELD(delayMix),   TVG_EFFECT_FIELD(reverbSize),
    TVG_EFFECT_FIELD(reverbDamping), TVG_EFFECT_FIELD(reverbMix),  TVG_EFFECT_FIELD(cabMix),
    TVG_EFFECT_FIELD(cabLowCut),     TVG_EFFECT_FIELD(cabHighCut),
};
inline constexpr EffectSettingsField<int32_t> effectWholeFields[] = { TVG_EFFECT_FIELD(driveType),
                                                                      TVG_EFFECT_FIELD(modType) };
// updateParameters does not walk this table: a bool has no range to clamp.
inline constexpr EffectSettingsField<bool> effectSwitchFields[] = {
    TVG_EFFECT_FIELD(driveEnabled),  TVG_EFFECT_FIELD(modEnabled), TVG_EFFECT_FIELD(delayEnabled),
    TVG_EFFECT_FIELD(reverbEnabled), TVG_EFFECT_FIELD(cabEnabled),
};

#undef TVG_EFFECT_FIELD

#pragma once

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
// EffectChain::updateParameters clamps its own copy.
struct EffectSettings
{
    bool driveEnabled = false;
    bool modEnabled = false;
    bool delayEnabled = false;
    bool reverbEnabled = false;
    bool cabEnabled = false;
    int32_t driveType = 0;
    int32_t modType = 0;
    float driveDb = 18.0f;
    float driveMix = 1.0f;
    float modRate = 0.8f;
    float modDepth = 0.5f;
    float modMix = 0.35f;
    float delayMs = 320.0f;
    float delayFeedback = 0.3f;
    float delayMix = 0.2f;
    float reverbSize = 0.5f;
    float reverbDamping = 0.5f;
    float reverbMix = 0.15f;
    float cabMix = 1.0f;
    float cabLowCut = 30.0f;
    float cabHighCut = 12000.0f;
};

#pragma once

#include <cstdint>

// Every parameter value the string engine uses, read once per block. The processor fills it
// without clamping; StringEngine::applySettings clamps it into the engine's own copy.
struct EngineSettings
{
    float decay = 4.8f;
    float release = 0.04f;
    float brightness = 0.7f;
    float stiffness = 0.12f;
    float pluckMin = 0.1f;
    float pluckMax = 0.17f;
    float pickup = 0.1f;
    float variation = 0.13f;
    float pickupNeck = 0.22f;
    float pickupBlend = 0.5f;
    float bodyMix = 0.0f;
    int32_t material = 0;
    int32_t seed = 4242;
    bool seedLock = true;
    float outputDb = -9.0f;
    int32_t guitarModel = 0;
    int32_t pickupTypeBridge = 0;
    int32_t pickupTypeNeck = 0;
    float materialLossAnchor = 4.8f;
    float directLossBlend = 0.0f;
    float directLossSqrt = 0.0f;
    float directLossSquare = 0.0f;
    float bendingLossPlain = 0.004f;
    float bendingLossWound = 0.012f;
    float bendingGaugeScale = 1.0f;
    float terminationHz1 = 196.0f;
    float terminationQ1 = 8.0f;
    float terminationMobility1 = 0.0f;
    float terminationHz2 = 199.0f;
    float terminationQ2 = 8.0f;
    float terminationMobility2 = 0.0f;
    float terminationNutOnly = 0.0f;
    float ordinaryContactStiffness = 8000.0f;
    float ordinaryContactResistance = 0.0f;
    float ordinaryContactCycles = 4.0f;
    float ordinaryContactSeconds = 0.1f;
    bool ordinaryPassiveContact = true;
    int32_t stringCharacter = 0;
    float scaleLength = 25.5f;
    int32_t gaugeSet = 1;
    int32_t guitarRange = 0;
    int32_t stringCount = 6;
    bool fretless = false;
    float gaugeLow = 0.046f;
    float gaugeHigh = 0.01f;
    uint32_t woundMask = 7;
    int32_t allocationMode = 0;
    int32_t voices = 16;
    bool legato = true;
    bool articulationEnabled = false;
    int32_t articulationMode = 0;
    int32_t articulationSplit = 48;
    int32_t slapVelocity = 90;
    int32_t popVelocity = 115;
    float prePickMs = 20.0f;
    float pickNoise = 0.36f;
    float fretNoise = 0.18f;
    float muteNoise = 0.18f;
};

// One of the 18 advanced physical parameters. The parameter layout builds its float
// parameters from this table, and the settings reader, writer and migration walk it.
struct AdvancedParameterSpec
{
    const char* id;
    const char* displayName;
    float minimum;
    float maximum;
    float defaultValue;
    float interval;
    float EngineSettings::*field;
};

inline constexpr int advancedParameterCount = 18;
inline constexpr int firstAdvancedParameterIndex = 69;

inline constexpr AdvancedParameterSpec advancedParameterSpecs[advancedParameterCount] = {
    { "materialLossAnchor", "Material Loss Anchor", 0.1f, 30.0f, 4.8f, 0.001f, &EngineSettings::materialLossAnchor },
    { "directLossBlend", "Direct Material Loss", 0.0f, 1.0f, 0.0f, 0.001f, &EngineSettings::directLossBlend },
    { "directLossSqrt", "Material Root Loss", 0.0f, 5.0f, 0.0f, 0.001f, &EngineSettings::directLossSqrt },
    { "directLossSquare", "Material Square Loss", 0.0f, 5.0f, 0.0f, 0.001f, &EngineSettings::directLossSquare },
    { "bendingLossPlain", "Plain Bending Loss", 0.0f, 0.1f, 0.004f, 0.0001f, &EngineSettings::bendingLossPlain },
    { "bendingLossWound", "Wound Bending Loss", 0.0f, 0.1f, 0.012f, 0.0001f, &EngineSettings::bendingLossWound },
    { "bendingGaugeScale", "Bending Gauge Scaling", 0.0f, 1.0f, 1.0f, 0.001f, &EngineSettings::bendingGaugeScale },
    { "terminationHz1", "Boundary Frequency 1", 20.0f, 2000.0f, 196.0f, 0.01f, &EngineSettings::terminationHz1 },
    { "terminationQ1", "Boundary Q 1", 0.1f, 30.0f, 8.0f, 0.001f, &EngineSettings::terminationQ1 },
    { "terminationMobility1", "Boundary Mobility 1", 0.0f, 0.1f, 0.0f, 0.0001f, &EngineSettings::terminationMobility1 },
    { "terminationHz2", "Boundary Frequency 2", 20.0f, 2000.0f, 199.0f, 0.01f, &EngineSettings::terminationHz2 },
    { "terminationQ2", "Boundary Q 2", 0.1f, 30.0f, 8.0f, 0.001f, &EngineSettings::terminationQ2 },
    { "terminationMobility2", "Boundary Mobility 2", 0.0f, 0.1f, 0.0f, 0.0001f, &EngineSettings::terminationMobility2 },
    { "terminationNutOnly", "Nut Boundary Participation", 0.0f, 1.0f, 0.0f, 0.001f, &EngineSettings::terminationNutOnly },
    { "ordinaryContactStiffness", "Pick Contact Stiffness", 100.0f, 20000.0f, 8000.0f, 1.0f, &EngineSettings::ordinaryContactStiffness },
    { "ordinaryContactResistance", "Pick Contact Resistance", 0.0f, 1.0f, 0.0f, 0.001f, &EngineSettings::ordinaryContactResistance },
    { "ordinaryContactCycles", "Pick Contact Cycles", 1.0f, 1000.0f, 4.0f, 0.001f, &EngineSettings::ordinaryContactCycles },
    { "ordinaryContactSeconds", "Pick Contact Window", 0.005f, 0.5f, 0.1f, 0.001f, &EngineSettings::ordinaryContactSeconds },
};

#pragma once

#include <cstdint>

// The physical description a slap-model voice carries: string set, strike and fret-contact
// constants, pickups and the passive circuit, and the string it sounds. The defaults are a
// four-string bass on a 34-inch scale; the voice set-up overwrites the per-voice fields.
struct VoiceConfiguration
{
    double scaleLengthMetres = 0.8636;
    int32_t openNotes[4] = { 28, 33, 38, 43 };
    double gaugesInches[4] = { 0.105, 0.085, 0.065, 0.045 };
    double referenceTensionNewtons = 180.0;
    double referenceInharmonicity = 0.0001;
    int32_t modeLimit = 96;
    int32_t fretCount = 24;

    // Strike of the thumb (slap) or the finger pull (pop).
    double velocityExponent = 1.5;
    double strikeSpareA = 0.0008;
    double popDepthMetres = 0.002;
    double strikeSpareB = 0.004;
    double popContactWidthMetres = 0.002;
    double slapContactWidthMetres = 0.012;
    double slapContactSeconds = 0.00008;
    double popContactSeconds = 0.000015;
    double contactSoftness = 0.2;
    double pluckDistanceMetres = 0.12;
    double slapPopSpacingMetres = 0.05;
    double strikeSpareC = 0.012;
    double thumbMassKg = 0.01;
    double thumbSpeedMetresPerSecond = 1.5;
    double thumbStiffnessNewtonsPerMetre = 31622.776601683792;
    double thumbRestitution = 0.2;
    int32_t strikeModeCount = 32;

    // Fret contacts and losses.
    double fretGapUnitMetres = 0.002;
    double fretContactStiffness = 10000.0;
    double fretContactDampingFactor = 0.1;
    double fretContactMassScale = 1000.0;
    double popContactFactor = 1.0;
    double fretContactParticipation = 1.0;
    double contactSofteningMetres = 0.00005;
    double decayAnchorSeconds = 12.0;
    double highFrequencyLoss = 12.0;
    double highFrequencyLossExponent = 1.4;
    double gaugeLossFactor = 0.3;
    double frettedLoss = 0.2;
    double fret24GainDb = -6.0;
    double lossSpareLimited = 0.07; // only checked against 0.001..10 by the set-up
    double lossSpare = 0.0;

    // Pickups and the passive circuit.
    double bridgePickupMetres = 0.07; // from the bridge
    double neckPickupMetres = 0.15;   // from the bridge
    double pickupSpareA = 0.012;
    double pickupBlend = 0.0;
    double pickupSpareB = 0.003;
    double coilGain = 1.0;
    double coilResonanceHz = 6000.0;
    double coilQ = 2.5;
    double coilCapacitanceFarads = 1.5e-10;
    double blendPotOhms = 250000.0;
    double volumePotOhms = 250000.0;
    double tonePotOhms = 250000.0;
    double toneSetting = 0.85;
    double toneCapacitorFarads = 4.7e-8;
    double loadOhms = 1000000.0;
    double cableCapacitanceFarads = 5e-10;

    // Tone shaping after the pickups.
    double popLowCut = 0.3;
    double shapingLowPassHz = 450.0;
    double popLevelDb = -6.0;
    double slapLevelDb = -6.0;
    double compressionAmount = 0.25;
    double shapingSpareDb = -6.0; // only checked against -96..24 dB by the set-up

    // Per-voice variation.
    uint32_t variationSeed = 1;
    double positionJitter = 0.002;
    double velocityJitter = 0.05;
    double timeJitter = 0.1;
    double widthJitter = 0.05;

    // The string this voice sounds.
    bool fretted = true;
    bool stringPhysicsPresent = false;
    double vibratingLengthMetres = 0.0;
    double fundamentalHz = 0.0;
    double modalMassKg = 0.0; // half the string's mass
    double inharmonicity = 0.0;
    double fretPositionSemitones = 0.0;
    int32_t bridgePickupType = 0;
    int32_t neckPickupType = 0;
    int32_t stringIndex = 0;
    int32_t stringCount = 4;
    double pitchBendSemitones = 0.0;
    double sampleRateHz = 48000.0;
};

// Puts a configuration back to its defaults. The pickup circuits that travel with it in a voice
// are reset by assigning a default PickupCircuit.
void initVoiceConfiguration(VoiceConfiguration& configuration);

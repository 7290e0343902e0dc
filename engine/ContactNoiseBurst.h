#pragma once

#include <cstdint>

// What made a contact-noise burst; it picks the burst's filter and envelope.
enum class ContactNoiseType : int32_t
{
    PreContact = 0,   // the pick approaching the string before a note
    PickAttack = 1,   // pick click and thump at note start
    FretContact = 2,  // fret steps, legato transitions, passive contact and fret buzz
    MuteContact = 3,  // release and mutes
    SlideContact = 4, // slides and fretted drags
};

inline constexpr int32_t contactNoiseBurstCount = 32;

// One short burst of filtered noise (or a smooth pulse) from a mechanical contact. A burst with
// fewer than 1 sample remaining is free; the default values are the idle burst.
struct ContactNoiseBurst
{
    ContactNoiseType type = ContactNoiseType::PreContact;
    int32_t remaining = 0;
    int32_t length = 0;
    int32_t channel = 0;
    int32_t fadeRemaining = 0;
    int32_t fadeLength = 0;
    uint64_t sourceKey = 0;
    uint32_t seed = 1;
    double amplitude = 0.0;
    double lowpass1 = 0.0;
    double lowpass2 = 0.0;
    double lowpassCoeff = 0.0;
    double highpassCoeff = 0.0;
    double resonatorX = 0.0;
    double resonatorY = 0.0;
    double resonatorCos = 0.0;
    double resonatorSin = 0.0;
    double scrapePhase = 0.0;
    double scrapeRate = 0.0;
    double scrapeImpulse = 0.0;
    double scrapeDecay = 0.0;
    double scrapeWeight = 0.0;
    double outputScale = 1.0;
    double noiseWeight = 1.0;
    double scrapeLength = 1.0;
    bool shaped = false;
    bool pulse = false;
    bool fretboardSource = false;
    double pulseSign = 1.0;

    void resetToIdle() { *this = ContactNoiseBurst {}; }

    // One sample of the burst; call only while remaining >= 1. Counts the burst down and frees
    // it when it runs out or its early-stop fade ends.
    double nextSample(double sampleRate);
};

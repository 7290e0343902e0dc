#pragma once

#include "engine/MathConstants.h"
#include "engine/PickupCircuit.h"
#include "engine/VoiceConfiguration.h"

#include <cmath>
#include <cstdint>

// The modes of a slap-model string, one array per field so the per-sample update runs across
// modes in vector registers. Every field with its idle value, in declared order.
#define TVG_SLAP_MODE_FIELDS(FIELD)  \
    FIELD(displacement, 0.0)         \
    FIELD(quadrature, 0.0)           \
    FIELD(angularFrequency, 0.0)     \
    FIELD(dampingRate, 0.0)          \
    FIELD(stepCos, 0.0)              \
    FIELD(stepSin, 0.0)              \
    FIELD(stepDecay, 0.0)            \
    FIELD(forceToDisplacement, 0.0)  \
    FIELD(forceToQuadrature, 0.0)    \
    FIELD(contactWeight, 0.0)        \
    FIELD(startDampingRate, 0.0)     \
    FIELD(finalDampingRate, 0.0)     \
    FIELD(baseAngularFrequency, 0.0) \
    FIELD(modeGain, 1.0)             \
    FIELD(bandFade, 1.0)             \
    FIELD(bridgeResponse, 0.0)       \
    FIELD(neckResponse, 0.0)         \
    FIELD(bridgeResponseTarget, 0.0) \
    FIELD(neckResponseTarget, 0.0)

inline constexpr int32_t maxSlapModes = 128;
inline constexpr double slapBandLimit = 0.48;     // modes stop at this fraction of the rate
inline constexpr double slapBandFadeStart = 0.42; // ... and fade out above this one

// Gain of a slap-model mode near the band limit: 1 below 0.42 of the rate, 0 from 0.48, a
// raised cosine between.
inline double slapBandFade(double frequencyHz, double sampleRate)
{
    const double relative = frequencyHz / sampleRate;
    if (relative < slapBandFadeStart)
        return 1.0;
    if (relative >= slapBandLimit)
        return 0.0;
    return 0.5 + 0.5 * std::cos((relative - slapBandFadeStart) * pi / (slapBandLimit - slapBandFadeStart));
}
inline constexpr int32_t maxFretContacts = 3;

struct SlapModeBank
{
#define TVG_DECLARE_SLAP_FIELD(name, idle) alignas(64) double name[maxSlapModes];
    TVG_SLAP_MODE_FIELDS(TVG_DECLARE_SLAP_FIELD)
#undef TVG_DECLARE_SLAP_FIELD

    void resetToIdle()
    {
#define TVG_RESET_SLAP_FIELD(name, idle)       \
    for (int32_t i = 0; i < maxSlapModes; ++i) \
        name[i] = idle;
        TVG_SLAP_MODE_FIELDS(TVG_RESET_SLAP_FIELD)
#undef TVG_RESET_SLAP_FIELD
    }
};

// One fret above the note that the slapped string can rattle against.
struct SlapFretContact
{
    int32_t fret = 0;       // absolute fret number
    double gapMetres = 0.0; // how far the string must move down to touch it
    bool engaged = false;
    alignas(64) double weight[maxSlapModes] = {}; // each mode's shape at the fret
};

// The physical state of a slap-model voice: the configuration it was started with (copied in
// whole, then followed), modes, the strike and fret contacts, tone shaping and the two pickup
// circuits.
struct SlapModelState
{
    SlapModelState() { resetToIdle(); }

    void resetToIdle();
    // Ends every contact: no further fret rattles and no remaining thumb force.
    void clearContactState();

    VoiceConfiguration configuration;
    SlapModeBank modes;
    int32_t modeCount;

    SlapFretContact fretContacts[maxFretContacts];
    int32_t fretContactCount;
    int32_t fretContactCursor;
    double contactClock;
    int32_t fretHits;
    double contactRateHz; // contact tests per second, all contacts together
    double fretContactStiffness;
    double fretContactDamping;

    int32_t contactKind; // 1 slap, 2 pop
    int32_t strikeSamples;
    double strikeDuration;
    double strikeImpulse;
    double strikeEnergyCap;
    double strikeEnergy;
    double popDepth;
    int32_t strikeClock;
    bool contactEnabled;

    double stringGain;
    double shapingCoeff;
    double bridgeLowpass;
    double neckLowpass;
    double levelFollower;
    double followerDecay;
    double gainReduction;
    double attackCoeff;
    double releaseCoeff;
    double outputLevel;
    double releaseDecay;

    PickupCircuit circuit;
    PickupCircuit previousCircuit;
    int32_t circuitFade;
    int32_t responseRamp;
    double appliedBend;
};

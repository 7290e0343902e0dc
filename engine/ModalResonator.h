#pragma once

#include <cstdint>

// One partial of an ordinary string voice: a damped main oscillator, a slightly detuned twin, and
// the per-partial coefficients of pickups, pick, release, mutes and the passive fret contact.
// Every field with its idle value, in declared order.
#define TVG_MODAL_RESONATOR_FIELDS(FIELD) \
    FIELD(x, 0.0)                         \
    FIELD(y, 0.0)                         \
    FIELD(frequency, 0.0)                 \
    FIELD(targetFrequency, 0.0)           \
    FIELD(radius, 1.0)                    \
    FIELD(rotCos, 0.0)                    \
    FIELD(rotSin, 0.0)                    \
    FIELD(twinX, 0.0)                     \
    FIELD(twinY, 0.0)                     \
    FIELD(twinRadius, 1.0)                \
    FIELD(twinRotCos, 0.0)                \
    FIELD(twinRotSin, 0.0)                \
    FIELD(bridgeCoupling, 0.0)            \
    FIELD(bridgeCouplingTarget, 0.0)      \
    FIELD(tensionRate, 0.0)               \
    FIELD(tensionSensitivity, 1.0)        \
    FIELD(neckCoupling, 0.0)              \
    FIELD(neckCouplingTarget, 0.0)        \
    FIELD(pickDisplacement, 0.0)          \
    FIELD(twinPickDisplacement, 0.0)      \
    FIELD(gain, 1.0)                      \
    FIELD(gainTarget, 1.0)                \
    FIELD(twinGain, 1.0)                  \
    FIELD(twinGainTarget, 1.0)            \
    FIELD(bandFade, 1.0)                  \
    FIELD(fretWeight, 0.0)                \
    FIELD(harmonicRatio, 1.0)             \
    FIELD(muteDamping, 1.0)               \
    FIELD(contactCos, 0.0)                \
    FIELD(contactSin, 0.0)                \
    FIELD(unitCos, 1.0)                   \
    FIELD(unitSin, 0.0)                   \
    FIELD(inverseRatioSquared, 1.0)

inline constexpr int32_t maxModesPerVoice = 128;

// The per-sample loop may run the bank in groups of up to this many partials with its sums kept
// per lane: partials past modeCount stay idle (zero state, zero couplings) and add exactly nothing.
inline constexpr int32_t modalLaneWidth = 8;
static_assert(maxModesPerVoice % modalLaneWidth == 0, "the bank must split into whole lane groups");

// One partial as a value, for set-up code and reference tests. The voice itself keeps its
// partials in a ModalBank.
struct ModalResonator
{
#define TVG_DECLARE_RESONATOR_FIELD(name, idle) double name = idle;
    TVG_MODAL_RESONATOR_FIELDS(TVG_DECLARE_RESONATOR_FIELD)
#undef TVG_DECLARE_RESONATOR_FIELD
};

// The partials of one voice, one array per field (structure of arrays), so the per-sample loop
// runs across partials in vector registers with its sums kept in lanes.
struct ModalBank
{
#define TVG_DECLARE_BANK_FIELD(name, idle) alignas(64) double name[maxModesPerVoice];
    TVG_MODAL_RESONATOR_FIELDS(TVG_DECLARE_BANK_FIELD)
#undef TVG_DECLARE_BANK_FIELD

    ModalBank() { resetToIdle(); }

    // Puts the partials below `used` (rounded up to whole lane groups, as far as a kernel writes)
    // back to idle; a caller that passes less knows the ones above have stayed idle.
    void resetToIdle(int32_t used = maxModesPerVoice)
    {
        const int32_t clamped = used < 0 ? 0 : (used > maxModesPerVoice ? maxModesPerVoice : used);
        const int32_t end = (clamped + modalLaneWidth - 1) / modalLaneWidth * modalLaneWidth;
#define TVG_RESET_BANK_FIELD(name, idle) \
    for (int32_t i = 0; i < end; ++i)    \
        name[i] = idle;
        TVG_MODAL_RESONATOR_FIELDS(TVG_RESET_BANK_FIELD)
#undef TVG_RESET_BANK_FIELD
    }

    ModalResonator get(int32_t index) const
    {
        ModalResonator mode;
#define TVG_GET_BANK_FIELD(name, idle) mode.name = name[index];
        TVG_MODAL_RESONATOR_FIELDS(TVG_GET_BANK_FIELD)
#undef TVG_GET_BANK_FIELD
        return mode;
    }

    void set(int32_t index, const ModalResonator& mode)
    {
#define TVG_SET_BANK_FIELD(name, idle) name[index] = mode.name;
        TVG_MODAL_RESONATOR_FIELDS(TVG_SET_BANK_FIELD)
#undef TVG_SET_BANK_FIELD
    }
};

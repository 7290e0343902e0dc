#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/ModalKernel.h"
#include "engine/StringTuning.h"
#include "engine/StringVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// What one sample of an ordinary voice gives the engine: its bridge and neck pickup outputs, and
// whether the string struck the fret or the pick this sample, so the engine starts a fret-contact
// burst of that amplitude right away (before the next voice renders).
struct OrdinaryVoiceSample
{
    double bridge = 0.0;
    double neck = 0.0;
    double fretContactAmplitude = 0.0;
    bool fretContact = false;
};

// The ordinary voice's behaviour: its per-sample update (pick release, partial bank, pick and
// fret contacts, onset, fades, end test) and the maths of its partial bank (set-up, rotation,
// pickup couplings, tension modulation, mute damping, re-tuning). It reads the engine's settings,
// sample rate and kernel and keeps no engine state of its own; the engine starts the voices,
// draws their random streams and owns the bursts.
class OrdinaryVoiceModel
{
public:
    explicit OrdinaryVoiceModel(const EngineSettings& engineSettings)
        : settings(engineSettings)
    {
    }
    OrdinaryVoiceModel(const OrdinaryVoiceModel&) = delete;
    OrdinaryVoiceModel& operator=(const OrdinaryVoiceModel&) = delete;

    void prepare(double newSampleRate) { sampleRate = newSampleRate; }
    void useKernel(ModalKernelIsa isa)
    {
        modalStep = modalStepFunction(isa);
        modalRun = modalRunFunction(isa);
    }

    // One sample of an ordinary voice.
    OrdinaryVoiceSample renderSample(StringVoice& voice) const;
    // The next count samples (at most maxVoiceRun) of a voice that needs nothing per sample from
    // the engine or its contacts over them, into bridge and neck, the same as that many
    // renderSample calls; false, having done nothing, for a voice that does (contact window,
    // a fade or the end test due within the samples).
    static constexpr int32_t maxVoiceRun = 32;
    bool renderRun(StringVoice& voice, int32_t count, double* bridge, double* neck) const;

    // The bank of a starting voice on a string of `tuning`, its partials bent by `bend`; draws
    // the partials' variation and losses from `stream`.
    void setUpBank(StringVoice& voice, const StringTuning& tuning, double bend, uint32_t& stream) const;
    // Ends the pick release, the pick contact and the fret buzz.
    static void clearContacts(StringVoice& voice);

    // Rotation coefficients of partial index from a frequency (before pitch bend).
    void setModeRotation(StringVoice& voice, int32_t index, double frequencyHz, double bend) const;
    // The same for partials 0..count-1 at their current frequencies, all at once.
    void setModeRotations(StringVoice& voice, int32_t count, double bend) const;
    // Pickup coupling targets of partial index at a frequency on a string of the given tuning.
    void setModeCouplingTargets(StringVoice& voice, int32_t index, double frequencyHz,
                                const StringTuning& tuning) const;
    // Pitch shift of the tension modulation from the voice's current partial energy.
    static double tensionModulationAmount(const StringVoice& voice);
    // One partial's share of the energy that stretches the string: n^2 times its squared motion.
    static double partialTensionEnergy(const ModalBank& m, int32_t i)
    {
        const double nn = static_cast<double>(i + 1) * (i + 1);
        return nn * (m.x[i] * m.x[i] + m.y[i] * m.y[i] + m.twinX[i] * m.twinX[i] + m.twinY[i] * m.twinY[i]);
    }
    // The tension's pitch shift for a summed partial energy.
    static double tensionShiftOf(double energySum, double tensionCoeff);
    // The tension turn is held over stretches of up to 16 samples at the mean of the shifts it
    // would take sample by sample, so the partials end each stretch at the same phase; stretches
    // are shorter while the shift moves fast (after a strike), where a held turn would be heard.
    // Stretches are counted from the energy passes, so a render split anywhere turns alike.
    // Chooses the stretch length and holds the first stretch: at each energy pass, and whenever
    // the shift or its target is set.
    static void holdTensionShift(OrdinaryVoiceState& ordinary);
    // Holds the next stretch when one starts at this sample; returns the samples left of the hold.
    static int32_t renewTensionHold(OrdinaryVoiceState& ordinary);
    // The held stretches from this sample up to `limit` samples (no energy pass before the last),
    // the first `first` samples long: each sample's held shift into heldShifts, as the stretches
    // would hold them one by one. Returns the samples planned; the voice's smoothing and countdown
    // stay as they were, its held shift is the last stretch's.
    static int32_t planHeldStretches(OrdinaryVoiceState& ordinary, int32_t first, int32_t limit, double* heldShifts);
    // Every partial computed again: the ones that had died away rejoin at rest, their couplings
    // and gains where their ramps were heading. Before anything that may excite them.
    static void wakePartials(OrdinaryVoiceState& ordinary);
    // A release's decay targets: each partial's gains glide toward 60 dB in T / (a g^2 + b) over
    // `samples`, g its shape at the damping point `beta`. Set now for the computed partials, the
    // others when they wake.
    static void releasePartials(OrdinaryVoiceState& ordinary, double beta, double samples);
    // Tension-modulation coefficients of a voice on a string of the given tuning.
    void setTensionCoefficients(StringVoice& voice, const StringTuning& tuning) const;
    // Per-sample damping of partial n under a palm mute (light, medium, heavy); 1 for
    // the other techniques.
    double muteDampingFor(TechniqueCode technique, int32_t n) const;

    // Frequency of partial n on a stiff string.
    static double partialFrequency(const StringTuning& tuning, int32_t n, double detuneFactor)
    {
        const double b = tuning.inharmonicity;
        const double nn = static_cast<double>(n) * n;
        return std::sqrt((b * nn + 1.0) / (b + 1.0)) * tuning.fundamental * n * detuneFactor;
    }

    // Whether a partial at this frequency lies below the band limit (else it is silent).
    bool inBand(double frequencyHz) const { return frequencyHz < modeBandLimit * sampleRate; }

    struct PartialCounts
    {
        int32_t before;
        int32_t after;
    };
    // Moves a voice's partial bank to a new tuning (see below).
    template <typename PerPartial>
    PartialCounts retunePartials(StringVoice& voice, const StringTuning& tuning, PerPartial&& perPartial) const;

private:
    static constexpr double modeBandLimit = 0.465; // partials at or above this fraction of the rate are silent

    const EngineSettings& settings;
    double sampleRate = 44100.0;
    ModalStepFunction modalStep = nullptr;
    ModalRunFunction modalRun = nullptr;

    // Length of the fade that ends a voice that has died away.
    int32_t endFadeSamples() const;
    // After the bank's sample: onset, tension target and shift, fades, outputs and the end test.
    static void trimSilentPartials(StringVoice& voice);
    // How strongly the pickups hear partial i's motion.
    static double heardWeight(const ModalBank& m, int32_t i)
    {
        return std::abs(m.bridgeCoupling[i]) + std::abs(m.neckCoupling[i]);
    }
    void finishSample(StringVoice& voice, double bridge, double neck, bool energyPass, double tensionEnergy) const;

    // The contacts inside the contact window; a strike asks `out` for a fret-contact burst.
    void resolvePassiveContact(StringVoice& voice, const ModalStepSums& sums, OrdinaryVoiceSample& out) const;
    void strikeFret(StringVoice& voice, const ModalStepSums& sums, OrdinaryVoiceSample& out) const;
};

// A pitch move re-tunes an ordinary voice's partials: every partial of the new tuning below the
// band limit gets its new target frequency and pickup couplings (a partial the bank did not have
// yet starts idle at that frequency), then `perPartial(index, n, frequencyHz, added)` applies what
// this move does to it. Partials that fell out of the band lose their couplings and ring out; the
// bank keeps the larger count.
template <typename PerPartial>
OrdinaryVoiceModel::PartialCounts OrdinaryVoiceModel::retunePartials(StringVoice& voice, const StringTuning& tuning,
                                                                     PerPartial&& perPartial) const
{
    const double detune = std::exp2(voice.detuneCents / 1200.0);
    ModalBank& m = voice.ordinary.modes;
    wakePartials(voice.ordinary);
    const int32_t oldCount = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    int32_t newCount = 0;
    for (int32_t n = 1; n <= maxModesPerVoice; ++n)
    {
        const double f = partialFrequency(tuning, n, detune);
        if (!inBand(f))
            break;
        const int32_t i = n - 1;
        newCount = n;
        const bool added = i >= oldCount;
        if (added)
        {
            m.set(i, ModalResonator {});
            m.frequency[i] = f;
        }
        m.targetFrequency[i] = f;
        setModeCouplingTargets(voice, i, f, tuning);
        perPartial(i, n, f, added);
    }
    for (int32_t i = newCount; i < oldCount; ++i)
    {
        m.bridgeCouplingTarget[i] = 0.0;
        m.neckCouplingTarget[i] = 0.0;
    }
    voice.ordinary.modeCount = voice.ordinary.liveModeCount = std::max(oldCount, newCount);
    return { oldCount, newCount };
}

// SlapVoiceModel, part two: retuning, the hand-over of modal state and the per-sample render with fret contact.
#include "engine/SlapVoiceModel.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"
#include "engine/VoiceConstants.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double maxBentAngularPerSample = 3.0159289474462013; // 0.48 of the rate, in rad per sample
constexpr int32_t popContactKind = 2;
constexpr int32_t lanes = 4; // modes summed in this many independent lanes so the loops vectorise

// Decay morph: from the damping right after the strike to the settled one, 25 to 80 ms in.
constexpr double morphStartSeconds = 0.025;
constexpr double morphSeconds = 0.055;
constexpr int32_t morphInterval = 16;

constexpr double energyScale = 100.0; // displacement (m) to the engine's energy measure
constexpr double compressorThreshold = 0.18;
constexpr double compressorKnee = 0.12;
constexpr double compressorRatioShare = 0.85;
constexpr double circuitFadeSeconds = 0.012;
constexpr double responseRampSeconds = 0.003;
constexpr double silentFollower = 1e-11;

int32_t paddedModeCount(int32_t count) { return (count + lanes - 1) / lanes * lanes; }

double laneSum(const double (&acc)[lanes]) { return (acc[0] + acc[1]) + (acc[2] + acc[3]); }
} // namespace

void SlapVoiceModel::setModeFrequencies(StringVoice& voice, double bendSemitones)
{
    SlapModelState& slap = voice.slap;
    SlapModeBank& m = slap.modes;
    const double factor = std::exp2(bendSemitones / 12.0);
    const double mass = slap.configuration.modalMassKg;
    const double sr = sampleRate;
    const int32_t count = std::clamp(slap.modeCount, 0, maxSlapModes);
    for (int32_t i = 0; i < count; ++i)
    {
        const double omega = std::min(maxBentAngularPerSample * sr, factor * m.baseAngularFrequency[i]);
        if (!(omega > 0.0))
            continue;
        // The string's velocity is -dampingRate x - omega q: keep it across the change.
        if (m.angularFrequency[i] > 0.0)
            m.quadrature[i] *= m.angularFrequency[i] / omega;
        m.angularFrequency[i] = omega;
        m.stepCos[i] = std::cos(omega / sr);
        m.stepSin[i] = std::sin(omega / sr);
        m.bandFade[i] = slapBandFade(omega / (2.0 * pi), sr);
        const double stiffness = mass * omega * omega;
        m.forceToDisplacement[i] = (1.0 - m.stepCos[i]) / stiffness;
        m.forceToQuadrature[i] = m.stepSin[i] / stiffness;
    }
    slap.appliedBend = bendSemitones;
}

// Re-tuning moves the string, not its vibration: each mode keeps its displacement and velocity
// while its frequency, coil responses and force responses follow the new vibrating length.
void SlapVoiceModel::retune(StringVoice& voice, double fretPosition, bool afterFretStep)
{
    if (!voice.slapModel)
        return;
    SlapModelState& slap = voice.slap;
    VoiceConfiguration& config = slap.configuration;
    slap.clearContactState();

    const int32_t open = voice.string >= 0 ? openStringNote(settings, voice.string) : -1;
    const double pitch = voice.string >= 0 ? (open >= 0 ? open : -1.0) + fretPosition : voice.pitch;
    const StringTuning tuning = tuneBassString(settings, voice.string, voice.modelString, pitch);
    if (!(tuning.length > 0.0) || !(tuning.fundamental > 0.0))
        return;
    config.vibratingLengthMetres = tuning.length;
    config.fundamentalHz = tuning.fundamental;
    config.modalMassKg = tuning.tension / (8.0 * tuning.length * tuning.fundamental * tuning.fundamental);
    config.inharmonicity = tuning.inharmonicity;
    config.fretPositionSemitones = fretPosition;
    const double fretShare = std::clamp(fretPosition, 0.0, static_cast<double>(maxFret)) / maxFret;
    slap.stringGain = std::pow(10.0, fretShare * fretShare * config.fret24GainDb / 20.0);

    SlapModeBank& m = slap.modes;
    const double b = tuning.inharmonicity;
    const int32_t count = std::clamp(slap.modeCount, 0, maxSlapModes);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t n = i + 1;
        const double nn = static_cast<double>(n) * n;
        m.baseAngularFrequency[i] = 2.0 * pi * std::sqrt((b * nn + 1.0) / (b + 1.0)) * tuning.fundamental * n;
        m.bridgeResponseTarget[i] = PickupCircuit::coilResponse(config, 0, n);
        m.neckResponseTarget[i] = PickupCircuit::coilResponse(config, 1, n);
    }
    setModeFrequencies(voice, slap.appliedBend);
    slap.responseRamp = std::max(1, static_cast<int32_t>(responseRampSeconds * sampleRate));
    if (afterFretStep)
        updateModeDecays(voice);
}

void SlapVoiceModel::transferModalState(StringVoice& newVoice, const StringVoice& oldVoice)
{
    if (!newVoice.slapModel || !oldVoice.slapModel)
        return;
    SlapModelState& to = newVoice.slap;
    const SlapModelState& from = oldVoice.slap;
    const int32_t shared = std::clamp(std::min(to.modeCount, from.modeCount), 0, maxSlapModes);
    for (int32_t i = 0; i < shared; ++i)
    {
        const double omega = to.modes.angularFrequency[i];
        if (!(omega > 0.0))
            continue;
        const double x = from.modes.displacement[i];
        to.modes.displacement[i] += x;
        to.modes.quadrature[i] += (from.modes.angularFrequency[i] * from.modes.quadrature[i]
                                   + (from.modes.dampingRate[i] - to.modes.dampingRate[i]) * x)
                                  / omega;
    }
    to.circuit = from.circuit;
    to.previousCircuit = from.previousCircuit;
    to.circuitFade = from.circuitFade;
    to.bridgeLowpass = from.bridgeLowpass;
    to.neckLowpass = from.neckLowpass;
    to.levelFollower = from.levelFollower;
    to.gainReduction = from.gainReduction;
}

// A fret contact sees the string's displacement and velocity at the fret through the contact's
// mode weights. When the string moves down through the fret, a soft stiff contact (a spring
// with damping, softened over the first 50 micrometres) pushes it back with an impulse no larger
// than a full reflection; the impulse acts on every mode in proportion to its weight.
void SlapVoiceModel::testFretContact(StringVoice& voice, int32_t contactIndex)
{
    SlapModelState& slap = voice.slap;
    SlapFretContact& contact = slap.fretContacts[contactIndex];
    const SlapModeBank& m = slap.modes;
    const int32_t count = std::clamp(slap.modeCount, 0, maxSlapModes);
    const SlapContactSums sums = contactSums(m, contact.weight, count);
    const double displacement = sums.displacement;
    const double velocity = sums.velocity;
    const double weightSquares = sums.weightSquares;
    const double mass = slap.configuration.modalMassKg;

    double impulse = 0.0;
    if (weightSquares > 1e-15 && velocity < 0.0)
    {
        const double penetration = -contact.gapMetres - displacement;
        const double effectiveMass = mass / weightSquares;
        if (penetration > 0.0 && effectiveMass > 0.0)
        {
            const double k = slap.fretContactStiffness;
            const double c = slap.fretContactDamping;
            const double limit =
                (1.0 / (c / (2.0 * std::sqrt(effectiveMass * k)) + 1.0) + 1.0) * effectiveMass * -velocity;
            const double softening = penetration / (slap.configuration.contactSofteningMetres + penetration);
            const double dt = slap.fretContactCount / slap.contactRateHz;
            if (limit > 0.0)
                impulse = -std::expm1(-(k * penetration - c * velocity) * dt * softening / limit) * limit;
        }
    }

    if (impulse > 0.0)
    {
        SlapModeBank& modes = slap.modes;
        const double share = impulse / mass;
        for (int32_t i = 0; i < count; ++i)
            if (modes.angularFrequency[i] > 0.0)
                modes.quadrature[i] -= contact.weight[i] * share / modes.angularFrequency[i];
        if (!contact.engaged)
            ++slap.fretHits;
        contact.engaged = true;
    }
    else
    {
        contact.engaged = false;
    }
}

// One sample of a slap-model voice, in order: the decay morph, a paced fret-contact test, the
// thumb's force pulse, the modes (rotation and decay, pickup EMFs from the string velocity), the
// force with its energy cap, tone shaping with the pop's low cut and a soft compressor, the
// passive pickup circuit with its crossfade after a re-solve, and the voice's fades.
double SlapVoiceModel::renderSample(StringVoice& voice)
{
    SlapModelState& slap = voice.slap;
    SlapModeBank& m = slap.modes;
    const VoiceConfiguration& config = slap.configuration;
    const double sr = sampleRate;
    const double mass = config.modalMassKg;
    const int32_t count = std::clamp(slap.modeCount, 0, maxSlapModes);
    const int32_t padded = paddedModeCount(count);

    // Decay morph.
    const int32_t morphStart = static_cast<int32_t>(morphStartSeconds * sr);
    if (slap.strikeClock >= morphStart && slap.strikeClock % morphInterval == 0)
    {
        const double mix = smoothFade((slap.strikeClock / sr - morphStartSeconds) / morphSeconds);
        for (int32_t i = 0; i < count; ++i)
        {
            const double target = mix >= 1.0
                                      ? m.finalDampingRate[i]
                                      : m.startDampingRate[i] + (m.finalDampingRate[i] - m.startDampingRate[i]) * mix;
            if (target == m.dampingRate[i] || !(m.angularFrequency[i] > 0.0))
                continue;
            m.quadrature[i] += (m.dampingRate[i] - target) * m.displacement[i] / m.angularFrequency[i];
            m.dampingRate[i] = target;
            m.stepDecay[i] = std::exp(-target / sr);
        }
    }

    // Fret contacts, round-robin at no more than 48000 tests per second in total.
    if (slap.fretContactCount > 0 && slap.releaseDecay == 1.0 && slap.contactEnabled)
    {
        if (slap.contactClock <= 0.0)
        {
            const int32_t contactCount = std::min(slap.fretContactCount, maxFretContacts);
            testFretContact(voice, slap.fretContactCursor % contactCount);
            slap.fretContactCursor = (slap.fretContactCursor + 1) % contactCount;
            slap.contactClock += sr;
        }
        slap.contactClock -= slap.contactRateHz;
    }

    // Thumb force: a raised-cosine pulse that delivers the impulse J over the strike.
    double force = 0.0;
    if (slap.strikeClock < slap.strikeSamples)
        force = -slap.strikeImpulse * (1.0 - std::cos(2.0 * pi * (slap.strikeClock + 0.5) / slap.strikeSamples))
                / slap.strikeDuration;

    // Modes: rotate and decay; the coils hear the velocity before the step.
    SlapModeStepInput input;
    input.commonGain = slap.releaseDecay * voice.dampingGain;
    input.responseRamp = slap.responseRamp;
    const SlapModeSums sums = modeStep(m, count, input);
    double bridge = sums.bridge;
    double neck = sums.neck;
    double energyMeasure = energyScale * sums.absoluteSum;

    // The force, limited so the strike never delivers more than its energy cap.
    if (force != 0.0)
    {
        double e2Acc[lanes] = {};
        double e1Acc[lanes] = {};
        for (int32_t i = 0; i < padded; i += lanes)
        {
            for (int32_t l = 0; l < lanes; ++l)
            {
                const int32_t k = i + l;
                const double dx = m.forceToDisplacement[k] * force * m.contactWeight[k];
                const double dq = -m.forceToQuadrature[k] * force * m.contactWeight[k];
                const double stiffness = mass * m.angularFrequency[k] * m.angularFrequency[k];
                e2Acc[l] += 0.5 * stiffness * (dx * dx + dq * dq);
                e1Acc[l] += stiffness * (dx * m.displacement[k] + dq * m.quadrature[k]);
            }
        }
        const double e2 = laneSum(e2Acc);
        const double e1 = laneSum(e1Acc);
        const double room = std::max(0.0, slap.strikeEnergyCap - slap.strikeEnergy);
        double scale = 1.0;
        if (e2 > 0.0 && e2 + e1 > room)
            scale = std::clamp((std::sqrt(e1 * e1 + 4.0 * e2 * room) - e1) / (2.0 * e2), 0.0, 1.0);
        slap.strikeEnergy += std::max(0.0, e1 * scale + e2 * scale * scale);
        double recomputed[lanes] = {};
        for (int32_t i = 0; i < padded; i += lanes)
        {
            for (int32_t l = 0; l < lanes; ++l)
            {
                const int32_t k = i + l;
                m.displacement[k] += scale * m.forceToDisplacement[k] * force * m.contactWeight[k];
                m.quadrature[k] -= scale * m.forceToQuadrature[k] * force * m.contactWeight[k];
                recomputed[l] += std::abs(m.displacement[k]) + std::abs(m.quadrature[k]);
            }
        }
        energyMeasure = energyScale * laneSum(recomputed);
    }

    if (slap.responseRamp > 0)
        --slap.responseRamp;

    // Shaping. The 450 Hz one-pole splits each signal: a slap keeps both parts (its bright
    // attack is the point of it), a pop keeps only popLowCut of the low part.
    slap.bridgeLowpass = flushTiny(slap.bridgeLowpass + (bridge - slap.bridgeLowpass) * slap.shapingCoeff);
    slap.neckLowpass = flushTiny(slap.neckLowpass + (neck - slap.neckLowpass) * slap.shapingCoeff);
    if (slap.contactKind == popContactKind)
    {
        const double cut = 1.0 - config.popLowCut;
        bridge -= cut * slap.bridgeLowpass;
        neck -= cut * slap.neckLowpass;
    }
    bridge *= slap.outputLevel;
    neck *= slap.outputLevel;
    const double blend = config.pickupBlend;
    slap.levelFollower = flushTiny(
        std::max({ slap.levelFollower * slap.followerDecay, std::min(2.0 * (1.0 - blend), 1.0) * std::abs(bridge),
                   std::min(2.0 * blend, 1.0) * std::abs(neck) }));
    double reductionTarget = 0.0;
    if (slap.levelFollower > 0.0)
    {
        const double over = std::max(slap.levelFollower - compressorThreshold, 0.0);
        const double knee = over < compressorKnee ? over * over / (2.0 * compressorKnee) : over - compressorKnee / 2.0;
        reductionTarget = config.compressionAmount * compressorRatioShare * knee / slap.levelFollower;
    }
    slap.gainReduction =
        flushTiny(slap.gainReduction
                  + (reductionTarget - slap.gainReduction)
                        * (reductionTarget > slap.gainReduction ? slap.attackCoeff : slap.releaseCoeff));
    bridge *= 1.0 - slap.gainReduction;
    neck *= 1.0 - slap.gainReduction;

    // The passive pickup circuit; after a re-solve the previous one fades out over 12 ms.
    double y = PickupCircuit::step(slap.circuit, bridge, neck);
    if (slap.circuitFade > 0)
    {
        const double previous = PickupCircuit::step(slap.previousCircuit, bridge, neck);
        const double g =
            slap.circuitFade / static_cast<double>(std::max(1, static_cast<int32_t>(circuitFadeSeconds * sr)));
        y = y * (1.0 - g) + g * previous;
        --slap.circuitFade;
    }

    // What the pool and the display read of the voice.
    if (slap.strikeClock < std::numeric_limits<int32_t>::max())
        ++slap.strikeClock;
    voice.buzzCount = slap.fretHits;
    voice.energy = energyMeasure;
    voice.onsetGain = 1.0;

    // End fade, slide-out fade, follower and end test, as for an ordinary voice.
    double fade = 1.0;
    if (voice.fadeRemaining >= 1)
    {
        --voice.fadeRemaining;
        const double span = voice.fadeLength < 3 ? 1.0 : static_cast<double>(voice.fadeLength - 1);
        fade = smoothFade(std::min(1.0, voice.fadeRemaining / span)) * voice.gain;
        if (voice.fadeRemaining == 0)
            voice.active = false;
    }
    double out = y * slap.stringGain * fade;
    if (voice.releaseFadeRemaining > 0)
    {
        const double span = voice.releaseFadeLength < 3 ? 1.0 : static_cast<double>(voice.releaseFadeLength - 1);
        out *= smoothFade(std::min(1.0, (voice.releaseFadeRemaining - 1) / span));
        if (--voice.releaseFadeRemaining == 0)
            voice.active = false;
    }
    voice.outputFollower += (std::abs(out) - voice.outputFollower) * followerCoeff;
    voice.bridgeOut = out;
    voice.neckOut = 0.0;
    if (voice.active && voice.fadeRemaining < 1 && voice.energy < silentEnergy && voice.outputFollower < silentFollower)
        voice.fadeLength = voice.fadeRemaining = std::max(2, static_cast<int32_t>(endFadeSeconds * sr));
    return out;
}

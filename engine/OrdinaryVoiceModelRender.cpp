// OrdinaryVoiceModel, part two: the per-sample render of the partials, fades, and fret contact while sounding.
#include "engine/OrdinaryVoiceModel.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/VoiceConstants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t energyRefreshInterval = 16; // samples between tension-energy sums

// A partial this far below its voice's starting level (120 dB), both in its motion and in what the
// pickups hear of it, has died away.
constexpr double silentPartialLevel = 1e-6;
// What the pickups hear of it stays 20 dB further down: dozens of partials die away together,
// and a drive stage lifts a quiet tail.
constexpr double silentPartialHeard = 1e-7;

// Beside silentEnergy, the heard output must be this small for a voice to have died away.
constexpr double silentOutput = 1e-11;
// Held stretches go into one run only where the end test cannot come due within it, so the run
// keeps the path the stretches would take one by one.
constexpr double followerFloorForStretches = 4.0 * silentOutput;

// One sample of the tension shift's smoothing. The render, the holds and the planned stretches all
// take it, so what they foresee is what the render later does, to the bit.
double smoothedShift(const OrdinaryVoiceState& ordinary, double shift)
{
    return shift + (ordinary.tensionTarget - shift) * ordinary.tensionSmoothing;
}

// Release decay per partial: 60 dB in T / (a g^2 + b) seconds, g the partial's shape at the
// damping point. The twin always outlives the main oscillator.
constexpr double mainLossShape = 1.42;
constexpr double mainLossFloor = 0.32;
constexpr double twinLossShape = 0.4;
constexpr double twinLossFloor = 0.12;

void setReleaseTargets(OrdinaryVoiceState& ordinary, int32_t from, int32_t to)
{
    ModalBank& m = ordinary.modes;
    const double beta = ordinary.releaseDampingPoint;
    const double samples = ordinary.releaseSamples;
    for (int32_t i = from; i < to; ++i)
    {
        const double g = std::sin((i + 1) * pi * beta);
        const double gg = g * g;
        m.gainTarget[i] = std::exp(-ln1000 * (mainLossShape * gg + mainLossFloor) / samples);
        m.twinGainTarget[i] = std::exp(-ln1000 * (twinLossShape * gg + twinLossFloor) / samples);
    }
}

// Passive pick contact and fret buzz.
constexpr double minContactCompliance = 1e-15;
constexpr double minContactOmega = 1e-8;
constexpr double fretRestitution = 1.06;
constexpr double minFretWeightSum = 1e-12;
constexpr double buzzCooldownSeconds = 0.00075;
constexpr double fretNoiseLevel = 0.075;

// The pick's hold on the string this sample (0 once it has let go); steps the pick's phase.
double nextPickLevel(OrdinaryVoiceState& ordinary)
{
    if (!(ordinary.pickWidth > ordinary.pickPhase))
        return 0.0;
    double pickLevel = 0.0;
    const double a = ordinary.pickPhase / ordinary.pickWidth;
    const double b = std::min(1.0, (ordinary.pickPhase + 1.0) / ordinary.pickWidth);
    if (ordinary.smoothRelease)
        pickLevel = (b - a) - (std::sin(2.0 * pi * b) - std::sin(2.0 * pi * a)) / (2.0 * pi);
    else
        pickLevel = (1.0 + std::cos((a + b) * pi / 2.0)) / 2.0;
    if (ordinary.thumpMix > 0.0)
    {
        const double r = (ordinary.pickPhase + 0.5) / ordinary.thumpWidth;
        const double thumb = r < 1.0 ? (1.0 + std::cos(pi * r)) / 2.0 : 0.0;
        pickLevel = (1.0 - ordinary.thumpMix) * pickLevel + ordinary.thumpMix * thumb;
    }
    ordinary.pickPhase += 1.0;
    return pickLevel;
}

// Smoothstep fade level of a countdown: remaining over the span (1 for spans below 3).
double countdownLevel(int32_t remaining, int32_t length)
{
    const double span = length < 3 ? 1.0 : static_cast<double>(length - 1);
    return smoothFade(std::min(1.0, remaining / span));
}
} // namespace

// One sample of an ordinary voice. The pick first lets go of the string over a short ramp (the
// partials swing about the point it still holds); the bank then advances with the tension
// modulation, and the fret-point sums drive either the passive pick contact (a one-sided spring
// and damper solved for this sample) or the fret buzz (an impulse when the string strikes the
// fret). The output follows the onset rise and the fades; a voice that has died away fades out.
OrdinaryVoiceSample OrdinaryVoiceModel::renderSample(StringVoice& voice) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const bool contactWindow = (ordinary.contactSamples > 0 || ordinary.contactEngaged) && !voice.releasing;
    // A contact pushes every partial.
    if (contactWindow)
        wakePartials(ordinary);

    const double pickLevel = nextPickLevel(ordinary);
    renewTensionHold(ordinary);

    const bool energyPass = ordinary.energyCountdown < 1;
    ordinary.energyCountdown -= 1;

    ModalStepInput input;
    input.pickLevel = pickLevel;
    input.tensionShift = ordinary.heldTensionShift;
    input.dampingGain = voice.dampingGain;
    input.couplingRamp = voice.couplingRamp;
    input.gainRamp = voice.gainRamp;
    input.contactWindow = contactWindow;
    input.passiveContact = contactWindow && ordinary.passiveContact;
    input.energyPass = energyPass;
    input.unityGains = ordinary.unityPartialGains;
    input.bandFadeFrom = ordinary.bandFadeFrom;
    const ModalStepSums sums = modalStep(ordinary.modes, ordinary.liveModeCount, input);

    if (voice.couplingRamp > 0)
        --voice.couplingRamp;
    if (voice.gainRamp > 0)
        --voice.gainRamp;

    OrdinaryVoiceSample out;
    if (contactWindow)
    {
        if (ordinary.contactSamples > 0)
            --ordinary.contactSamples;
        if (ordinary.passiveContact)
            resolvePassiveContact(voice, sums, out);
        else
            strikeFret(voice, sums, out);
    }

    voice.energy = sums.absoluteSum;
    finishSample(voice, sums.bridge, sums.neck, energyPass, sums.tensionEnergy);
    out.bridge = voice.bridgeOut;
    out.neck = voice.neckOut;
    return out;
}

bool OrdinaryVoiceModel::renderRun(StringVoice& voice, int32_t count, double* bridge, double* neck) const
{
    // The end test needs each sample's energy, which a run sums only after its last sample. The
    // follower falls by at most followerCoeff a sample, so from above twice silentOutput it cannot
    // reach silentOutput within maxVoiceRun samples and the test stays false; below that (a voice
    // just started, or nearly silent) the samples go one by one. An end fade the test starts
    // outlasts the run.
    static_assert(1.0 - maxVoiceRun * followerCoeff > 0.5, "the end test could fall due within a run");
    static_assert(followerFloorForStretches * (1.0 - maxModalRun * followerCoeff) > 2.0 * silentOutput,
                  "the end test could become possible within held stretches run together");
    const auto endTestPossible = [&voice] {
        return voice.fadeRemaining < 1 && !(voice.outputFollower > 2.0 * silentOutput);
    };
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const bool contactWindow = (ordinary.contactSamples > 0 || ordinary.contactEngaged) && !voice.releasing;
    if (count < 1 || count > maxVoiceRun || !voice.active || contactWindow
        || (voice.fadeRemaining >= 1 && voice.fadeRemaining <= count)
        || (voice.releaseFadeRemaining > 0 && voice.releaseFadeRemaining <= count)
        || (endTestPossible() && endFadeSamples() <= count))
        return false;

    double pickLevel[maxModalRun];
    double heldShifts[maxModalRun];
    ModalRunSums sums;
    for (int32_t done = 0; done < count;)
    {
        if (endTestPossible())
        {
            const OrdinaryVoiceSample out = renderSample(voice);
            bridge[done] = out.bridge;
            neck[done] = out.neck;
            ++done;
            continue;
        }
        // A run ends on an energy pass: the new tension target steers the samples after it.
        const int32_t untilPass = std::max(ordinary.energyCountdown, 0) + 1;
        const int32_t limit = std::min({ count - done, maxModalRun, untilPass });
        int32_t length = std::min(limit, renewTensionHold(ordinary));
        const bool heldStretches = length < limit && voice.couplingRamp == 0 && voice.gainRamp == 0
                                   && voice.outputFollower > followerFloorForStretches;
        if (heldStretches)
            length = planHeldStretches(ordinary, length, limit, heldShifts);
        const bool energyPass = length == untilPass;
        bool picking = false;
        for (int32_t t = 0; t < length; ++t)
        {
            pickLevel[t] = nextPickLevel(ordinary);
            picking = picking || pickLevel[t] != 0.0;
        }
        ordinary.energyCountdown -= length;

        ModalRunInput input;
        input.length = length;
        input.pickLevel = picking ? pickLevel : nullptr;
        input.tensionShift = heldStretches ? heldShifts[0] : ordinary.heldTensionShift;
        input.heldShifts = heldStretches ? heldShifts : nullptr;
        input.dampingGain = voice.dampingGain;
        input.couplingRamp = voice.couplingRamp;
        input.gainRamp = voice.gainRamp;
        input.energyPass = energyPass;
        input.unityGains = ordinary.unityPartialGains;
        input.bandFadeFrom = ordinary.bandFadeFrom;
        modalRun(ordinary.modes, ordinary.liveModeCount, input, sums);
        voice.couplingRamp = std::max(0, voice.couplingRamp - length);
        voice.gainRamp = std::max(0, voice.gainRamp - length);

        voice.energy = sums.absoluteSum;
        for (int32_t t = 0; t < length; ++t)
        {
            finishSample(voice, sums.bridge[t], sums.neck[t], energyPass && t == length - 1, sums.tensionEnergy);
            bridge[done + t] = voice.bridgeOut;
            neck[done + t] = voice.neckOut;
        }
        done += length;
    }
    return true;
}

namespace
{
// A held turn is off by at most the rate of the partial times the shift's movement over the
// stretch times a few samples: this keeps it far below hearing for the highest partials.
constexpr double maxHeldShiftMove = 2e-6;

// The tension shift over the next `samples` samples of smoothing (at most energyRefreshInterval):
// shifts[t] after t samples.
void smoothedShifts(const OrdinaryVoiceState& ordinary, int32_t samples, double* shifts)
{
    double shift = ordinary.tensionShift;
    for (int32_t t = 0; t < samples; ++t)
    {
        shifts[t] = shift;
        shift = smoothedShift(ordinary, shift);
    }
}

// The mean of the first `samples` of them, summed in order.
double meanOf(const double* shifts, int32_t samples)
{
    double sum = 0.0;
    for (int32_t t = 0; t < samples; ++t)
        sum += shifts[t];
    return sum / samples;
}

int32_t samplesUntilPass(const OrdinaryVoiceState& ordinary) { return std::max(ordinary.energyCountdown, 0) + 1; }

// Bit for bit, so a signed zero or a NaN never passes for another value.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool heldFromCurrentState(const OrdinaryVoiceState& ordinary, int32_t length)
{
    return ordinary.heldFromLength == length && sameBits(ordinary.heldFromShift, ordinary.tensionShift)
           && sameBits(ordinary.heldFromTarget, ordinary.tensionTarget)
           && sameBits(ordinary.heldFromSmoothing, ordinary.tensionSmoothing);
}

void holdFrom(OrdinaryVoiceState& ordinary, const double* shifts, int32_t samples, int32_t length)
{
    ordinary.heldTensionShift = meanOf(shifts, samples);
    const bool fullLength = samples == length;
    ordinary.heldFromLength = fullLength ? length : 0;
    ordinary.heldFromShift = ordinary.tensionShift;
    ordinary.heldFromTarget = ordinary.tensionTarget;
    ordinary.heldFromSmoothing = ordinary.tensionSmoothing;
}
} // namespace

// One pass of the smoothing gives every shift the length test and the mean need.
void OrdinaryVoiceModel::holdTensionShift(OrdinaryVoiceState& ordinary)
{
    const int32_t untilPass = samplesUntilPass(ordinary);
    double shifts[energyRefreshInterval];
    smoothedShifts(ordinary, std::min(untilPass, energyRefreshInterval), shifts);
    int32_t length = energyRefreshInterval;
    while (length > 1
           && !(std::abs(shifts[std::min(length, untilPass) - 1] - ordinary.tensionShift) <= maxHeldShiftMove))
        length /= 2;
    ordinary.tensionHoldLength = length;
    const int32_t rest = untilPass % length;
    holdFrom(ordinary, shifts, rest == 0 ? length : rest, length);
}

int32_t OrdinaryVoiceModel::renewTensionHold(OrdinaryVoiceState& ordinary)
{
    const int32_t length = std::clamp(ordinary.tensionHoldLength, 1, energyRefreshInterval);
    const int32_t rest = samplesUntilPass(ordinary) % length;
    // A hold renewed from the state the last one was worked out from is the same hold.
    if (rest == 0 && !heldFromCurrentState(ordinary, length))
    {
        double shifts[energyRefreshInterval];
        smoothedShifts(ordinary, length, shifts);
        holdFrom(ordinary, shifts, length, length);
    }
    return rest == 0 ? length : rest;
}

int32_t OrdinaryVoiceModel::planHeldStretches(OrdinaryVoiceState& ordinary, int32_t first, int32_t limit,
                                              double* heldShifts)
{
    // The target only moves at a pass, which ends the run.
    const double shift = ordinary.tensionShift;
    const int32_t countdown = ordinary.energyCountdown;
    int32_t planned = 0;
    for (int32_t stretch = std::clamp(first, 1, limit); stretch > 0;)
    {
        for (int32_t t = 0; t < stretch; ++t)
        {
            heldShifts[planned + t] = ordinary.heldTensionShift;
            ordinary.tensionShift = smoothedShift(ordinary, ordinary.tensionShift);
        }
        ordinary.energyCountdown -= stretch;
        planned += stretch;
        stretch = planned < limit ? std::min(limit - planned, renewTensionHold(ordinary)) : 0;
    }
    ordinary.tensionShift = shift;
    ordinary.energyCountdown = countdown;
    return planned;
}

void OrdinaryVoiceModel::releasePartials(OrdinaryVoiceState& ordinary, double beta, double samples)
{
    ordinary.releaseDampingPoint = beta;
    ordinary.releaseSamples = samples;
    // The kernels ramp whole lane groups, so the targets reach the end of the last computed one.
    const int32_t count = std::clamp(ordinary.modeCount, 0, maxModesPerVoice);
    const int32_t live = std::clamp(ordinary.liveModeCount, 0, count);
    const int32_t computed = std::min(count, (live + modalLaneWidth - 1) / modalLaneWidth * modalLaneWidth);
    setReleaseTargets(ordinary, 0, computed);
    ordinary.pendingReleaseFrom = computed;
    ordinary.pendingReleaseTo = count;
}

void OrdinaryVoiceModel::wakePartials(OrdinaryVoiceState& ordinary)
{
    ModalBank& m = ordinary.modes;
    const int32_t count = std::clamp(ordinary.modeCount, 0, maxModesPerVoice);
    if (ordinary.pendingReleaseFrom < ordinary.pendingReleaseTo)
    {
        setReleaseTargets(ordinary, std::max(ordinary.pendingReleaseFrom, 0),
                          std::min(ordinary.pendingReleaseTo, maxModesPerVoice));
        ordinary.pendingReleaseFrom = ordinary.pendingReleaseTo = 0;
    }
    for (int32_t i = std::clamp(ordinary.liveModeCount, 0, count); i < count; ++i)
    {
        m.bridgeCoupling[i] = m.bridgeCouplingTarget[i];
        m.neckCoupling[i] = m.neckCouplingTarget[i];
        m.gain[i] = m.gainTarget[i];
        m.twinGain[i] = m.twinGainTarget[i];
    }
    ordinary.liveModeCount = count;
}

// Partials only decay between the events that excite them, so one that has fallen this far below
// the voice's starting level stays there: from the top of the bank down, such partials are set
// to rest and no longer computed. Never while the pick holds the string, a contact may push it, or
// a ramp moves the couplings and gains (which the kernels step only for computed partials).
void OrdinaryVoiceModel::trimSilentPartials(StringVoice& voice)
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const bool contactWindow = (ordinary.contactSamples > 0 || ordinary.contactEngaged) && !voice.releasing;
    if (contactWindow || ordinary.pickWidth > ordinary.pickPhase || voice.couplingRamp > 0 || voice.gainRamp > 0)
        return;
    const double floor = ordinary.startLevel * silentPartialLevel;
    const double heardFloor = ordinary.startHeardLevel * silentPartialHeard;
    ModalBank& m = ordinary.modes;
    int32_t live = std::clamp(ordinary.liveModeCount, 0, std::clamp(ordinary.modeCount, 0, maxModesPerVoice));
    while (live > 0)
    {
        const int32_t i = live - 1;
        const double level = std::abs(m.x[i]) + std::abs(m.y[i]) + std::abs(m.twinX[i]) + std::abs(m.twinY[i]);
        if (!(level < floor) || !(heardWeight(m, i) * level < heardFloor))
            break;
        m.x[i] = m.y[i] = m.twinX[i] = m.twinY[i] = 0.0;
        live = i;
    }
    ordinary.liveModeCount = live;
}

int32_t OrdinaryVoiceModel::endFadeSamples() const
{
    return std::max(2, static_cast<int32_t>(endFadeSeconds * sampleRate));
}

void OrdinaryVoiceModel::finishSample(StringVoice& voice, double bridge, double neck, bool energyPass,
                                      double tensionEnergy) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    voice.onsetGain += (1.0 - voice.onsetGain) * voice.onsetCoeff;
    if (energyPass)
    {
        ordinary.tensionTarget = tensionShiftOf(tensionEnergy, ordinary.tensionCoeff);
        ordinary.energyCountdown = energyRefreshInterval - 1;
    }
    ordinary.tensionShift = smoothedShift(ordinary, ordinary.tensionShift);
    if (energyPass)
    {
        holdTensionShift(ordinary);
        trimSilentPartials(voice);
    }

    double fade = 1.0;
    if (voice.fadeRemaining >= 1)
    {
        --voice.fadeRemaining;
        fade = countdownLevel(voice.fadeRemaining, voice.fadeLength) * voice.gain;
        if (voice.fadeRemaining == 0)
            voice.active = false;
    }
    voice.neckOut = fade * neck * voice.onsetGain;
    voice.bridgeOut = fade * bridge * voice.onsetGain;

    if (voice.releaseFadeRemaining > 0)
    {
        const double level = countdownLevel(voice.releaseFadeRemaining - 1, voice.releaseFadeLength);
        voice.bridgeOut *= level;
        voice.neckOut *= level;
        if (--voice.releaseFadeRemaining == 0)
            voice.active = false;
    }

    voice.outputFollower += (std::abs(voice.bridgeOut + voice.neckOut) - voice.outputFollower) * followerCoeff;

    if (voice.active && voice.fadeRemaining < 1 && voice.energy < silentEnergy && voice.outputFollower < silentOutput)
        voice.fadeLength = voice.fadeRemaining = endFadeSamples();
}

// The pick rests against the string as a one-sided spring with damping, its surface buzzThreshold
// below the fret point. From the bank's response (J0: how far a unit impulse moves the fret point
// this sample, J1: where the string would be without the contact) the penetration Q that balances
// the spring is solved in closed form, and one impulse along the fret-point shape applies it.
void OrdinaryVoiceModel::resolvePassiveContact(StringVoice& voice, const ModalStepSums& sums,
                                               OrdinaryVoiceSample& out) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const double j0 = sums.contactCompliance;
    if (j0 < minContactCompliance)
    {
        ordinary.contactEngaged = false;
        return;
    }
    const double obstacle = -ordinary.buzzThreshold;
    const double j1 = sums.freeDisplacement;
    const double displacement = sums.fretDisplacement;
    const double d = obstacle - j1;
    if (d <= 0.0 && obstacle - displacement <= 0.0)
    {
        ordinary.contactEngaged = false;
        return;
    }

    const double omega = 2.0 * pi * ordinary.modes.frequency[0] / sampleRate;
    const double z = ordinary.contactDamping / std::max(omega, minContactOmega) * j0;
    const double a = 1.0 + z;
    const double bk = j0 / a * 0.5 * ordinary.contactStiffness;
    double q = obstacle - (displacement + j1 * z) / a;
    if (!(d <= 0.0 && q <= 0.0))
    {
        const double c = bk + 1.0;
        const double e = std::max(d, 0.0);
        if (d >= 0.0 && q - bk * e >= 0.0)
            q = (q - bk * e) / c;
        else if (d <= 0.0)
            q = (d + q + std::sqrt(std::max(0.0, (d + q) * (d + q) - 4.0 * c * q * d))) / (2.0 * c);
        else
            q = (e + q - std::sqrt((e - q) * (e - q) + 4.0 * bk * e * e)) / 2.0;
    }

    const double impulse = (obstacle - q - displacement) / j0;
    ModalBank& m = ordinary.modes;
    const int32_t modeCount = std::clamp(ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < modeCount; ++i)
    {
        m.x[i] += m.fretWeight[i] * impulse * m.contactCos[i];
        m.y[i] -= m.fretWeight[i] * impulse * m.contactSin[i];
    }

    if (!ordinary.contactEngaged)
    {
        ++voice.buzzCount;
        out.fretContact = true;
        out.fretContactAmplitude =
            settings.fretNoise * fretNoiseLevel * std::min(1.0, std::sqrt(std::abs(omega * impulse)));
    }
    ordinary.contactEngaged = q > 0.0;
}

// Without the passive contact the fret is a hard stop: a string at the fret point below the
// threshold and moving down gets an impulse that takes its fret-point velocity just past zero.
void OrdinaryVoiceModel::strikeFret(StringVoice& voice, const ModalStepSums& sums, OrdinaryVoiceSample& out) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    if (ordinary.buzzCooldown > 0)
        --ordinary.buzzCooldown;
    if (ordinary.buzzCooldown != 0 || voice.buzzCount >= ordinary.buzzLimit
        || !(sums.fretDisplacement < -ordinary.buzzThreshold) || !(sums.fretVelocity < 0.0)
        || !(ordinary.fretWeightSum >= minFretWeightSum))
        return;

    const double impulse = -fretRestitution * sums.fretVelocity / ordinary.fretWeightSum;
    ModalBank& m = ordinary.modes;
    const int32_t modeCount = std::clamp(ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < modeCount; ++i)
        m.y[i] -= m.fretWeight[i] * impulse / m.harmonicRatio[i];
    ++voice.buzzCount;
    ordinary.buzzCooldown = std::max(1, static_cast<int32_t>(buzzCooldownSeconds * sampleRate));
    out.fretContact = true;
    out.fretContactAmplitude = settings.fretNoise * fretNoiseLevel
                               * std::min(1.0, std::sqrt(std::sqrt(ordinary.fretWeightSum) * std::abs(impulse)));
}

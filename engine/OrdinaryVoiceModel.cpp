#include "engine/OrdinaryVoiceModel.h"

#include "engine/AngleTrig.h"
#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/PickupCoupling.h"
#include "engine/SetUpClones.h"
#include "engine/StringPhysics.h"
#include "engine/VoiceConstants.h"

namespace
{
constexpr double bandFadeStart = 0.39;                // partials fade out above this fraction of the rate
constexpr double firstFretPoint = 0.9438743126816935; // 2^(-1/12) of the length from the bridge

// Each partial's shape at the first fret, where the fret contact acts: the same for every voice.
struct FirstFretShape
{
    double weights[maxModesPerVoice];
};

FirstFretShape makeFirstFretShape()
{
    FirstFretShape shape {};
    for (int32_t n = 1; n <= maxModesPerVoice; ++n)
    {
        const double npi = n * pi;
        shape.weights[n - 1] = std::sin(npi * firstFretPoint) * std::exp(-0.5 * (npi * 0.0022) * (npi * 0.0022));
    }
    return shape;
}

const FirstFretShape firstFretShape = makeFirstFretShape();
} // namespace

namespace
{
// The raised cosine's angle of a partial at relative (its frequency over the rate) in the band
// fade, and the partial's gain from the raised cosine of that angle: 1 below bandFadeStart, 0 from
// the limit, the raised cosine between.
inline double bandFadeAngle(double relative, double bandLimit)
{
    return (relative - bandFadeStart) * pi / (bandLimit - bandFadeStart);
}

inline double raisedCosine(double angleCos) { return 0.5 + 0.5 * angleCos; }

inline double bandFadeOf(double relative, double bandLimit, double raised)
{
    const bool below = relative < bandFadeStart;
    const bool beyond = relative >= bandLimit;
    const double faded = beyond ? 0.0 : raised;
    return below ? 1.0 : faded;
}

// The rotation angles of a partial bent to bentHz and of its twin, capped at the band limit.
inline double rotationAngle(double bentHz, double limitHz, double sampleRate)
{
    return std::min(bentHz, limitHz) * 2.0 * pi / sampleRate;
}

inline double twinRotationAngle(double bentHz, double twinRatio, double limitHz, double sampleRate)
{
    return std::min(limitHz, twinRatio * bentHz) * 2.0 * pi / sampleRate;
}

inline void setRotationCoefficients(ModalBank& m, int32_t i, double theta, double twinSin, double twinCos)
{
    m.rotCos[i] = m.radius[i] * m.unitCos[i];
    m.rotSin[i] = m.radius[i] * m.unitSin[i];
    m.inverseRatioSquared[i] = 1.0 / (m.harmonicRatio[i] * m.harmonicRatio[i]);
    m.twinRotCos[i] = m.twinRadius[i] * twinCos;
    m.twinRotSin[i] = m.twinRadius[i] * twinSin;
    m.tensionRate[i] = theta * m.tensionSensitivity[i];
}
} // namespace

void OrdinaryVoiceModel::setModeRotation(StringVoice& voice, int32_t i, double frequencyHz, double bend) const
{
    ModalBank& m = voice.ordinary.modes;
    const double bent = bend * frequencyHz;
    const double relative = bent / sampleRate;
    m.bandFade[i] =
        relative < bandFadeStart || relative >= modeBandLimit
            ? bandFadeOf(relative, modeBandLimit, 0.0)
            : bandFadeOf(relative, modeBandLimit, raisedCosine(cosOfAngle(bandFadeAngle(relative, modeBandLimit))));
    if (m.bandFade[i] != 1.0)
        voice.ordinary.bandFadeFrom = std::min(voice.ordinary.bandFadeFrom, i);

    const double limitHz = modeBandLimit * sampleRate;
    const double theta = rotationAngle(bent, limitHz, sampleRate);
    sinCosOfAngle(theta, m.unitSin[i], m.unitCos[i]);
    double twinSin = 0.0;
    double twinCos = 1.0;
    sinCosOfAngle(twinRotationAngle(bent, voice.ordinary.twinRatio, limitHz, sampleRate), twinSin, twinCos);
    setRotationCoefficients(m, i, theta, twinSin, twinCos);
}

TVG_SET_UP_CLONES void OrdinaryVoiceModel::setModeRotations(StringVoice& voice, int32_t count, double bend) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    ModalBank& m = ordinary.modes;
    const int32_t end = std::clamp(count, 0, maxModesPerVoice);
    const double sr = sampleRate;
    const double limitHz = modeBandLimit * sr;
    const double twinRatio = ordinary.twinRatio;
    double relative[maxModesPerVoice];
    double raised[maxModesPerVoice];
    double theta[maxModesPerVoice];
    double twinTheta[maxModesPerVoice];
    for (int32_t i = 0; i < end; ++i)
    {
        const double bent = bend * m.frequency[i];
        relative[i] = bent / sr;
        theta[i] = rotationAngle(bent, limitHz, sr);
        twinTheta[i] = twinRotationAngle(bent, twinRatio, limitHz, sr);
    }
    // The fade's angle lies in [0, pi] wherever its cosine is used; below the first partial that
    // reaches the fade it is not used at all.
    int32_t fadeStart = 0;
    while (fadeStart < end && relative[fadeStart] < bandFadeStart)
        raised[fadeStart++] = 1.0;
    for (int32_t i = fadeStart; i < end; ++i)
    {
        double fadeSin = 0.0;
        double fadeCos = 0.0;
        sinCosSeries(bandFadeAngle(relative[i], modeBandLimit), fadeSin, fadeCos);
        raised[i] = raisedCosine(fadeCos);
    }
    for (int32_t i = 0; i < end; ++i)
        m.bandFade[i] = bandFadeOf(relative[i], modeBandLimit, raised[i]);
    for (int32_t i = 0; i < end; ++i)
    {
        if (m.bandFade[i] != 1.0)
        {
            ordinary.bandFadeFrom = std::min(ordinary.bandFadeFrom, i);
            break;
        }
    }
    double twinSin[maxModesPerVoice];
    double twinCos[maxModesPerVoice];
    sinCosOfAngles(theta, end, m.unitSin, m.unitCos);
    sinCosOfAngles(twinTheta, end, twinSin, twinCos);
    for (int32_t i = 0; i < end; ++i)
        setRotationCoefficients(m, i, theta[i], twinSin[i], twinCos[i]);
}

void OrdinaryVoiceModel::setModeCouplingTargets(StringVoice& voice, int32_t i, double frequencyHz,
                                                const StringTuning& tuning) const
{
    ModalBank& m = voice.ordinary.modes;
    if (!inBand(frequencyHz))
    {
        m.bridgeCouplingTarget[i] = 0.0;
        m.neckCouplingTarget[i] = 0.0;
        return;
    }
    const int32_t n = i + 1;
    m.bridgeCouplingTarget[i] = (1.0 - settings.pickupBlend)
                                * pickupModeCoupling(settings, voice.modelString, settings.pickupTypeBridge, n,
                                                     frequencyHz, tuning.length, tuning.fundamental, settings.pickup);
    m.neckCouplingTarget[i] = settings.pickupBlend
                              * pickupModeCoupling(settings, voice.modelString, settings.pickupTypeNeck, n, frequencyHz,
                                                   tuning.length, tuning.fundamental, settings.pickupNeck);
}

double OrdinaryVoiceModel::tensionModulationAmount(const StringVoice& voice)
{
    const ModalBank& m = voice.ordinary.modes;
    const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    double energySum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        energySum += partialTensionEnergy(m, i);
    return tensionShiftOf(energySum, voice.ordinary.tensionCoeff);
}

double OrdinaryVoiceModel::tensionShiftOf(double energySum, double tensionCoeff)
{
    return std::sqrt(1.0 + std::min(energySum * tensionCoeff, maxTensionStretch)) - 1.0;
}

// How far the string swings (relative to the scale) sets how much its pitch rises with its
// vibration energy; the stretch is smoothed over 1.5 ms.
void OrdinaryVoiceModel::setTensionCoefficients(StringVoice& voice, const StringTuning& tuning) const
{
    const bool bass = isRange(settings.guitarRange, GuitarRange::bass);
    const double swing = (bass ? 0.011 : 0.008) * tuning.length / (settings.scaleLength * metresPerInch);
    voice.ordinary.tensionCoeff =
        (2.0 * pi * 1e11 * tuning.coreDiameter * tuning.coreDiameter * 0.25 * pi * pi * swing * swing)
        / std::max(1e-12, 8.0 * tuning.tension * tuning.length * tuning.length);
    voice.ordinary.tensionSmoothing = 1.0 - std::exp(-1.0 / (0.0015 * sampleRate));
}

// A muting hand damps each partial by how much it moves under the hand: 60 dB in 0.55, 0.18 or
// 0.065 s for the light, medium and heavy mute, shortened where the partial's shape is large.
double OrdinaryVoiceModel::muteDampingFor(TechniqueCode technique, int32_t n) const
{
    if (!isPalmMute(technique))
        return 1.0;
    const double muteSeconds = technique == TechniqueCode::LightMute    ? 0.55
                               : technique == TechniqueCode::MediumMute ? 0.18
                                                                        : 0.065;
    const double s = std::sin(0.12 * (n * pi));
    return std::exp(-(1.1 * s * s + 0.55) * ln1000 / (muteSeconds * sampleRate));
}

void OrdinaryVoiceModel::clearContacts(StringVoice& voice)
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    ordinary.pickPhase = ordinary.pickWidth;
    ordinary.contactEngaged = false;
    ordinary.passiveContact = false;
    ordinary.contactSamples = 0;
    ordinary.buzzCooldown = 0;
    ordinary.fretWeightSum = 0.0;
    ordinary.contactStiffness = 0.0;
    ordinary.contactDamping = 0.0;
    ModalBank& m = ordinary.modes;
    for (int32_t i = 0; i < maxModesPerVoice; ++i)
    {
        m.fretWeight[i] = 0.0;
        m.contactCos[i] = 0.0;
        m.contactSin[i] = 0.0;
    }
}

// A bank of partials excited as a pick leaves the string. Each partial's amplitude follows the
// pluck point, the pick's width and the string's brightness; the pick still holds the string for
// a short release ramp, so every partial starts displaced toward its held position. Losses,
// pickup couplings and the fret-contact shape complete the partial.
TVG_SET_UP_CLONES void OrdinaryVoiceModel::setUpBank(StringVoice& voice, const StringTuning& tuning, double bend,
                                                     uint32_t& stream) const
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const double b = settings.brightness;
    const bool bass = isRange(settings.guitarRange, GuitarRange::bass);
    const double v = voice.velocity;
    const double sr = sampleRate;
    const TechniqueCode technique = voice.technique;
    const bool legatoStart = technique == TechniqueCode::LegatoSlide || technique == TechniqueCode::SlideIn;
    const double f0 = tuning.fundamental;
    const double gauge = tuning.outerDiameter;

    ordinary.hardness = smoothFade((v - 0.82) / 0.18);
    ordinary.unityPartialGains = muteDampingFor(technique, 1) == 1.0; // the mute techniques damp every partial
    ordinary.passiveContact =
        technique == TechniqueCode::NormalPick && ordinary.hardness > 0.0 && settings.ordinaryPassiveContact;
    voice.onsetCoeff = legatoStart ? 1.0 - std::exp(-1.0 / (0.018 * sr))
                                   : 1.0 - std::exp(-1.0 / ((0.00015 * (1.0 - b) + 0.000075) * sr));

    const double bassWidth = bass ? std::clamp(gauge / 0.002667, 0.45, 1.5) * (3.0 * (1.0 - b) + 2.8) : 1.0;
    ordinary.pickWidth = std::max(2.0, std::clamp(std::sqrt(gauge / 0.0005), 0.75, 1.4)
                                           * (0.00048 * (1.0 - b) + 0.00014) * (1.2 - 0.65 * v) * bassWidth * sr);
    ordinary.pickPhase = legatoStart ? ordinary.pickWidth : 0.5;
    ordinary.thumpMix = bass ? 0.35 : 0.0;
    ordinary.thumpWidth = std::max(2.0, 0.00015 * sr);
    ordinary.smoothRelease = false;

    setTensionCoefficients(voice, tuning);

    if (ordinary.hardness > 0.0 && !settings.fretless)
    {
        double contactSeconds = bass ? 0.18 : 0.35;
        if (technique == TechniqueCode::NormalPick)
        {
            const double cycles = settings.ordinaryContactCycles / f0;
            contactSeconds = cycles < settings.ordinaryContactSeconds ? cycles : settings.ordinaryContactSeconds;
        }
        ordinary.contactSamples = static_cast<int32_t>(contactSeconds * sr);
    }
    ordinary.buzzLimit = bass ? 24 : 64;

    const double amplitude = std::pow(v, 1.22) * 0.29 * (1.0 + 0.25 * ordinary.hardness);
    const double twinShare = 0.13 + 0.05 * randomUnit(stream);
    const double positionWeight =
        settings.stringCount <= 1 ? 0.5 : 1.0 - static_cast<double>(voice.modelString) / (settings.stringCount - 1);
    ordinary.buzzThreshold = (0.002 * positionWeight + 0.007) / std::max(ordinary.hardness, 0.002);

    const double detune = std::exp2(voice.detuneCents / 1200.0);
    const double pluck = voice.pluckPosition;
    const double pickSpread = ((1.0 - b) * (1.0 - b) * 0.017 + 0.002) * (1.42 - 0.75 * v) * (bass ? 2.0 : 1.0);
    const double brightnessHz = b * 11600.0 * (0.75 * v * v + 0.25) + 1900.0;
    double held = (1.0 + std::cos(pi / (4.0 * ordinary.pickWidth))) / 2.0;
    if (bass)
        held = 0.65 * held + 0.35 * (1.0 + std::cos(pi / (4.0 * ordinary.thumpWidth))) / 2.0;

    ModalBank& m = ordinary.modes;
    ordinary.fretWeightSum = 0.0;
    voice.energy = 0.0;
    // Every partial's frequency in one loop that vectorises, then the ones below the band's top.
    double frequencies[maxModesPerVoice];
    for (int32_t i = 0; i < maxModesPerVoice; ++i)
        frequencies[i] = partialFrequency(tuning, i + 1, detune);
    int32_t count = 0;
    while (count < maxModesPerVoice && inBand(frequencies[count]))
        ++count;
    for (int32_t i = 0; i < count; ++i)
        m.frequency[i] = m.targetFrequency[i] = frequencies[i];
    ordinary.modeCount = count;

    // Everything that follows the partial number alone comes from recurrences and tables, and the
    // rest runs as loops over the partials that vectorise, the losses' exponentials included (a
    // short series). The chains of dependent steps run in one loop, so they overlap instead of
    // each waiting for the one before: the harmonic sines of the pluck point and of both pickups'
    // windows and coils, the pick's Gaussian, exp(-spread n^2), and the stream's draws in the order
    // the partials take them (each partial's variation, then its loss jitter).
    const PickupTurns bridgeTurns =
        pickupTurns(settings, voice.modelString, settings.pickupTypeBridge, tuning.length, settings.pickup);
    const PickupTurns neckTurns =
        pickupTurns(settings, voice.modelString, settings.pickupTypeNeck, tuning.length, settings.pickupNeck);
    const ModeLossTerms lossTerms = prepareModeLoss(settings, sr, tuning, voice.modelString);
    const bool lossDraw = modeLossDraws(lossTerms);
    const double spread = 0.5 * (pickSpread * pi) * (pickSpread * pi);
    double spreadGain = std::exp(-spread);
    double spreadStep = std::exp(-3.0 * spread);
    const double spreadStepRatio = std::exp(-2.0 * spread);

    double pluckSines[maxModesPerVoice];
    double bridgeSines[3][maxModesPerVoice];
    double neckSines[3][maxModesPerVoice];
    double spreadGains[maxModesPerVoice];
    double variationDraws[maxModesPerVoice];
    double lossDraws[maxModesPerVoice];
    const double angles[7] = { pi * pluck,          bridgeTurns.angles[0], bridgeTurns.angles[1], bridgeTurns.angles[2],
                               neckTurns.angles[0], neckTurns.angles[1],   neckTurns.angles[2] };
    harmonicSinesSideBySide(
        angles, count,
        { pluckSines, bridgeSines[0], bridgeSines[1], bridgeSines[2], neckSines[0], neckSines[1], neckSines[2] },
        [&](int32_t i) __attribute__((always_inline)) {
            spreadGains[i] = spreadGain;
            spreadGain *= spreadStep;
            spreadStep *= spreadStepRatio;
            variationDraws[i] = nextRandomUnit(stream);
            lossDraws[i] = lossDraw ? nextRandomUnit(stream) : 0.0;
        });

    pickupCouplingsFromSines(bridgeTurns, count, bridgeSines[0], { bridgeSines[1], bridgeSines[2] }, m.frequency, f0,
                             m.bridgeCouplingTarget);
    pickupCouplingsFromSines(neckTurns, count, neckSines[0], { neckSines[1], neckSines[2] }, m.frequency, f0,
                             m.neckCouplingTarget);
    // Every partial below count is in the band, so each is heard at the blend's share.
    const double bridgeShare = 1.0 - settings.pickupBlend;
    const double neckShare = settings.pickupBlend;
    for (int32_t i = 0; i < count; ++i)
    {
        m.bridgeCouplingTarget[i] = bridgeShare * m.bridgeCouplingTarget[i];
        m.neckCouplingTarget[i] = neckShare * m.neckCouplingTarget[i];
    }

    const double variation = settings.variation;
    double phi[maxModesPerVoice];
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t n = i + 1;
        const double f = m.frequency[i];
        double shape = 2.0 * pluckSines[i] / ((1.0 - pluck) * n * n * pi * pi * pluck);
        shape *= spreadGains[i];
        const double ratio = f / brightnessHz;
        shape /= std::sqrt(1.0 + ratio * ratio * ratio * ratio);
        shape *= amplitude;
        shape *= 1.0 + variation * (2.0 * variationDraws[i] - 1.0) * 0.045;
        m.pickDisplacement[i] = shape;
        m.twinPickDisplacement[i] = twinShare * shape;
        phi[i] = f * pi / sr;
        m.fretWeight[i] = firstFretShape.weights[i];
        m.harmonicRatio[i] = f / f0;
        m.bridgeCoupling[i] = m.bridgeCouplingTarget[i];
        m.neckCoupling[i] = m.neckCouplingTarget[i];
    }

    // The partials start a half-sample turn along, displaced toward the pick's held position.
    double phiSin[maxModesPerVoice];
    double phiCos[maxModesPerVoice];
    sinCosOfAngles(phi, count, phiSin, phiCos);
    for (int32_t i = 0; i < count; ++i)
    {
        const double shape = m.pickDisplacement[i];
        const double heldPart = held * shape;
        const double rest = shape - heldPart;
        m.x[i] = rest * phiCos[i] + heldPart;
        m.y[i] = rest * phiSin[i];
        m.twinX[i] = twinShare * m.x[i];
        m.twinY[i] = twinShare * m.y[i];
    }

    computeModeLosses(settings, lossTerms, count, m.frequency, lossDraws, m.tensionSensitivity, m.radius, m.twinRadius);
    for (int32_t i = 0; i < count; ++i)
        m.muteDamping[i] = muteDampingFor(technique, i + 1);
    setModeRotations(voice, count, bend);

    // The bank's sums in one pass: four independent chains, each added in partial order.
    double fretWeightSum = 0.0;
    double energy = 0.0;
    double heardLevel = 0.0;
    double tensionEnergy = 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        fretWeightSum += m.fretWeight[i] * m.fretWeight[i];
        const double level = std::abs(m.x[i]) + std::abs(m.y[i]) + std::abs(m.twinX[i]) + std::abs(m.twinY[i]);
        energy += level;
        heardLevel += heardWeight(m, i) * level;
        tensionEnergy += partialTensionEnergy(m, i);
    }
    ordinary.fretWeightSum = fretWeightSum;
    voice.energy = energy;

    const bool configured = technique == TechniqueCode::NormalPick;
    const double stiffness = configured ? settings.ordinaryContactStiffness : 12000.0;
    const double resistance = configured ? settings.ordinaryContactResistance : 0.16;
    const double weightNorm = std::max(1.0, ordinary.fretWeightSum);
    ordinary.contactStiffness = (stiffness / f0) * (stiffness / f0) / weightNorm;
    ordinary.contactDamping = std::sqrt(ordinary.contactStiffness / weightNorm) * resistance;

    ordinary.tensionShift = ordinary.tensionTarget = tensionShiftOf(tensionEnergy, ordinary.tensionCoeff);
    holdTensionShift(ordinary);
    ordinary.liveModeCount = ordinary.modeCount;
    ordinary.startLevel = voice.energy;
    ordinary.startHeardLevel = heardLevel;
}

#include "engine/StringEngine.h"

#include "engine/AngleTrig.h"
#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/PickupCoupling.h"
#include "engine/StringPhysics.h"
#include "engine/VoiceConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double modeBandLimit = 0.465;    // partials at or above this fraction of the rate are silent
constexpr double bandFadeStart = 0.39;     // ... and fade out above this one
constexpr double chokeSeconds = 0.014;     // a choked voice falls 60 dB in this time
constexpr double slideInSemitones = -4.0;
constexpr double slideInSeconds = 0.09;
constexpr double firstFretPoint = 0.9438743126816935; // 2^(-1/12) of the length from the bridge

// A strum note striking a ringing string again adds a fresh pluck to the old vibration: the new
// pluck's shape, tapered toward high partials, scaled against the old motion.
constexpr double samePitchTolerance = 0.000001;
constexpr double restrikeTaper = 0.0004;
constexpr double restrikeStrength = -0.12;
constexpr double restrikeMinimumWeight = 0.000000000001;

// Salts of the per-voice random words.
constexpr uint32_t voiceStreamSalt = 0x165667B1u;
constexpr uint32_t voiceRandomSalt = 0xB5297A4Du;
constexpr uint32_t clickSeedSalt = 0x68E31DA4u;
constexpr uint32_t thumpSeedSalt = 0xDE731BF9u;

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

// Frequency of partial n on a stiff string.
double partialFrequency(const StringTuning& tuning, int32_t n, double detuneFactor)
{
    const double b = tuning.inharmonicity;
    const double nn = static_cast<double>(n) * n;
    return std::sqrt((b * nn + 1.0) / (b + 1.0)) * tuning.fundamental * n * detuneFactor;
}
} // namespace

double StringEngine::bendFactor(const StringVoice& voice) const
{
    if (SourceKey::fromEditor(voice.sourceKey) || voice.channel < 0 || voice.channel >= midiChannelCount)
        return 1.0;
    return std::exp2(static_cast<double>(channelNotes.bend(voice.channel)) / 12.0);
}

void StringEngine::setModeRotation(StringVoice& voice, int32_t i, double frequencyHz, double bend) const
{
    ModalBank& m = voice.ordinary.modes;
    const double bent = bend * frequencyHz;
    const double relative = bent / sampleRate;
    if (relative < bandFadeStart)
        m.bandFade[i] = 1.0;
    else if (relative >= modeBandLimit)
        m.bandFade[i] = 0.0;
    else
        m.bandFade[i] = 0.5 + 0.5 * cosOfAngle((relative - bandFadeStart) * pi / (modeBandLimit - bandFadeStart));
    if (m.bandFade[i] != 1.0)
        voice.ordinary.bandFadeFrom = std::min(voice.ordinary.bandFadeFrom, i);

    const double limitHz = modeBandLimit * sampleRate;
    const double theta = std::min(bent, limitHz) * 2.0 * pi / sampleRate;
    sinCosOfAngle(theta, m.unitSin[i], m.unitCos[i]);
    m.rotCos[i] = m.radius[i] * m.unitCos[i];
    m.rotSin[i] = m.radius[i] * m.unitSin[i];
    m.inverseRatioSquared[i] = 1.0 / (m.harmonicRatio[i] * m.harmonicRatio[i]);
    const double twinTheta = std::min(limitHz, voice.ordinary.twinRatio * bent) * 2.0 * pi / sampleRate;
    double twinSin = 0.0;
    double twinCos = 1.0;
    sinCosOfAngle(twinTheta, twinSin, twinCos);
    m.twinRotCos[i] = m.twinRadius[i] * twinCos;
    m.twinRotSin[i] = m.twinRadius[i] * twinSin;
    m.tensionRate[i] = theta * m.tensionSensitivity[i];
}

void StringEngine::setModeCouplingTargets(StringVoice& voice, int32_t i, double frequencyHz,
                                          const StringTuning& tuning) const
{
    ModalBank& m = voice.ordinary.modes;
    if (!(frequencyHz < modeBandLimit * sampleRate))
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
                              * pickupModeCoupling(settings, voice.modelString, settings.pickupTypeNeck, n,
                                                   frequencyHz, tuning.length, tuning.fundamental, settings.pickupNeck);
}

void StringEngine::setModeCouplingTargets(StringVoice& voice, int32_t count, const StringTuning& tuning) const
{
    ModalBank& m = voice.ordinary.modes;
    const int32_t n = std::clamp(count, 0, maxModesPerVoice);
    pickupModeCouplings(settings, voice.modelString, settings.pickupTypeBridge, n, m.frequency, tuning.length,
                        tuning.fundamental, settings.pickup, m.bridgeCouplingTarget);
    pickupModeCouplings(settings, voice.modelString, settings.pickupTypeNeck, n, m.frequency, tuning.length,
                        tuning.fundamental, settings.pickupNeck, m.neckCouplingTarget);
    for (int32_t i = 0; i < n; ++i)
    {
        const bool heard = m.frequency[i] < modeBandLimit * sampleRate;
        m.bridgeCouplingTarget[i] = heard ? (1.0 - settings.pickupBlend) * m.bridgeCouplingTarget[i] : 0.0;
        m.neckCouplingTarget[i] = heard ? settings.pickupBlend * m.neckCouplingTarget[i] : 0.0;
    }
}

uint32_t StringEngine::voiceRandomStream(int32_t note, int32_t modelString, double velocity, uint32_t salt)
{
    if (! settings.seedLock)
        return xorshift32Step(randomA);
    const auto velocityWord = static_cast<uint32_t>(std::round(velocity * 16383.0));
    const uint32_t word = (velocityWord * 0xC2B2AE35u) ^ (static_cast<uint32_t>(note + 1) * 0x85EBCA6Bu)
                          ^ static_cast<uint32_t>(settings.seed) ^ (static_cast<uint32_t>(modelString + 1) * 0x27D4EB2Du);
    return saltedMix(word, salt);
}

double StringEngine::tensionModulationAmount(const StringVoice& voice) const
{
    const ModalBank& m = voice.ordinary.modes;
    const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    double energySum = 0.0;
    for (int32_t i = 0; i < count; ++i)
    {
        const double nn = static_cast<double>(i + 1) * (i + 1);
        energySum += nn * (m.x[i] * m.x[i] + m.y[i] * m.y[i] + m.twinX[i] * m.twinX[i] + m.twinY[i] * m.twinY[i]);
    }
    return std::sqrt(1.0 + std::min(energySum * voice.ordinary.tensionCoeff, maxTensionStretch)) - 1.0;
}

// How far the string swings (relative to the scale) sets how much its pitch rises with its
// vibration energy; the stretch is smoothed over 1.5 ms.
void StringEngine::setTensionCoefficients(StringVoice& voice, const StringTuning& tuning) const
{
    const bool bass = isRange(settings.guitarRange, GuitarRange::bass);
    const double swing = (bass ? 0.011 : 0.008) * tuning.length / (settings.scaleLength * metresPerInch);
    voice.ordinary.tensionCoeff = (2.0 * pi * 1e11 * tuning.coreDiameter * tuning.coreDiameter * 0.25 * pi * pi * swing * swing)
                         / std::max(1e-12, 8.0 * tuning.tension * tuning.length * tuning.length);
    voice.ordinary.tensionSmoothing = 1.0 - std::exp(-1.0 / (0.0015 * sampleRate));
}

StringVoice* StringEngine::startVoice(int32_t channel, int32_t string, uint64_t sourceKey, TechniqueCode technique,
                                      double pitch, float velocity)
{
    if (channel < 0 || channel >= midiChannelCount || !std::isfinite(pitch) || !std::isfinite(velocity))
        return nullptr;
    if (!isPlayableTechnique(technique))
        technique = TechniqueCode::NormalPick;
    if (string < 0)
        string = -1;
    const double v = clamp01(velocity);
    const int32_t note = static_cast<int32_t>(std::clamp(std::round(pitch), 0.0, 127.0));

    // Choke: whatever rings on this string dies within 14 ms.
    if (string >= 0)
    {
        const double chokeGain = std::exp(-ln1000 / (chokeSeconds * sampleRate));
        for (int32_t i = 0; i < voicePool.activeCount(); ++i)
        {
            StringVoice& other = voicePool.voice(voicePool.activeSlot(i));
            if (other.string != string)
                continue;
            other.held = false;
            other.releasing = true;
            other.dampingGain = chokeGain;
            if (other.slapModel)
                other.slap.clearContactState();
        }
    }

    if (voicePool.activeBelow128() >= settings.voices)
        stealVoice(chooseStealVictim());

    int32_t slot = -1;
    for (int32_t s = 0; s < noteSlotCount; ++s)
    {
        if (!voicePool.voice(s).active)
        {
            slot = s;
            break;
        }
    }
    if (slot < 0)
        return nullptr;

    StringVoice& voice = voicePool.voice(slot);
    voice.resetToIdle();
    insertActiveVoice(slot);
    voice.held = true;

    voice.note = note;
    voice.pitch = pitch;
    voice.sourceKey = sourceKey;
    voice.technique = technique;
    voice.channel = channel;
    voice.string = string;
    if (string < 0)
    {
        // A free voice borrows the physics of the highest string that reaches down to its note.
        voice.modelString = 0;
        for (int32_t s = 0; s < settings.stringCount; ++s)
        {
            const int32_t open = openStringNote(settings, s);
            if (open >= 0 && open <= note)
                voice.modelString = s;
        }
        voice.fret = -1;
        voice.fretPosition = voice.fretTarget = voice.lastDragFret = -1.0;
        voice.targetFret = -1;
    }
    else
    {
        voice.modelString = string;
        const int32_t open = openStringNote(settings, string);
        const int32_t base = open >= 0 ? open : -1;
        voice.fret = note - base;
        voice.fretPosition = voice.fretTarget = voice.lastDragFret = pitch - base;
        voice.targetFret = voice.fret;
    }

    voice.serial = voicePool.nextSerial();
    voice.startSerial = channelNotes.latestPress();
    voice.startClock = voice.lastDragClock = sampleClock;
    voice.velocity = v;
    if (sourceKey == 0)
        channelNotes.linkVoice(channel, note, voice.serial);

    uint32_t stream = voiceRandomStream(note, voice.modelString, v, voiceStreamSalt);

    const double pluckDraw = nextRandomUnit(randomB);
    voice.pluckPosition = settings.pluckMin + (settings.pluckMax - settings.pluckMin) * pluckDraw;

    voice.detuneCents = (2.0 * nextRandomUnit(stream) - 1.0) * settings.variation * 0.55;
    voice.ordinary.twinRatio = 1.0 + (0.8 + 0.4 * nextRandomUnit(stream)) * (settings.variation * 0.0002 + 0.000055);
    xorshift32Step(stream);
    voice.random = saltedMix(stream, voiceRandomSalt);

    if (usesSlapModel(technique))
    {
        slapModel.setUp(voice, stream, channelNotes.bend(voice.channel));
        if (voice.fret > 0)
            lastFret = voice.fret;
        return &voice;
    }

    setUpOrdinaryVoice(voice, stream);
    return &voice;
}

// Ordinary voice set-up: a bank of partials excited as a pick leaves the string. Each partial's
// amplitude follows the pluck point, the pick's width and the string's brightness; the pick
// still holds the string for a short release ramp, so every partial starts displaced toward its
// held position. Losses, pickup couplings and the fret-contact shape complete the partial.
void StringEngine::setUpOrdinaryVoice(StringVoice& voice, uint32_t& stream)
{
    OrdinaryVoiceState& ordinary = voice.ordinary;
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    const double b = settings.brightness;
    const bool bass = isRange(settings.guitarRange, GuitarRange::bass);
    const double v = voice.velocity;
    const double sr = sampleRate;
    const TechniqueCode technique = voice.technique;
    const bool legatoStart = technique == TechniqueCode::LegatoSlide || technique == TechniqueCode::SlideIn;
    const double f0 = tuning.fundamental;
    const double gauge = tuning.outerDiameter;

    ordinary.hardness = smoothFade((v - 0.82) / 0.18);
    ordinary.unityPartialGains = muteDampingFor(technique, 1, sr) == 1.0; // the mute techniques damp every partial
    ordinary.passiveContact = technique == TechniqueCode::NormalPick && ordinary.hardness > 0.0 && settings.ordinaryPassiveContact;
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
    const double positionWeight = settings.stringCount <= 1
                                      ? 0.5
                                      : 1.0 - static_cast<double>(voice.modelString) / (settings.stringCount - 1);
    ordinary.buzzThreshold = (0.002 * positionWeight + 0.007) / std::max(ordinary.hardness, 0.002);

    const double bend = bendFactor(voice);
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
    int32_t count = 0;
    while (count < maxModesPerVoice)
    {
        const double f = partialFrequency(tuning, count + 1, detune);
        if (!(f < modeBandLimit * sr))
            break;
        m.frequency[count] = m.targetFrequency[count] = f;
        ++count;
    }
    ordinary.modeCount = count;

    // Everything that follows the partial number alone comes from recurrences and tables, so the
    // loop below calls the library only for the losses' exponentials.
    double pluckSines[maxModesPerVoice];
    harmonicSines(pi * pluck, count, pluckSines);
    const double spread = 0.5 * (pickSpread * pi) * (pickSpread * pi); // the pick's Gaussian: exp(-spread n^2)
    double spreadGain = std::exp(-spread);
    double spreadStep = std::exp(-3.0 * spread);
    const double spreadStepRatio = std::exp(-2.0 * spread);
    setModeCouplingTargets(voice, count, tuning);
    const ModeLossTerms lossTerms = prepareModeLoss(settings, sr, tuning, voice.modelString);

    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t n = i + 1;
        const double f = m.frequency[i];

        double shape = 2.0 * pluckSines[i] / ((1.0 - pluck) * n * n * pi * pi * pluck);
        shape *= spreadGain;
        spreadGain *= spreadStep;
        spreadStep *= spreadStepRatio;
        const double ratio = f / brightnessHz;
        shape /= std::sqrt(1.0 + ratio * ratio * ratio * ratio);
        shape *= amplitude;
        shape *= 1.0 + settings.variation * (2.0 * nextRandomUnit(stream) - 1.0) * 0.045;
        m.pickDisplacement[i] = shape;

        const double heldPart = held * shape;
        const double rest = shape - heldPart;
        double phiSin = 0.0;
        double phiCos = 1.0;
        sinCosOfAngle(f * pi / sr, phiSin, phiCos);
        m.x[i] = rest * phiCos + heldPart;
        m.y[i] = rest * phiSin;
        m.twinPickDisplacement[i] = twinShare * shape;
        m.twinX[i] = twinShare * m.x[i];
        m.twinY[i] = twinShare * m.y[i];

        m.fretWeight[i] = firstFretShape.weights[i];
        m.harmonicRatio[i] = f / f0;
        ordinary.fretWeightSum += m.fretWeight[i] * m.fretWeight[i];

        m.bridgeCoupling[i] = m.bridgeCouplingTarget[i];
        m.neckCoupling[i] = m.neckCouplingTarget[i];

        const ModeLoss loss = computeModeLoss(settings, lossTerms, stream, n, f);
        m.radius[i] = loss.radius;
        m.twinRadius[i] = loss.twinRadius;
        m.tensionSensitivity[i] = loss.tensionSensitivity;

        m.muteDamping[i] = muteDampingFor(technique, n, sr);

        setModeRotation(voice, i, f, bend);
        voice.energy += std::abs(m.x[i]) + std::abs(m.y[i]) + std::abs(m.twinX[i]) + std::abs(m.twinY[i]);
    }

    const bool configured = technique == TechniqueCode::NormalPick;
    const double stiffness = configured ? settings.ordinaryContactStiffness : 12000.0;
    const double resistance = configured ? settings.ordinaryContactResistance : 0.16;
    const double weightNorm = std::max(1.0, ordinary.fretWeightSum);
    ordinary.contactStiffness = (stiffness / f0) * (stiffness / f0) / weightNorm;
    ordinary.contactDamping = std::sqrt(ordinary.contactStiffness / weightNorm) * resistance;

    ordinary.tensionShift = ordinary.tensionTarget = tensionModulationAmount(voice);

    if (voice.fret > 0)
        lastFret = voice.fret;

    if (legatoStart)
    {
        if (technique == TechniqueCode::SlideIn)
            startSlide(voice, true, slideInSemitones, slideInSeconds);
        return;
    }

    // Pick attack: a bright click and a soft thump pulse.
    const bool fretboardSource = SourceKey::soundsFromFretboard(voice.sourceKey);
    allocateContactNoise(ContactNoiseType::PickAttack, voice.channel, static_cast<int32_t>(0.0035 * sr),
                         saltedMix(stream, clickSeedSalt), fretboardSource,
                         (1.0 + 1.15 * ordinary.hardness) * settings.pickNoise * 0.055 * v * v,
                         0.25 + 0.12 * voice.modelString);

    const int32_t thumpLength = static_cast<int32_t>(0.032 * sr);
    uint32_t thumpSeed = saltedMix(stream, thumpSeedSalt);
    const double thumpAmplitude = std::pow(v, 1.2) * settings.pickNoise * 0.03
                                  * std::clamp(std::sqrt(gauge / 0.0007), 0.65, 1.5)
                                  * std::min(1.0, 0.032 * sr / std::max(1, thumpLength));
    ContactNoiseBurst* thump = allocateContactNoise(ContactNoiseType::PickAttack, voice.channel, thumpLength,
                                                    thumpSeed, fretboardSource, thumpAmplitude, 0.0);
    if (thump != nullptr)
    {
        thump->pulse = true;
        thump->sourceKey = voice.sourceKey;
        thump->pulseSign = nextRandomUnit(thumpSeed) < 0.5 ? -1.0 : 1.0;
    }
}

void StringEngine::startSlide(StringVoice& voice, bool towardTarget, double semitones, double seconds)
{
    const double p = voice.pitch;
    const bool hasString = voice.string >= 0;
    const int32_t open = hasString ? openStringNote(settings, voice.string) : -1;
    const double o = open >= 0 ? open : -1.0;
    double q = p + semitones;
    if (hasString && q < o)
        q = o;
    const StringTuning offsetTuning = tuneString(settings, voice.string, voice.modelString, q);
    const StringTuning ownTuning = tuneString(settings, voice.string, voice.modelString, p);

    voice.glideRemaining = voice.couplingRamp = samplesFor(seconds, sampleRate, 8);
    voice.glideCountdown = 0;
    voice.slideActive = true;
    if (hasString)
    {
        const double from = towardTarget ? q : p;
        const double to = towardTarget ? p : q;
        voice.fretPosition = voice.slidePosition = from - o;
        voice.fretTarget = to - o;
    }

    const double bend = bendFactor(voice);
    const double detune = std::exp2(voice.detuneCents / 1200.0);
    ModalBank& m = voice.ordinary.modes;
    const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < count; ++i)
    {
        const double offsetHz = partialFrequency(offsetTuning, i + 1, detune);
        if (towardTarget)
        {
            m.frequency[i] = offsetHz;
            setModeCouplingTargets(voice, i, m.targetFrequency[i], ownTuning);
        }
        else
        {
            m.targetFrequency[i] = offsetHz;
            setModeCouplingTargets(voice, i, offsetHz, offsetTuning);
        }
        setModeRotation(voice, i, m.frequency[i], bend);
    }
}

StringVoice* StringEngine::startGestureVoice(int32_t string, uint64_t key, TechniqueCode technique, double pitch,
                                             float velocity)
{
    if (string < 0 || string >= maxStringSlots)
        return nullptr;
    stringGestureKey[string] = key;
    channelNotes.countPress();
    return startVoice(0, string, key, technique, pitch, velocity);
}

// A strum note either starts a voice or, when the same note still rings on its string from the
// channel's last strum with the same technique, strikes that string again without a new slot.
StringVoice* StringEngine::playStrumNote(int32_t channelIndex, int32_t string, uint64_t key,
                                         TechniqueCode technique, double pitch, float velocity)
{
    channelNotes.countPress();
    const bool slapTechnique = technique == TechniqueCode::ForceSlap || technique == TechniqueCode::ForcePop;
    if (slapTechnique || technique == TechniqueCode::NormalPick)
    {
        for (int32_t slot = 0; slot < noteSlotCount; ++slot)
        {
            const StringVoice& ringing = voicePool.voice(slot);
            if (ringing.active && !ringing.releasing && SourceKey::isStrum(ringing.sourceKey)
                && ringing.channel == channelIndex && ringing.string == string
                && std::abs(ringing.pitch - pitch) < samePitchTolerance && ringing.slapModel == slapTechnique
                && ringing.technique == technique)
                return restrike(slot, channelIndex, string, key, technique, pitch, velocity);
        }
    }
    return startVoice(channelIndex, string, key, technique, pitch, velocity);
}

// The ringing voice is set aside, its slot restarted with the new pluck, and the old motion carried
// into the new partials (or the slap model's modes) so the string does not restart from rest.
StringVoice* StringEngine::restrike(int32_t slot, int32_t channelIndex, int32_t string, uint64_t key,
                                    TechniqueCode technique, double pitch, float velocity)
{
    StringVoice& old = *scratchVoice;
    old = voicePool.voice(slot);
    removeActiveVoice(slot);
    StringVoice* fresh = startVoice(channelIndex, string, key, technique, pitch, velocity);
    if (fresh == nullptr)
        return nullptr;

    if (fresh->slapModel)
        SlapModelVoice::transferModalState(*fresh, old);
    else if (technique == TechniqueCode::NormalPick)
    {
        const int32_t count = std::clamp(std::min(old.ordinary.modeCount, fresh->ordinary.modeCount), 0, maxModesPerVoice);
        const double p = fresh->pluckPosition;
        double weights[maxModesPerVoice];
        double sum = 0.0;
        double weightSum = 0.0;
        const ModalBank& from = old.ordinary.modes;
        ModalBank& to = fresh->ordinary.modes;
        for (int32_t i = 0; i < count; ++i)
        {
            const double k = i + 1;
            weights[i] = std::sin(k * pi * p) * std::exp(-restrikeTaper * k * k);
            sum += weights[i] * from.y[i] * from.frequency[i];
            weightSum += weights[i] * weights[i];
        }
        weightSum = std::max(weightSum, restrikeMinimumWeight);
        for (int32_t i = 0; i < count; ++i)
        {
            to.x[i] += from.x[i];
            to.y[i] += (weights[i] * sum * (restrikeStrength * velocity) / weightSum + from.frequency[i] * from.y[i])
                       / to.frequency[i];
            to.twinX[i] += from.twinX[i];
            to.twinY[i] += from.frequency[i] * from.twinY[i] / to.frequency[i];
        }
        fresh->onsetGain = old.onsetGain;
        fresh->ordinary.tensionShift = old.ordinary.tensionShift;
        fresh->ordinary.tensionTarget = tensionModulationAmount(*fresh);
    }

    fresh->outputFollower = old.outputFollower;
    fresh->bridgeOut = old.bridgeOut;
    fresh->neckOut = old.neckOut;
    return fresh;
}

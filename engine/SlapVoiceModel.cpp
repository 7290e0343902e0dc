/*
 * Turns a freshly started voice into the numbers the per-sample render runs on: mode frequencies
 * and damping, force responses, strike impulse, fret contacts and pickup circuit. The order of the
 * stages carries data: configure fills the configuration that SetUpContext reads when it is built,
 * placeContact fixes the point that the modes and the strike use, and the fret contacts are chosen
 * from the amplitudes those two leave behind. Random draws come from one sequence inside the
 * context, so adding or moving a draw changes the later ones. Damping is settled last, and can be
 * settled again on its own while the voice sounds.
 */
#include "engine/SlapVoiceModel.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
// At 96 kHz this cap makes the render test a fret on every second sample; at 48 kHz or below it
// tests on each one.
constexpr double maxContactRateHz = 48000.0;
// Sizes a stack array and limits the reach estimate to the lowest modes; the contact weights
// themselves cover all the voice's modes.
constexpr int32_t maxFretContactModes = 16;

// The limit value 1 avoids 0/0, which pulseSpectrum would otherwise meet at h = 0 and at h = pi.
double sinc(double x) { return std::abs(x) < 1e-10 ? 1.0 : std::sin(x) / x; }

// Spectrum of the raised-cosine thumb pulse at half-angle h.
double pulseSpectrum(double h) { return sinc(h) + (sinc(h + pi) + sinc(h - pi)) / 2.0; }

// The slap model's jitter source: MT19937 with two outputs per draw. A seed word of 0 means no
// variation at all, and then no draw happens.
class JitterSource
{
public:
    explicit JitterSource(uint32_t seedWord)
        : enabled(seedWord != 0)
        , twister(seedWord)
    {
    }

    // (2u - 1) x amount, or 0 without variation.
    double jitter(double amount)
    {
        if (!enabled)
            return 0.0;
        // The draws have their own statements because the operand order within one expression is
        // unspecified; the first is the low word, the second the high word.
        const double a = static_cast<double>(twister());
        const double b = static_cast<double>(twister());
        const double u = (a + b * 4294967296.0) / 18446744073709551616.0;
        // With u = 0.75 and an amount of 0.05 the result is +0.025.
        return (2.0 * u - 1.0) * amount;
    }

private:
    bool enabled;
    std::mt19937 twister;
};
} // namespace

// The settled damping of each slap-model mode follows the current loss settings; the decay morph
// of the render loop glides the live damping to it.
void SlapVoiceModel::updateModeDecays(StringVoice& voice)
{
    const StringTuning tuning = tuneBassString(settings, voice.string, voice.modelString, voice.pitch);
    uint32_t rng = modeDecaySeed(voice.random);
    SlapModeBank& modes = voice.slap.modes;
    // The clamp keeps the loop inside the fixed-size mode arrays whatever count the state holds.
    const int32_t modeCount = std::clamp(voice.slap.modeCount, 0, maxSlapModes);
    for (int32_t i = 0; i < modeCount; ++i)
    {
        // The mode number counts from 1 while the arrays count from 0, and the frequency passed is
        // the current one, bend included.
        const ModeDecay decay = computeModeDecay(settings, sampleRate, tuning, voice.modelString, voice.technique, rng,
                                                 i + 1, modes.angularFrequency[i]);
        // Only the target of the glide changes here, so the vibration does not jump; modeGain is
        // replaced at once.
        modes.finalDampingRate[i] = decay.decayRatePerSecond;
        modes.modeGain[i] = decay.muteFactor;
    }
}

// Frequencies are recomputed from baseAngularFrequency, so repeated bends replace one another
// instead of adding up.
void SlapVoiceModel::applyBend(StringVoice& voice)
{
    setModeFrequencies(voice, voice.slap.configuration.pitchBendSemitones);
}

// What the stages of a slap-model set-up share: the voice and its tuning, the strike's strength
// and contact, and the one jitter stream each stage draws from in turn (so the stages keep their
// order).
struct SlapVoiceModel::SetUpContext
{
    // The configuration must be filled before this runs, since the velocity exponent and the
    // jitter seed are read from it. The velocity floor of 1/127 keeps the strength above zero for
    // a finite exponent.
    SetUpContext(StringVoice& voiceToSetUp, const StringTuning& stringTuning)
        : voice(voiceToSetUp)
        , slap(voiceToSetUp.slap)
        , config(voiceToSetUp.slap.configuration)
        , tuning(stringTuning)
        , pop(voiceToSetUp.technique == TechniqueCode::ForcePop)
        , velocity(std::clamp(voiceToSetUp.velocity, 1.0 / 127.0, 1.0))
        , strength(std::pow(velocity, config.velocityExponent))
        , jitter(config.variationSeed)
    {
    }

    StringVoice& voice;
    SlapModelState& slap;
    VoiceConfiguration& config;
    const StringTuning tuning;
    const bool pop;
    const double velocity;
    // Declared after velocity because members are initialised in declaration order and this one is
    // computed from it.
    const double strength;
    JitterSource jitter;

    // The contact, from placeContact.
    double point = 0.0;          // along the string, 0..1 from the bridge
    double contactWidth = 0.0;   // metres
    double contactTime = 0.0;    // seconds
    double effectiveWidth = 0.0; // metres, no wider than the string allows at the point
};

// Slap-model set-up: a physical string struck by the thumb (slap) or released from a finger pull
// (pop). In order: the configuration for this string and note, the output shaping, the jittered
// contact point, width and time, the modes with their damping and pickup responses, the strike's
// impulse and energy cap, the frets the string can rattle against, and the pickup circuit.
void SlapVoiceModel::setUp(StringVoice& voice, uint32_t stream, double channelBend)
{
    const StringTuning tuning = tuneBassString(settings, voice.string, voice.modelString, voice.pitch);
    configure(voice, tuning, stream, channelBend);
    SetUpContext context(voice, tuning);
    shapeOutput(context);
    placeContact(context);
    setUpModes(context);
    // A pop gets its energy from the displacement stored by setUpModes, so it needs no force
    // pulse. A slap needs this step before the fret contacts, which read its contact weights and
    // impulse.
    if (!context.pop)
        setUpStrike(context);
    setUpFretContacts(context);
    connectPickups(context);
}

void SlapVoiceModel::configure(StringVoice& voice, const StringTuning& tuning, uint32_t stream, double channelBend)
{
    const double sr = sampleRate;
    const bool pop = voice.technique == TechniqueCode::ForcePop;
    SlapModelState& slap = voice.slap;
    VoiceConfiguration& config = slap.configuration;

    const double scale = settings.scaleLength * metresPerInch;
    config.scaleLengthMetres = scale;
    // Here pluckPosition is a fraction of the full scale, not of the fretted length; placeContact
    // divides by the vibrating length later.
    config.pluckDistanceMetres = scale * voice.pluckPosition;
    config.bridgePickupMetres = scale * settings.pickup;
    config.neckPickupMetres = scale * settings.pickupNeck;
    config.pickupBlend = settings.pickupBlend;
    // A seed of 0 switches jitter off, so with no variation each strike has the nominal point,
    // time and width.
    config.variationSeed = settings.variation > 0.0f ? stream : 0u;
    // A variation of 0.13 gives a scale of 1, hence the plain amounts below; 0.26 doubles them.
    const double variationScale = settings.variation / 0.13;
    config.positionJitter = 0.0;
    config.velocityJitter = 0.05 * variationScale;
    config.timeJitter = 0.1 * variationScale;
    config.widthJitter = 0.05 * variationScale;
    config.fretted = !settings.fretless;
    config.stringPhysicsPresent = true;
    config.vibratingLengthMetres = tuning.length;
    config.fundamentalHz = tuning.fundamental;
    // With f = sqrt(T / mu) / (2 L) this reduces to mu L / 2, half the mass of the vibrating
    // string, which is the modal mass of a string fixed at both ends.
    config.modalMassKg = tuning.tension / (8.0 * tuning.length * tuning.fundamental * tuning.fundamental);
    config.inharmonicity = tuning.inharmonicity;
    // An open string gives 0 and a string stopped at half its length gives 12.
    config.fretPositionSemitones = 12.0 * std::log2(scale / tuning.length);
    config.bridgePickupType = settings.pickupTypeBridge;
    config.neckPickupType = settings.pickupTypeNeck;
    config.stringIndex = voice.modelString;
    config.stringCount = settings.stringCount;
    const bool fretboardVoice = SourceKey::fromEditor(voice.sourceKey);
    config.pitchBendSemitones = fretboardVoice ? 0.0 : channelBend;
    config.sampleRateHz = sr;

    voice.slapModel = true;
    slap.contactKind = pop ? 2 : 1;
    slap.contactRateHz = std::min(sr, maxContactRateHz);
    slap.contactEnabled = true;
}

void SlapVoiceModel::shapeOutput(SetUpContext& c)
{
    const double sr = sampleRate;
    SlapModelState& slap = c.slap;
    const VoiceConfiguration& config = c.config;

    // Squaring the share holds the gain back on low frets: halfway up the neck a note gets a
    // quarter of the decibels. retune repeats this formula, so the two must stay alike.
    const double fretShare = std::clamp(config.fretPositionSemitones, 0.0, static_cast<double>(maxFret)) / maxFret;
    slap.stringGain = std::pow(10.0, fretShare * fretShare * config.fret24GainDb / 20.0);

    // Coefficients of the form 1 - exp(-1 / (t sr)) are the part of the remaining gap closed per
    // sample, while followerDecay is a plain multiplier. The times are 40 ms for the follower,
    // 0.15 ms for attack and 5 ms for release; at 48 kHz the attack closes about 13% per sample.
    slap.shapingCoeff = 1.0 - std::exp(-2.0 * pi * config.shapingLowPassHz / sr);
    slap.followerDecay = std::exp(-1.0 / (0.04 * sr));
    slap.attackCoeff = 1.0 - std::exp(-1.0 / (0.00015 * sr));
    slap.releaseCoeff = 1.0 - std::exp(-1.0 / (0.005 * sr));
    slap.outputLevel = std::pow(10.0, (c.pop ? config.popLevelDb : config.slapLevelDb) / 20.0);
}

// Draws position, time and width jitter, then a pop's depth jitter, in that order.
void SlapVoiceModel::placeContact(SetUpContext& c)
{
    const VoiceConfiguration& config = c.config;
    const bool pop = c.pop;
    const double length = c.tuning.length;

    const double halfSpacing = config.slapPopSpacingMetres / 2.0;
    // The draw is made even for an amount of 0, so the time and width draws keep their places in
    // the sequence.
    const double positionJitter = c.jitter.jitter(config.positionJitter);
    // A slap lands half the spacing farther from the bridge and a pop half nearer. The clamp also
    // keeps point x (1 - point) above zero, which setUpModes divides by.
    c.point = std::clamp((config.pluckDistanceMetres + (pop ? -halfSpacing : halfSpacing) + positionJitter) / length,
                         0.002, 0.998);
    const double contactSeconds =
        (pop ? config.popContactSeconds : config.slapContactSeconds) * (1.0 + c.jitter.jitter(config.timeJitter));
    c.contactWidth = (pop ? config.popContactWidthMetres : config.slapContactWidthMetres)
                     * (1.0 + c.jitter.jitter(config.widthJitter));
    // Only a pop draws here; a slap spends its fourth draw on the thumb speed in setUpStrike.
    c.slap.popDepth = pop ? config.popDepthMetres * c.strength * (1.0 + c.jitter.jitter(config.velocityJitter)) : 0.0;

    c.contactTime = config.contactSoftness * 0.00025 * (1.0 - c.velocity) + contactSeconds;
    // Twice the distance to the nearer end is the widest patch centred on the point that still
    // fits: at 0.01 of a 0.8 m string, 16 mm.
    c.effectiveWidth = std::min(std::min(c.point, 1.0 - c.point) * 2.0 * length, c.contactWidth);
}

// The modes below the band limit, with their damping and pickup responses; a pop starts them
// already displaced by the finger's pull.
void SlapVoiceModel::setUpModes(SetUpContext& c)
{
    const double sr = sampleRate;
    SlapModelState& slap = c.slap;
    const VoiceConfiguration& config = c.config;
    const bool pop = c.pop;
    const double length = c.tuning.length;
    const double f0 = c.tuning.fundamental;
    const double b = c.tuning.inharmonicity;
    const double mass = config.modalMassKg;
    const double point = c.point;

    SlapModeBank& m = slap.modes;
    const int32_t modeLimit = std::clamp(config.modeLimit, 1, maxSlapModes);
    slap.modeCount = 0;
    for (int32_t n = 1; n <= modeLimit; ++n)
    {
        const double nn = static_cast<double>(n) * n;
        // Dividing by b + 1 makes mode 1 land exactly on f0, with stiffness sharpening only the
        // modes above it.
        const double f = std::sqrt((b * nn + 1.0) / (b + 1.0)) * f0 * n;
        // Frequencies rise with n, so the first one over the limit ends the loop; the negated test
        // also stops on NaN.
        if (!(f < slapBandLimit * sr))
            break;
        const int32_t i = n - 1;
        slap.modeCount = n;
        const double omega = 2.0 * pi * f;
        const double kHz = f / 1000.0;
        // The first term alone lets the amplitude fall by a factor of 1000 within
        // decayAnchorSeconds; the others add losses that grow with frequency.
        double sigma = ln1000 / config.decayAnchorSeconds
                       + config.highFrequencyLoss * std::pow(kHz, config.highFrequencyLossExponent)
                       + config.gaugeLossFactor * (14.0 * std::pow(kHz, 1.2) + 0.15);
        if (config.fretPositionSemitones > 0.0)
            sigma += 2.0 * config.frettedLoss * std::sqrt(kHz);
        m.angularFrequency[i] = m.baseAngularFrequency[i] = omega;
        // All three rates start equal; updateModeDecays later moves the final one, which gives the
        // morph its two ends.
        m.dampingRate[i] = m.startDampingRate[i] = m.finalDampingRate[i] = sigma;
        m.stepDecay[i] = std::exp(-sigma / sr);
        m.stepCos[i] = std::cos(omega / sr);
        m.stepSin[i] = std::sin(omega / sr);
        // Response of an undamped mode at rest to a force held constant for one sample.
        // setModeFrequencies recomputes the same pair, so both places must agree.
        m.forceToDisplacement[i] = (1.0 - m.stepCos[i]) / (mass * omega * omega);
        m.forceToQuadrature[i] = m.stepSin[i] / (mass * omega * omega);
        m.bandFade[i] = slapBandFade(f, sr);
        if (pop)
        {
            const double npi = n * pi;
            // Fourier series of a string pulled into a triangle of height popDepth at the contact
            // point. The exponential softens high modes for a slow release, and the sinc averages
            // over the finger's width.
            m.displacement[i] = m.bandFade[i]
                                * std::exp(-0.5 * (c.contactTime * omega) * (c.contactTime * omega) - 0.3 * f / 6000.0)
                                * 2.0 * slap.popDepth * std::sin(npi * point) / (nn * pi * pi * point * (1.0 - point))
                                * sinc(npi * c.effectiveWidth / (2.0 * length));
            // Velocity is -sigma x - omega q, so this value makes it zero: the string is let go
            // from rest.
            m.quadrature[i] = -sigma * m.displacement[i] / omega;
        }
        // Response and target start equal, so there is nothing to ramp until retune moves the
        // targets.
        m.bridgeResponse[i] = m.bridgeResponseTarget[i] = PickupCircuit::coilResponse(config, 0, n);
        m.neckResponse[i] = m.neckResponseTarget[i] = PickupCircuit::coilResponse(config, 1, n);
    }
}

// A slap's thumb strike: its duration, the contact weights of the lowest modes, and the impulse
// and energy cap of a thumb of this speed (the speed draws the last jitter).
void SlapVoiceModel::setUpStrike(SetUpContext& c)
{
    const double sr = sampleRate;
    SlapModelState& slap = c.slap;
    const VoiceConfiguration& config = c.config;
    const double length = c.tuning.length;
    const double mass = config.modalMassKg;
    SlapModeBank& m = slap.modes;

    double strikeSpectrum = 0.0;
    // The base time is half a period of the thumb's mass on its own stiffness; softer hits last
    // longer, and the result stays within 0.25 to 6 ms.
    const double duration = std::clamp(pi * std::sqrt(config.thumbMassKg / config.thumbStiffnessNewtonsPerMetre)
                                           + config.contactSoftness * 0.00025 * (1.0 - c.velocity),
                                       0.00025, 0.006);
    slap.strikeSamples = std::max(4, static_cast<int32_t>(std::round(duration * sr)));
    // Taken back from the whole number of samples so that the render's pulse sums to exactly
    // strikeImpulse.
    slap.strikeDuration = slap.strikeSamples / sr;
    const int32_t weighted = std::min(slap.modeCount, config.strikeModeCount);
    for (int32_t i = 0; i < weighted; ++i)
    {
        const int32_t n = i + 1;
        const double npi = n * pi;
        const double f = m.angularFrequency[i] / (2.0 * pi);
        m.contactWeight[i] =
            std::sin(npi * c.point) * sinc(npi * c.contactWidth / (2.0 * length)) * std::exp(-0.3 * f / 6000.0);
        // The pulse spectrum lowers the share of modes that swing through much of a cycle during
        // the strike. The sum of squares is how readily the string yields to the thumb.
        const double term = m.contactWeight[i] * pulseSpectrum(m.angularFrequency[i] * slap.strikeDuration / 2.0);
        strikeSpectrum += term * term;
    }
    const double thumbSpeed =
        c.strength * config.thumbSpeedMetresPerSecond * (1.0 + c.jitter.jitter(config.velocityJitter));
    // Collision formula for two bodies: the thumb's inverse mass plus the string's effective
    // inverse mass, strikeSpectrum / mass. A thumb that rebounds delivers more impulse.
    slap.strikeImpulse =
        (1.0 + config.thumbRestitution) * thumbSpeed / (1.0 / config.thumbMassKg + strikeSpectrum / mass);
    // The cap is the smaller of the thumb's kinetic energy and the energy this impulse would give
    // to modes at rest.
    slap.strikeEnergyCap = std::min(0.5 * config.thumbMassKg * thumbSpeed * thumbSpeed,
                                    0.5 * slap.strikeImpulse * slap.strikeImpulse * strikeSpectrum / mass);
}

// Frets the string swings far enough to touch: at most three, spread over the reachable ones.
void SlapVoiceModel::setUpFretContacts(SetUpContext& c)
{
    SlapModelState& slap = c.slap;
    const VoiceConfiguration& config = c.config;
    const bool pop = c.pop;
    const double mass = config.modalMassKg;
    const double fretPosition = config.fretPositionSemitones;
    const SlapModeBank& m = slap.modes;

    slap.fretContactCount = 0;
    if (config.fretted && config.fretContactParticipation > 0.0)
    {
        const int32_t spectrumModes = std::min(slap.modeCount, maxFretContactModes);
        double modeAmplitude[maxFretContactModes] = {};
        for (int32_t i = 0; i < spectrumModes; ++i)
        {
            const double omega = m.angularFrequency[i];
            // A pop's modes are already displaced, so their amplitude is read directly; a slap has
            // not struck yet, so its peak is predicted from the impulse.
            modeAmplitude[i] = pop ? std::hypot(m.displacement[i], m.quadrature[i])
                                   : std::abs(m.contactWeight[i] * slap.strikeImpulse
                                              * pulseSpectrum(omega * slap.strikeDuration / 2.0) / (omega * mass));
        }
        int32_t reach = 0;
        // k counts frets above the stopped note. The 1e-9 keeps the last fret when the logarithm
        // in fretPositionSemitones rounds slightly high.
        for (int32_t k = 1; k <= maxFret && k <= maxFret - fretPosition + 1e-9; ++k)
        {
            const double fretPoint = std::exp2(-k / 12.0);
            double sum = 0.0;
            for (int32_t i = 0; i < spectrumModes; ++i)
            {
                const double shape = std::sin((i + 1) * pi * fretPoint) * modeAmplitude[i];
                sum += shape * shape;
            }
            // The gap grows with distance from the stopped fret and equals fretGapUnitMetres at k
            // = 12. It is compared with the root sum of squares of the mode amplitudes there, and
            // reach keeps the highest fret that passes.
            const double gap = (1.0 - fretPoint) * 2.0 * config.fretGapUnitMetres;
            if (gap < std::sqrt(sum))
                reach = k;
        }
        const int32_t count = std::min(reach, maxFretContacts);
        slap.fretContactCount = count;
        // Contacts are tested in turn, so each sees only its share of the test rate: 48 kHz over
        // three contacts is 16 kHz each.
        const double bandRate = slap.contactRateHz / std::max(count, 1);
        for (int32_t j = 0; j < count; ++j)
        {
            // Spreads the contacts from the first fret to the last reachable one: a reach of 12
            // gives offsets 1, 6 and 12. A single contact takes offset 1, which avoids dividing by
            // zero.
            const int32_t offset = count == 1 ? 1 : (reach - 1) * j / (count - 1) + 1;
            const double fretPoint = std::exp2(-offset / 12.0);
            SlapFretContact& contact = slap.fretContacts[j];
            contact.fret = offset + static_cast<int32_t>(std::round(fretPosition));
            contact.gapMetres = (1.0 - fretPoint) * 2.0 * config.fretGapUnitMetres;
            contact.engaged = false;
            for (int32_t i = 0; i < slap.modeCount; ++i)
            {
                const double f = m.angularFrequency[i] / (2.0 * pi);
                // Modes too fast for the contact's own test rate are faded out: at 16 kHz the
                // fade's argument falls from 1 at 5760 Hz to 0 at 7680 Hz.
                contact.weight[i] =
                    smoothFade((slapBandLimit * bandRate - f) / (0.12 * bandRate)) * std::sin((i + 1) * pi * fretPoint);
            }
        }
    }
    const double popFactor = pop ? config.popContactFactor : 1.0;
    // Stiffness takes the pop factor squared and damping takes it once, so it cancels in the ratio
    // c / (2 sqrt(m k)) used by testFretContact: a factor of 2 gives 4 times the stiffness and
    // twice the damping.
    slap.fretContactStiffness = config.fretContactStiffness * config.fretContactMassScale
                                * config.fretContactParticipation * popFactor * popFactor;
    slap.fretContactDamping = config.fretContactParticipation * std::sqrt(config.fretContactMassScale)
                              * config.fretContactDampingFactor * popFactor;
}

// The pickup circuit, the bend, and the voice's own view of the strike.
void SlapVoiceModel::connectPickups(SetUpContext& c)
{
    SlapModelState& slap = c.slap;
    PickupCircuit::solve(slap.circuit, c.config, true, sampleRate);
    // setUpModes wrote unbent frequencies, so a bend that differs from the applied one is put on
    // here.
    if (c.config.pitchBendSemitones != slap.appliedBend)
        applyBend(c.voice);

    // From here on pluckPosition is a fraction of the vibrating length, so configure must have
    // read it before this.
    c.voice.pluckPosition = c.point;
    // A first estimate on the render's scale of 100 per metre, so a 3 mm pull gives 0.3; a slap,
    // with no depth, gets the floor. The first rendered sample replaces it.
    c.voice.energy = std::max(0.001, 100.0 * slap.popDepth);
    // Follows the bend because the damping is computed from the current mode frequencies.
    updateModeDecays(c.voice);
}

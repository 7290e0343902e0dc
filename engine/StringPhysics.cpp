/*
 * Turns the settings, a string and a pitch into tension, length and inharmonicity, then into
 * per-sample decay factors for each partial and the shape of a pluck's scrape noise. Gauge and
 * open note give mass and tension in computeStringGauge; tuneString and tuneBassString adapt that
 * result to a voice. prepareModeLoss reduces the tuning to shared terms, which must then be used
 * with the same settings for one partial or a batch. No state is kept between calls, and random
 * draws advance only the caller's state, so the order of calls decides which partial gets which
 * draw.
 */
#include "engine/StringPhysics.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/NearZeroExp.h"
#include "engine/SetUpClones.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// Lowest string first. Fewer strings start further into the table, so a six-string guitar begins
// at 40 and an eight-string one at 30.
constexpr int32_t guitarOpenNotes[8] = { 30, 35, 40, 45, 50, 55, 59, 64 };
constexpr int32_t bassOpenNotes[8] = { 18, 23, 28, 33, 38, 43, 48, 53 };
constexpr int32_t baritoneDropSemitones = 5;
constexpr int32_t characterVintage = 1;

constexpr double newtonsPerPoundForce = 4.4482216152605;
constexpr double steelDensityKgPerCubicMetre = 7850.0;
constexpr double steelYoungsModulusPa = 2.0e11;

// Wound guitar strings of known tension on a 25.5-inch scale: their mass per squared gauge
// gives the density of any wound gauge by interpolation.
struct ReferenceString
{
    double gaugeInches;
    int32_t openNote;
    double tensionPoundsForce;
};
// Ordered by rising gauge, which the choice of neighbours in computeStringGauge relies on.
constexpr ReferenceString woundReferenceStrings[3] = { { 0.026, 50, 18.4 }, { 0.036, 45, 19.0 }, { 0.046, 40, 16.9 } };
constexpr double woundReferenceScaleMetres = 0.6477;

// A balanced bass set on a 34-inch scale.
constexpr double bassReferenceScaleMetres = 0.8636;
constexpr double bassReferenceTensionNewtons = 180.0;
constexpr int32_t bassReferenceNotes[8] = { 23, 28, 33, 38, 43, 48, 53, 58 };
constexpr double bassReferenceGaugesInches[8] = { 0.13, 0.105, 0.085, 0.065, 0.045, 0.032, 0.024, 0.018 };
constexpr double bassReferenceInharmonicity = 0.0001;

// Multiplies the brightness-shaped material loss, so with equal settings a wound string loses
// about 19 percent more through it than a plain one (1.12 / 0.94).
constexpr double woundMaterialFactor = 1.12;
constexpr double plainMaterialFactor = 0.94;

// T60 of the mute techniques 1..7 and where the hand touches the string.
constexpr double muteDampingSeconds[7] = { 0.55, 0.18, 0.065, 0.55, 0.55, 0.55, 0.025 };
// Both positions are fractions of the vibrating length, so a mode with a node there is damped
// least.
constexpr double palmMutePosition = 0.12;
constexpr double slapMutePosition = 0.43;

double noteFrequencyHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Slots are counted against the clamped string count, so a count of 0 still leaves slot 0 valid.
bool isValidString(const EngineSettings& settings, int32_t string)
{
    return string >= 0 && string < clampedStringCount(settings);
}

// Bit 0 of the mask is slot 0. The range check comes first, so the shift never sees a negative or
// oversized slot, and a missing string counts as plain.
bool isWound(const EngineSettings& settings, int32_t string)
{
    return isValidString(settings, string) && ((settings.woundMask >> string) & 1u) != 0;
}

double scaleLengthMetres(const EngineSettings& settings) { return settings.scaleLength * metresPerInch; }

// A stiffness of 0 still leaves 0.65 of the physical inharmonicity; a setting near 0.12 gives the
// unscaled value.
double stiffnessScale(const EngineSettings& settings) { return settings.stiffness * 2.9 + 0.65; }

// Solves T = m (2 L f)^2 for the mass per metre m, then divides by the gauge squared in inches.
// The 0.046 string has 75.2 N and a wave speed of 106.7 m/s, so 0.0066 kg/m and a result near
// 3.12.
double woundDensityPerSquaredGauge(const ReferenceString& reference)
{
    const double f = noteFrequencyHz(reference.openNote);
    const double wave = 2.0 * woundReferenceScaleMetres * f;
    return reference.tensionPoundsForce * newtonsPerPoundForce
           / (wave * wave * reference.gaugeInches * reference.gaugeInches);
}
} // namespace

int32_t clampedStringCount(const EngineSettings& settings) { return std::clamp(settings.stringCount, 1, 8); }

// Neighbouring strings differ by a constant ratio. With 0.046 to 0.010 over six strings, slot 1 is
// 0.046 * (0.010 / 0.046)^(1/5), about 0.034.
double gaugeInches(const EngineSettings& settings, int32_t string)
{
    const int32_t count = clampedStringCount(settings);
    // A single string has no spread, and the test also avoids dividing by zero; it gets gaugeLow.
    const double exponent = count > 1 ? static_cast<double>(string) / (count - 1) : 0.0;
    return settings.gaugeLow * std::pow(static_cast<double>(settings.gaugeHigh) / settings.gaugeLow, exponent);
}

void openStringNotes(int32_t guitarRange, int32_t stringCount, int32_t notes[8])
{
    const int32_t n = std::clamp(stringCount, 1, 8);
    for (int32_t s = 0; s < 8; ++s)
    {
        if (s >= n)
        {
            notes[s] = -1;
            continue;
        }
        if (isRange(guitarRange, GuitarRange::bass))
        {
            // Up to four strings start at 28, five or six at 23, and seven or eight at 18. The
            // offset plus the last slot stays within the eight entries.
            const int32_t offset = n < 5 ? 2 : (n <= 6 ? 1 : 0);
            notes[s] = bassOpenNotes[s + offset];
        }
        else
        {
            // Seven strings give offset 1 and start at 35; with six or fewer the top strings drop
            // away, so a four-string guitar is 40, 45, 50, 55.
            const int32_t offset = n < 7 ? 2 : 8 - n;
            notes[s] =
                guitarOpenNotes[s + offset] - (isRange(guitarRange, GuitarRange::baritone) ? baritoneDropSemitones : 0);
        }
    }
}

int32_t openStringNote(const EngineSettings& settings, int32_t string)
{
    // Protects the index into the local array; a slot below 8 but past the string count gets its
    // -1 from openStringNotes.
    if (string < 0 || string >= 8)
        return -1;
    int32_t notes[8];
    openStringNotes(settings.guitarRange, settings.stringCount, notes);
    return notes[string];
}

// Order matters here: diameters give the mass, the mass with the open note gives the tension, and
// the inharmonicity needs core, tension and fretted length together.
StringTuning computeStringGauge(const EngineSettings& settings, int32_t string, double fretOffset)
{
    // A string of -1 falls back to slot 0, so the open note looked up below is a real one.
    const int32_t i = std::clamp(string, 0, clampedStringCount(settings) - 1);
    const bool wound = isWound(settings, i);
    const double g = gaugeInches(settings, i);

    StringTuning tuning;
    tuning.outerDiameter = metresPerInch * g;

    // A wound string's core grows with the gauge, flattening off for the heaviest strings.
    if (wound)
    {
        constexpr double coreKneeInches = 0.046;
        // Both pieces give 0.018 with a slope of 0.3 at the knee, so the core has no step or kink
        // there. Above it the core approaches 0.0275 inches.
        const double k = g <= coreKneeInches ? 0.3 * g + 0.0042
                                             : 0.018 - 0.0095 * (std::exp(-(g - coreKneeInches) / (0.095 / 3.0)) - 1.0);
        // The 0.85 limit takes over below about 0.0076 inches, where the straight line would make
        // the core nearly as thick as the string or thicker.
        tuning.coreDiameter = metresPerInch * std::min(k, 0.85 * g);
    }
    else
    {
        tuning.coreDiameter = tuning.outerDiameter;
    }

    double massPerMetre = 0.0;
    if (wound)
    {
        // Picks the pair of references around the gauge; 0.036 itself starts the upper pair.
        const ReferenceString& lower =
            g < woundReferenceStrings[1].gaugeInches ? woundReferenceStrings[0] : woundReferenceStrings[1];
        const ReferenceString& upper =
            g < woundReferenceStrings[1].gaugeInches ? woundReferenceStrings[1] : woundReferenceStrings[2];
        // Clamping holds the end densities outside 0.026 to 0.046 instead of extrapolating. A
        // gauge of 0.031 gives v = 0.5, an even mix of the first two references.
        const double v = std::clamp((g - lower.gaugeInches) / (upper.gaugeInches - lower.gaugeInches), 0.0, 1.0);
        massPerMetre =
            g * g * ((1.0 - v) * woundDensityPerSquaredGauge(lower) + v * woundDensityPerSquaredGauge(upper));
    }
    else
    {
        const double d = tuning.outerDiameter;
        // A plain string is a solid steel cylinder, so its mass per metre is density times
        // cross-section.
        massPerMetre = steelDensityKgPerCubicMetre * pi * d * d / 4.0;
    }

    constexpr double lowestFretOffset = -48.0;
    constexpr double highestFretOffset = 96.0;
    // Bounds the length to between 1/256 and 16 times the scale; NaN or infinity is taken as the
    // open string, since std::clamp would let NaN through.
    const double x = std::isfinite(fretOffset) ? std::clamp(fretOffset, lowestFretOffset, highestFretOffset) : 0.0;
    const double scale = scaleLengthMetres(settings);
    // Twelve semitones up halve the length.
    tuning.length = scale * std::pow(2.0, -x / 12.0);

    // Tension is set by tuning the open string; fretting shortens the string but keeps it.
    const int32_t openNote = openStringNote(settings, i);
    // Wave speed of the open string: a wave travels twice the scale length in each period.
    const double openWave = 2.0 * scale * noteFrequencyHz(openNote);
    tuning.tension = massPerMetre * openWave * openWave;

    const double core = tuning.coreDiameter;
    // Stiff-string formula pi^3 E d^4 / (64 T L^2), with the core diameter alone because the
    // winding adds mass but hardly any bending stiffness. Fretting an octave up halves L and so
    // quadruples the result.
    tuning.inharmonicity = stiffnessScale(settings) * pi * pi * pi * steelYoungsModulusPa * core * core * core * core
                           / (64.0 * tuning.tension * tuning.length * tuning.length);
    // Uses the limited offset x, so the frequency agrees with the length above.
    tuning.fundamental = noteFrequencyHz(x + openNote);
    return tuning;
}

// An assigned string follows the pitch by changing its length at constant tension, while a free
// voice changes tension beyond its fret range.
StringTuning tuneString(const EngineSettings& settings, int32_t assignedString, int32_t physicsString, double pitch)
{
    const int32_t openNote = isValidString(settings, physicsString) ? openStringNote(settings, physicsString) : -1;
    const double x = pitch - openNote;
    if (assignedString >= 0)
        return computeStringGauge(settings, physicsString, x);

    // A free voice plays the physics string's fret 0..24 and is re-tensioned to the exact pitch.
    const double clampedX = std::clamp(x, 0.0, 24.0);
    StringTuning tuning = computeStringGauge(settings, physicsString, clampedX);
    // Frequency goes with the square root of tension, so an octave needs four times the tension:
    // 12 semitones beyond fret 24 give 2^(12/6) = 4. Inharmonicity is inversely proportional to
    // tension and is divided by the same ratio.
    const double tensionRatio = std::pow(2.0, (x - clampedX) / 6.0);
    tuning.tension *= tensionRatio;
    tuning.inharmonicity /= tensionRatio;
    tuning.fundamental = noteFrequencyHz(pitch);
    return tuning;
}

// Length, diameters and fundamental from tuneString are kept; tension and inharmonicity are
// replaced outright for wound bass strings.
StringTuning tuneBassString(const EngineSettings& settings, int32_t assignedString, int32_t physicsString, double pitch)
{
    StringTuning tuning = tuneString(settings, assignedString, physicsString, pitch);
    if (!isRange(settings.guitarRange, GuitarRange::bass) || !isWound(settings, physicsString))
        return tuning;

    // Reference gauge for this open note from the bass set, then tension and stiffness scaled by
    // the squared ratio of the actual gauge to it.
    const int32_t o = openStringNote(settings, physicsString);
    // Finds the reference interval holding the open note, with its upper end included; stopping at
    // 6 keeps c + 1 inside the tables. Note 33 gives c = 1 and t = 1, so the reference gauge is
    // 0.085, while note 18 lies below the set and is held at 0.13.
    const int32_t c = o < 29 ? 0 : o < 34 ? 1 : o < 39 ? 2 : o < 44 ? 3 : o < 49 ? 4 : o < 54 ? 5 : 6;
    const double t = std::clamp((o - bassReferenceNotes[c]) / 5.0, 0.0, 1.0);
    const double referenceGauge =
        bassReferenceGaugesInches[c] * std::pow(bassReferenceGaugesInches[c + 1] / bassReferenceGaugesInches[c], t);
    const double r = gaugeInches(settings, physicsString) / referenceGauge;

    // The reference mass per metre is 180 N over the squared reference wave speed, and it grows
    // with gauge squared. An open string at the reference scale and gauge therefore gets exactly
    // 180 N.
    const double wave = 2.0 * tuning.length * tuning.fundamental;
    const double referenceWave = 2.0 * bassReferenceScaleMetres * noteFrequencyHz(o);
    tuning.tension = wave * wave * bassReferenceTensionNewtons / (referenceWave * referenceWave) * r * r;
    // A shorter string is stiffer by the squared length ratio, so half the length gives four times
    // the inharmonicity.
    const double lengthRatio = bassReferenceScaleMetres / tuning.length;
    tuning.inharmonicity =
        stiffnessScale(settings) * lengthRatio * lengthRatio * bassReferenceInharmonicity * r * r / plainMaterialFactor;
    return tuning;
}

// Losses of one partial. The vintage character is a simple frequency-power law on top of the
// decay time. The bright character adds up a decay term (the player's decay time, jittered by
// the variation), a material term (a brightness-shaped frequency law or the direct root/square
// law), a bending term that grows with stiffness, and the energy lost into the bridge and nut
// through two resonant terminations; the twin oscillator weighs the same terms differently.
// What depends only on the voice's string, tuning and settings is worked out once.
ModeLossTerms prepareModeLoss(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                              int32_t string)
{
    ModeLossTerms t;
    t.sampleRate = sampleRate;
    t.inharmonicity = tuning.inharmonicity;
    t.bass = isRange(settings.guitarRange, GuitarRange::bass);
    t.vintage = settings.stringCharacter == characterVintage;
    const double scale = scaleLengthMetres(settings);
    // Returns early: the bright terms further down keep their defaults, because vintageLoss does
    // not read them.
    if (t.vintage)
    {
        // The small margin keeps rounding in the length from marking an open string as fretted.
        constexpr double frettedLengthFraction = 0.999999;
        t.fretted = tuning.length < frettedLengthFraction * scale;
        // A brightness of 0.45 is neutral, and each further 0.5 halves the frequency-dependent
        // loss.
        t.brightnessFactor = std::pow(2.0, (0.45 - settings.brightness) * 2.0);
        t.decayLoss = ln1000 / settings.decay;
        return t;
    }

    if (isMode(settings.allocationMode, StringAllocationMode::FreeVoices))
    {
        // A free voice re-tensioned off its string's frets loses like the string it sounds as.
        const double openHz = noteFrequencyHz(openStringNote(settings, string));
        // Ratio of the open string's wave speed to the sounding one. Ordinary fretting keeps
        // length times frequency constant, so q is 1; a voice an octave above fret 24 has a
        // quarter of the length and eight times the frequency, so q is 0.5.
        const double q = scale * openHz / (tuning.length * tuning.fundamental);
        // Differences of rounding size are dropped, leaving the scale at exactly 1.
        if (std::abs(q - 1.0) > 1e-6)
            t.frequencyScale = q;
    }
    t.wound = isWound(settings, string);
    t.material = t.wound ? woundMaterialFactor : plainMaterialFactor;
    t.brightnessFactor = t.bass ? (1.0 - settings.brightness) * 1.1 + 0.45 : (1.0 - settings.brightness) * 1.5 + 0.26;
    constexpr double shortStringMetres = 0.6;
    t.shortString = tuning.length < shortStringMetres;
    // Divides the decay times, so higher notes die away sooner. The factor is 1 at 164.81 Hz and
    // about 0.87 two octaves above.
    t.pitchFactor = std::clamp(std::pow(164.81 / tuning.fundamental, 0.1), 0.64, 1.35);

    t.bending = settings.bendingLossPlain;
    if (t.wound)
    {
        // Equal to 0.046 inches. A string of that gauge keeps bendingLossWound unchanged, and a
        // bendingGaugeScale of 0 removes the dependence on gauge.
        constexpr double referenceOuterMetres = 0.0011684;
        const double relative = tuning.outerDiameter / referenceOuterMetres;
        t.bending = settings.bendingLossWound
                    * (1.0 + settings.bendingGaugeScale * (std::clamp(relative * relative, 0.2, 2.5) - 1.0));
    }
    // N is 1 on the open string and 0 from half a semitone up, so the nut term can be confined to
    // open strings.
    constexpr double halfSemitoneLengthFraction = 0.9715319411536059;
    constexpr double halfSemitoneSpan = 0.02846805884639414;
    const double N = (tuning.length / scale - halfSemitoneLengthFraction) / halfSemitoneSpan;
    // With terminationNutOnly at 0 the share is 1 at any fret; at 1 it equals N, so a quarter
    // semitone gives about 0.5.
    t.nutShare = 1.0 + settings.terminationNutOnly * (std::clamp(N, 0.0, 1.0) - 1.0);
    t.tension = tuning.tension;
    // Guards the later division by length.
    t.terminationLength = std::max(tuning.length, 1e-6);
    return t;
}

namespace
{
// The settings a partial's losses read, taken out once so a loop over partials keeps them in
// registers.
struct ModeLossSettings
{
    explicit ModeLossSettings(const EngineSettings& settings)
        : decay(settings.decay)
        , variation(settings.variation)
        , materialLossAnchor(settings.materialLossAnchor)
        , directLossBlend(settings.directLossBlend)
        , directLossSqrt(settings.directLossSqrt)
        , directLossSquare(settings.directLossSquare)
        , terminationHz1(settings.terminationHz1)
        , terminationQ1(settings.terminationQ1)
        , terminationMobility1(settings.terminationMobility1)
        , terminationHz2(settings.terminationHz2)
        , terminationQ2(settings.terminationQ2)
        , terminationMobility2(settings.terminationMobility2)
        , fretless(settings.fretless)
    {
    }
    float decay;
    float variation;
    float materialLossAnchor;
    float directLossBlend;
    float directLossSqrt;
    float directLossSquare;
    float terminationHz1;
    float terminationQ1;
    float terminationMobility1;
    float terminationHz2;
    float terminationQ2;
    float terminationMobility2;
    bool fretless;
};

// The bass character's extra decay of the lowest partials, by partial number.
double bassDecayShape(double nn)
{
    // Partial 1 gets 1.18, partial 2 about 0.76, and higher ones settle at 0.7.
    const double m = (nn - 1.0) / 0.7;
    return 0.7 + 0.48 * std::exp(-m * m);
}

// The bright character's losses of partial n short of their exponentials: the main and twin
// oscillators' radius is exp of mainExponent and twinExponent. `shape` is bassDecayShape(n) for
// the bass and 1 otherwise, u the partial's jitter draw. The character's choices are template
// arguments, and it is always inlined, so a loop over partials has no branch or call and
// vectorises.
struct BrightLoss
{
    double tensionSensitivity;
    double mainExponent;
    double twinExponent;
};

template <bool Bass, bool Fretless, bool ShortString>
inline __attribute__((always_inline)) BrightLoss brightLoss(const ModeLossSettings& settings, const ModeLossTerms& t,
                                                            double nn, double shape, double modeFrequencyHz, double u)
{
    const double sampleRate = t.sampleRate;
    // The factor B n^2 by which stiffness raises the squared frequency of partial n.
    const double stretch = t.inharmonicity * nn * nn;

    // A frequency scale of exactly 1 leaves F as it is.
    const double F = modeFrequencyHz / 1000.0 * t.frequencyScale;

    double brightnessTerm = 0.0;
    if (Bass)
    {
        const double F4 = F * F * F * F;
        // The second part levels off at 1.8, reaching half of that near 0.75 kHz; above that the
        // quadratic part dominates the growth.
        brightnessTerm = t.brightnessFactor * (0.3 * F * F + 1.8 * F4 / (F4 + 0.32));
    }
    else
    {
        brightnessTerm = t.brightnessFactor * (0.06 * std::sqrt(F) + 0.4 * F * F);
    }

    const double fretless = Fretless ? 0.055 + 0.055 * std::sqrt(modeFrequencyHz / 1000.0) : 0.0;
    const double shortString = ShortString ? 0.04 + 0.018 * std::sqrt(nn) : 0.0;

    const double pitchFactor = t.pitchFactor;

    // directLossBlend crossfades between two laws: 0 leaves the brightness-shaped one, 1 the
    // direct root and square one.
    const double materialLoss =
        (settings.directLossSqrt * std::sqrt(F) + settings.directLossSquare * F * F) * settings.directLossBlend
        + (1.0 - settings.directLossBlend) * t.material * brightnessTerm * ln1000
              / (settings.materialLossAnchor * pitchFactor);
    // A draw of 0.5 leaves the decay time alone; with variation at 1, draws from 0 to 1 change the
    // loss by up to 3.5 percent either way.
    const double decayLoss =
        ln1000 * (1.0 + 0.035 * settings.variation * (2.0 * u - 1.0)) / (settings.decay * pitchFactor);

    // stretch / (1 + stretch) is the share of the squared frequency due to stiffness, so a
    // perfectly flexible string has no bending loss.
    double H = pi * modeFrequencyHz * t.bending * stretch / (1.0 + stretch) + materialLoss;
    if (!Bass)
    {
        const double F2 = F * F;
        // Eases the loss of upper partials, by about a third at most near F = 1.26. The
        // fundamental is untouched because 1 - 1/n^2 is 0 for n = 1.
        H *= 1.0 - 0.4 * (F2 * (1.0 - 1.0 / (nn * nn)) / (0.16 + F2)) * 16.0 / (F2 + 16.0);
    }

    // Returns the full mobility at the centre frequency and falls off on both sides, more steeply
    // for a higher q. With q = 10, an octave above the centre leaves about 0.4 percent.
    const auto resonance = [modeFrequencyHz](double centreHz, double q, double mobility) {
        const double r = modeFrequencyHz / centreHz;
        const double damped = (r / q) * (r / q);
        return mobility * damped / ((1.0 - r * r) * (1.0 - r * r) + damped);
    };
    // Energy leaks faster from a tight or short string, hence the factor of tension over length.
    const double C = (resonance(settings.terminationHz2, settings.terminationQ2, settings.terminationMobility2)
                      + resonance(settings.terminationHz1, settings.terminationQ1, settings.terminationMobility1))
                     * t.nutShare * t.tension / t.terminationLength;

    BrightLoss loss;
    loss.tensionSensitivity = 1.0 / (1.0 + stretch);
    // The sum is a loss per second; dividing by the sample rate makes it the exponent for one
    // sample.
    loss.mainExponent = -((shape + shortString + fretless) * decayLoss + H + C) / sampleRate;
    // The twin takes only 0.35 of the termination loss, so where that loss dominates it rings on
    // after the main oscillator has faded.
    const double twinShape = Bass ? 0.86 * shape : 0.72;
    loss.twinExponent = -(0.35 * C + decayLoss * (fretless + shortString + twinShape) + 1.1 * H) / sampleRate;
    return loss;
}

// Calls body(bass, fretless, shortString) with the three choices as std::true_type or
// std::false_type. Always inlined, so the loop a body holds is built for its caller's instruction
// set.
template <typename Body>
inline __attribute__((always_inline)) void withLossCharacter(const ModeLossSettings& settings, const ModeLossTerms& t,
                                                             Body&& body)
{
    // The run-time flags are turned into types here, before the body's loop starts; one of eight
    // combinations is called, exactly once.
    const auto fretted = [&](auto bass) __attribute__((always_inline))
    {
        if (t.shortString)
            body(bass, std::false_type {}, std::true_type {});
        else
            body(bass, std::false_type {}, std::false_type {});
    };
    const auto fretless = [&](auto bass) __attribute__((always_inline))
    {
        if (t.shortString)
            body(bass, std::true_type {}, std::true_type {});
        else
            body(bass, std::true_type {}, std::false_type {});
    };
    const auto character = [&](auto bass) __attribute__((always_inline))
    {
        if (settings.fretless)
            fretless(bass);
        else
            fretted(bass);
    };
    if (t.bass)
        character(std::true_type {});
    else
        character(std::false_type {});
}

ModeLoss vintageLoss(const ModeLossTerms& t, int32_t n, double modeFrequencyHz)
{
    const double nn = static_cast<double>(n);
    ModeLoss loss;
    loss.tensionSensitivity = 1.0 / (1.0 + t.inharmonicity * nn * nn);
    const double k = modeFrequencyHz / 1000.0;
    const double fretted = t.fretted ? 0.4 * std::sqrt(k) : 0.0;
    // k is in kHz. At 1 kHz on an open string the bracket is 14.15 * 0.3 + 12 = 16.245 per second,
    // and fretting adds 0.4.
    const double perSecond =
        t.brightnessFactor * ((14.0 * std::pow(k, 1.2) + 0.15) * 0.3 + 12.0 * std::pow(k, 1.4) + fretted) + t.decayLoss;
    // Main and twin share one radius, so in this character they fade together.
    loss.radius = loss.twinRadius = std::exp(-perSecond / t.sampleRate);
    return loss;
}
} // namespace

ModeLoss computeModeLoss(const EngineSettings& settings, const ModeLossTerms& t, uint32_t& rngState, int32_t n,
                         double modeFrequencyHz)
{
    // Leaves before the draw, so the random state does not advance; modeLossDraws tells callers
    // the same.
    if (t.vintage)
        return vintageLoss(t, n, modeFrequencyHz);
    const double nn = static_cast<double>(n);
    const double u = nextRandomUnit(rngState);
    const ModeLossSettings lossSettings(settings);
    ModeLoss loss;
    withLossCharacter(lossSettings, t, [&](auto bass, auto fretless, auto shortString) {
        const BrightLoss bright =
            brightLoss<decltype(bass)::value, decltype(fretless)::value, decltype(shortString)::value>(
                lossSettings, t, nn, decltype(bass)::value ? bassDecayShape(nn) : 1.0, modeFrequencyHz, u);
        loss.tensionSensitivity = bright.tensionSensitivity;
        loss.radius = std::exp(bright.mainExponent);
        loss.twinRadius = std::exp(bright.twinExponent);
    });
    return loss;
}

// Fills entries 0 to count - 1 of the three output arrays, with count limited to the batch size
// that the local arrays are built for. The inputs need as many entries, though draws goes unread
// for the vintage character.
TVG_SET_UP_CLONES void computeModeLosses(const EngineSettings& settings, const ModeLossTerms& t, int32_t count,
                                         const double* modeFrequencyHz, const double* draws, double* tensionSensitivity,
                                         double* radius, double* twinRadius)
{
    const int32_t end = std::clamp(count, 0, maxModeLossBatch);
    if (t.vintage)
    {
        for (int32_t i = 0; i < end; ++i)
        {
            const ModeLoss loss = vintageLoss(t, i + 1, modeFrequencyHz[i]);
            tensionSensitivity[i] = loss.tensionSensitivity;
            radius[i] = loss.radius;
            twinRadius[i] = loss.twinRadius;
        }
        return;
    }
    const ModeLossSettings lossSettings(settings);
    // A local copy, since writes through the double output pointers could otherwise alias the
    // terms and force them to be reloaded for each partial.
    const ModeLossTerms terms = t;
    double shapes[maxModeLossBatch];
    // Worked out ahead because the exponential inside bassDecayShape would stand in the way of
    // vectorising the main loop.
    for (int32_t i = 0; i < end; ++i)
        shapes[i] = terms.bass ? bassDecayShape(static_cast<double>(i + 1)) : 1.0;
    double mainExponents[maxModeLossBatch];
    double twinExponents[maxModeLossBatch];
    withLossCharacter(
        lossSettings, terms, [&](auto bass, auto fretless, auto shortString) __attribute__((always_inline)) {
            for (int32_t i = 0; i < end; ++i)
            {
                const BrightLoss bright =
                    brightLoss<decltype(bass)::value, decltype(fretless)::value, decltype(shortString)::value>(
                        lossSettings, terms, static_cast<double>(i + 1), shapes[i], modeFrequencyHz[i], draws[i]);
                tensionSensitivity[i] = bright.tensionSensitivity;
                mainExponents[i] = bright.mainExponent;
                twinExponents[i] = bright.twinExponent;
            }
        });
    // Exponentials are taken in a pass of their own, which keeps the loop above to plain
    // arithmetic.
    expsNearZero(mainExponents, end, radius);
    expsNearZero(twinExponents, end, twinRadius);
}

// Prepares the terms anew on each call, which suits single partials.
ModeLoss computeModeLoss(const EngineSettings& settings, double sampleRate, const StringTuning& tuning, int32_t string,
                         uint32_t& rngState, int32_t n, double modeFrequencyHz)
{
    return computeModeLoss(settings, prepareModeLoss(settings, sampleRate, tuning, string), rngState, n,
                           modeFrequencyHz);
}

uint32_t modeDecaySeed(uint32_t voiceRandom)
{
    constexpr uint32_t modeDecaySalt = 0x5413E27u;
    return saltedMix(voiceRandom, modeDecaySalt);
}

ModeDecay computeModeDecay(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                           int32_t string, TechniqueCode technique, uint32_t& rngState, int32_t n,
                           double angularFrequency)
{
    // The loss functions expect Hz, so the factor of 2 pi is taken out first.
    const double frequencyHz = angularFrequency / (2.0 * pi);
    const ModeLoss loss = computeModeLoss(settings, sampleRate, tuning, string, rngState, n, frequencyHz);

    ModeDecay decay;
    // Inverts radius = exp(-rate / sampleRate): 0.9999 at 48 kHz gives 4.8 per second. The floor
    // keeps the logarithm finite if the radius underflows to zero, and the outer limit rules out a
    // negative rate.
    decay.decayRatePerSecond = std::max(-std::log(std::max(loss.radius, 1e-30)) * sampleRate, 0.0);

    const bool palmMute = isPalmMute(technique);
    if (palmMute || technique == TechniqueCode::MutedSlap)
    {
        const double position = palmMute ? palmMutePosition : slapMutePosition;
        // Mode shape under the hand. For a palm mute at 0.12, mode 25 has a node there and takes
        // only the base 0.55, while mode 4 is near its peak and takes about 1.65.
        const double s = std::sin(n * pi * position);
        // Techniques are numbered from 1, and any that enters this branch must be within the
        // table's seven entries.
        const double t60 = muteDampingSeconds[techniqueNumber(technique) - 1];
        decay.muteFactor = std::exp(-(1.1 * s * s + 0.55) * ln1000 / (t60 * sampleRate));
    }
    return decay;
}

PluckExcitation computePluckExcitation(const EngineSettings& settings, double sampleRate, const StringTuning& tuning,
                                       int32_t string, uint32_t seed, double strength, bool muteContact,
                                       int32_t burstLengthSamples)
{
    PluckExcitation excitation;
    excitation.shaped = true;

    const double x = strength;
    // Midpoint of the pluck range, kept off the ends, where p (1 - p) would approach zero and the
    // scale below would blow up.
    const double p = std::clamp((static_cast<double>(settings.pluckMin) + settings.pluckMax) / 2.0, 0.06, 0.94);
    // tension / (p (1 - p) length) is the string's sideways stiffness at the pluck point. The root
    // turns an energy-like value into an amplitude, and the constant 0.00012 keeps it above zero
    // at strength 0.
    excitation.outputScale = std::clamp(
        std::sqrt((0.0007 * x * x + 0.00012) * tuning.tension / ((1.0 - p) * p * tuning.length) / 0.7), 0.45, 1.6);

    // Works on a copy, so equal seeds repeat the same burst. The weight takes the first draw and
    // the phase the second; swapping them would change the sound.
    uint32_t state = seed;
    const double u1 = nextRandomUnit(state);
    double timeConstantSeconds = 0.0;
    if (isWound(settings, string))
    {
        // Winding impulses come faster the thinner the winding wire is.
        const double k = muteContact ? 0.00055 : 0.00085;
        // Half the difference of the diameters is the winding's thickness on one side, with a
        // floor that keeps the division finite.
        const double windingMetres = std::max((tuning.outerDiameter - tuning.coreDiameter) / 2.0, 0.00008);
        // At strength 0.5 without mute contact, 0.0014 over a 0.00035 m winding gives a rate of 4.
        excitation.scrapeRate = std::clamp((0.0011 * x + k) / windingMetres, 2.0, 15.0);
        excitation.scrapeWeight = 0.7 + 0.22 * u1;
        timeConstantSeconds = 0.00016;
    }
    else
    {
        excitation.scrapeRate = 5.0 * x + 5.0;
        excitation.scrapeWeight = 0.11 + 0.07 * u1;
        timeConstantSeconds = 0.000085;
    }

    const double length = static_cast<double>(burstLengthSamples);
    excitation.scrapePhase = nextRandomUnit(state);
    // Per-sample factor that reaches 1/e after the time constant, about 7.7 samples for a wound
    // string at 48 kHz.
    excitation.scrapeDecay = std::exp(-1.0 / (timeConstantSeconds * sampleRate));
    // Bursts up to 20 ms keep full weight; longer ones shrink with the root of their length, so 80
    // ms gives 0.5 and the total noise energy stays level.
    excitation.noiseWeight = std::sqrt(std::min(0.02 * sampleRate / length, 1.0));
    // Lasts 1.3 ms at strength 0 and 2.3 ms at strength 1, but never longer than the burst.
    excitation.scrapeLength = std::min((0.001 * x + 0.0013) * sampleRate, length);
    return excitation;
}

/*
 * Pins a string physics model to fixed numbers: string geometry and tension, per-mode loss and
 * decay, mute damping and the shape of pluck noise. Most tests walk a table, build fresh settings
 * for a row, compute a StringTuning and then either compare it directly or feed it to the loss,
 * decay or pluck function under test. The later stages therefore rest on the tuning stage, so a
 * tuning error tends to show up in several tests at once. Random state is an explicit integer
 * owned by the test, which makes the randomised results repeatable.
 */
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// Expected values below were worked out by hand from the model's formulas (in double precision,
// with the settings' float fields rounded to float first), not by running this code.

namespace
{
// Relative only when the expected magnitude is above 1. Below that the floor of 1.0 makes the
// tolerance absolute, so an expected value near zero does not demand an impossibly tight match.
// For 0.11 at 1e-12 the allowed error is 1e-12, not 1.1e-13.
void expectRelative(double actual, double expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::abs(expected))) << what;
}

// The bounds scale with the expected value and have no floor, so each expected field must be
// positive: zero would demand an exact match and a negative value would give a negative bound that
// cannot pass.
void expectTuning(const StringTuning& actual, const StringTuning& expected)
{
    constexpr double tolerance = 1e-12;
    // Diameters are ~1e-3 m and stiffness ~1e-4: compare them relative to their own size.
    EXPECT_NEAR(actual.length, expected.length, tolerance * expected.length) << "length";
    EXPECT_NEAR(actual.tension, expected.tension, tolerance * expected.tension) << "tension";
    EXPECT_NEAR(actual.coreDiameter, expected.coreDiameter, tolerance * expected.coreDiameter) << "core";
    EXPECT_NEAR(actual.outerDiameter, expected.outerDiameter, tolerance * expected.outerDiameter) << "outer";
    // Looser than the other fields: 1e-10 instead of 1e-12.
    EXPECT_NEAR(actual.inharmonicity, expected.inharmonicity, 1e-10 * expected.inharmonicity) << "inharmonicity";
    EXPECT_NEAR(actual.fundamental, expected.fundamental, tolerance * expected.fundamental) << "fundamental";
}

// Baseline for the bass tests: four strings on a 34-inch scale, which is 0.8636 m once converted.
// String 0 is the lowest and takes gaugeLow.
EngineSettings bassSettings()
{
    EngineSettings settings;
    settings.guitarRange = 2;
    settings.stringCount = 4;
    settings.gaugeLow = 0.105f;
    settings.gaugeHigh = 0.045f;
    // One bit per string, counted from string 0, so 15 (binary 1111) makes all four wound.
    // Clearing bit 3, as a later row does with 7, turns the top string plain.
    settings.woundMask = 15;
    settings.scaleLength = 34.0f;
    return settings;
}
} // namespace

TEST(StringGauge, GaugeCoreTensionAndStiffness)
{
    struct Row
    {
        const char* name;
        // Runs on settings made anew for the row, so one row's changes cannot reach the next.
        std::function<void(EngineSettings&)> adjust;
        int32_t string;
        // Semitones above the open string; each 12 halve the length. In the rows for string 1,
        // tension stays at 75.6 N whatever the offset, while inharmonicity grows with the inverse
        // square of length: at offset 96 the length falls by 256 and inharmonicity rises by 65536,
        // from 5.41e-5 to 3.546.
        double fretOffset;
        // Filled by position: length in metres, tension in newtons, core and outer diameter in
        // metres, inharmonicity, fundamental in hertz. Reordering the members of StringTuning
        // would pair these numbers with the wrong fields without a compile error. Equal core and
        // outer diameters mark a plain string.
        StringTuning expected;
    };
    const auto keep = [](EngineSettings&) {};
    // clang-format off
    const Row rows[] = {
        // 0.046 in sits on the knee: the first core formula gives exactly 0.018 in.
        { "six-string low E open", keep, 0, 0.0,
          { 0.64769999999999994, 75.17494559012691, 0.00045720000068128104, 0.0011684000022709369,
            0.00013397820365868818, 82.406889228217494 } },
        { "six-string D fret 5", keep, 2, 5.0,
          { 0.48522674684651329, 75.573047304883033, 0.00029705489068666553, 0.00063458296895555172,
            4.231755883077344e-05, 195.99771799087463 } },
        { "six-string high E fret 12, plain", keep, 5, 12.0,
          { 0.32384999999999997, 72.524001902942288, 0.00025399999432265755, 0.00025399999432265755,
            5.2917027654393378e-05, 659.25511382573984 } },
        // Above the knee, and past the heaviest reference: its density per squared gauge is used.
        { "wound 0.06 in", [](EngineSettings& s) { s.gaugeLow = 0.06f; }, 0, 0.0,
          { 0.64769999999999994, 127.89687664194412, 0.00054342083137838993, 0.0015239999659359454,
            0.00015716924792861996, 82.406889228217494 } },
        { "baritone low string fret 3", [](EngineSettings& s) { s.guitarRange = 1; }, 0, 3.0,
          { 0.54464860815983085, 42.190511704319732, 0.00045720000068128104, 0.0011684000022709369,
            0.00033760391803336733, 73.416191979351879 } },
        { "single plain string takes the low gauge",
          [](EngineSettings& s) {
              // With one string there is no range to spread gauges over, so gaugeLow applies:
              // 0.046 in gives 0.0011684 m. The cleared mask makes it plain, so the core takes
              // that whole diameter.
              s.stringCount = 1;
              s.woundMask = 0;
          },
          0, 0.0,
          { 0.64769999999999994, 95.912997177124936, 0.0011684000022709369, 0.0011684000022709369,
            0.004478897438300807, 82.406889228217494 } },
        { "seven-string heavy set",
          [](EngineSettings& s) {
              // String 3 is the last one wound under mask 15. At fret 7 its length is 0.6477 /
              // 2^(7/12) = 0.4323 m, and its open 146.83 Hz becomes 220 Hz.
              s.stringCount = 7;
              s.gaugeLow = 0.059f;
              s.woundMask = 15;
          },
          3, 7.0,
          { 0.43228788677296559, 71.43475306007899, 0.00029176915538715008, 0.00061696385129050033,
            5.2496700739370067e-05, 220.0 } },
        { "fret offset 120 is treated as 96", keep, 1, 120.0,
          { 0.0025300781249999998, 75.60657016747308, 0.00036500190540716596, 0.00086107301802388671,
            3.546363949330622, 28160.0 } },
        { "NaN fret offset is the open string", keep, 1, std::numeric_limits<double>::quiet_NaN(),
          { 0.64769999999999994, 75.60657016747308, 0.00036500190540716596, 0.00086107301802388671,
            5.41132194416904e-05, 110.0 } },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings settings;
        row.adjust(settings);
        expectTuning(computeStringGauge(settings, row.string, row.fretOffset), row.expected);
    }
}

// Compares two calls instead of fixed numbers, so it proves only that out-of-range indices act
// like the nearest end string. The values for the end strings themselves are pinned by the table
// above.
TEST(StringGauge, StringIndexIsClampedToTheStringsPresent)
{
    // The defaults describe six strings, so 5 is the highest index and 6 is the first one out of
    // range.
    const EngineSettings settings;
    for (const int32_t string : { 6, 8, 31, 32, 1000 })
        expectTuning(computeStringGauge(settings, string, 2.0), computeStringGauge(settings, 5, 2.0));
    for (const int32_t string : { -1, -1000 })
        expectTuning(computeStringGauge(settings, string, 2.0), computeStringGauge(settings, 0, 2.0));
}

TEST(StringTuning, FreeAndAssignedVoices)
{
    struct Row
    {
        const char* name;
        // -1 means a free voice with no string of its own; physicsString then supplies the gauge
        // and core.
        int32_t assignedString;
        int32_t physicsString;
        // A MIDI note number that may be fractional. String 3 is open at 55, so 57.25 is fret 2.25
        // and the length is 0.6477 / 2^(2.25/12) = 0.5688 m. For free voices the length stops at
        // the open string and at fret 24, and tension makes up the rest by the square of the
        // frequency ratio: 28.5 is 11.5 semitones below open 40, so 75.17 N falls to 19.91 N.
        double pitch;
        StringTuning expected;
    };
    // clang-format off
    const Row rows[] = {
        { "assigned string at a fractional fret", 3, 3, 57.25,
          { 0.56876226213689296, 86.924668060210166, 0.00046766712701392732, 0.00046766712701392732,
            0.00016450267567243547, 223.19997368625522 } },
        // An octave above fret 24: fret 24's geometry at four times the tension.
        { "free voice an octave above fret 24", -1, 0, 76.0,
          { 0.16192499999999999, 300.69978236050764, 0.00045720000068128104, 0.0011684000022709369,
            0.00053591281463475271, 659.25511382573984 } },
        { "free voice below the open string", -1, 0, 28.5,
          { 0.64769999999999994, 19.911270118301879, 0.00045720000068128104, 0.0011684000022709369,
            0.00050583433957068899, 42.410797698718369 } },
    };
    // clang-format on
    const EngineSettings settings;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        expectTuning(tuneString(settings, row.assignedString, row.physicsString, row.pitch), row.expected);
    }
}

// Covers the bass version of the tuning, where wound strings take tension from a reference set and
// longer scales raise it by the square of the length ratio. Low B at 35 inches gives 180 *
// (35/34)^2 = 190.74 N.
TEST(StringTuning, BassStringsFollowTheReferenceSet)
{
    struct Row
    {
        const char* name;
        std::function<void(EngineSettings&)> adjust;
        int32_t assignedString;
        int32_t physicsString;
        double pitch;
        StringTuning expected;
    };
    const auto keep = [](EngineSettings&) {};
    // clang-format off
    const Row rows[] = {
        // The reference gauge on the reference scale: 180 N (up to the float gauge setting).
        { "open E on a 34-inch scale", keep, 0, 0, 28.0,
          { 0.86359999999999992, 179.99998876026712, 0.00066105462585829998, 0.0026669999167323113,
            0.00010617020530888518, 41.203444614108747 } },
        { "D string fret 3", keep, 2, 2, 41.0,
          { 0.7261981442131078, 151.77096314964263, 0.00054187475944172134, 0.0015160208205918892,
            0.00012660004709349901, 87.307057858250971 } },
        { "five-string low B, fret 2.5",
          [](EngineSettings& s) {
              s.stringCount = 5;
              s.gaugeLow = 0.13f;
              s.woundMask = 31;
              s.scaleLength = 35.0f;
          },
          0, 0, 25.5,
          { 0.76946200273446119, 190.74393064378623, 0.00068149666426924656, 0.0033019998788833618,
            0.00013373761152428654, 35.663087752902769 } },
        { "five-string free voice on the top string",
          [](EngineSettings& s) {
              // The top string is open at note 43, so note 80 lies 37 semitones up: 24 shorten the
              // string to a quarter of 0.889 m, and the other 13 multiply the 190.74 N by
              // 2^(26/12), giving 856.41 N.
              s.stringCount = 5;
              s.gaugeLow = 0.13f;
              s.woundMask = 31;
              s.scaleLength = 35.0f;
          },
          -1, 4, 80.0,
          { 0.22225, 856.4114232594427, 0.00044958001362562172, 0.0011430000454187392, 0.0016030403233279005,
            830.60939515989025 } },
        { "plain bass string keeps its steel tension", [](EngineSettings& s) { s.woundMask = 7; }, 3, 3, 47.0,
          { 0.68543977423986857, 230.76998960577603, 0.0011430000454187392, 0.0011430000454187392,
            0.001522289438268247, 123.47082531403103 } },
        { "guitar range is left alone",
          [](EngineSettings& s) { s = EngineSettings {}; }, 0, 0, 45.0,
          { 0.48522674684651329, 75.17494559012691, 0.00045720000068128104, 0.0011684000022709369,
            0.00023872201979654119, 110.0 } },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Starts from the bass setup, unlike the guitar tables. The last row overwrites it with
        // default settings to show that tuneBassString then returns ordinary guitar values,
        // including the 75.17 N of the open low E.
        EngineSettings settings = bassSettings();
        row.adjust(settings);
        expectTuning(tuneBassString(settings, row.assignedString, row.physicsString, row.pitch), row.expected);
    }
}

namespace
{
// Frequency in hertz of partial n on a stiff string. Dividing by B + 1 makes n = 1 return the
// fundamental exactly, so stiffness only stretches the higher partials. B is a double and comes
// first in the product, so n * n is never formed as an integer.
double modeFrequency(const StringTuning& tuning, int32_t n)
{
    const double B = tuning.inharmonicity;
    return std::sqrt((B * n * n + 1.0) / (B + 1.0)) * tuning.fundamental * n;
}

// Undoes radius = exp(-loss / sampleRate). Radii sit so close to 1 that comparing them directly
// would hide errors: a loss of 1.37 per second at 48 kHz is a radius of about 0.99997. The radius
// must be above zero.
double lossPerSecond(double radius, double sampleRate) { return -std::log(radius) * sampleRate; }
} // namespace

TEST(ModeLoss, BothStringCharacters)
{
    struct Row
    {
        const char* name;
        std::function<void(EngineSettings&)> adjust;
        int32_t string;
        double pitch;
        int32_t n;
        double sampleRate;
        uint32_t seed;
        double tensionSensitivity;
        double lossPerSecond;     // -ln(radius) * sample rate
        double twinLossPerSecond; // -ln(twinRadius) * sample rate
        // Bright rows advance the generator and give the twin a lower loss than the main mode.
        // Vintage rows (stringCharacter 1) draw nothing: the seed stays 5 and both losses are
        // equal.
        uint32_t seedAfter;
    };
    const auto keep = [](EngineSettings&) {};
    // clang-format off
    const Row rows[] = {
        { "bright, wound, open, n 1", keep, 0, 40.0, 1, 48000.0, 12345, 0.99986603974409571, 1.3678368135184298,
          0.99309134377712815, 3336926330u },
        { "bright, wound, fretted, n 7", keep, 1, 52.0, 7, 48000.0, 999, 0.99408269942713756, 2.1187915597386402,
          1.7734253076233939, 266377465u },
        { "bright, plain, boundary resonances",
          [](EngineSettings& s) {
              s.terminationMobility1 = 0.02f;
              s.terminationMobility2 = 0.01f;
          },
          5, 64.0, 3, 44100.0, 77, 0.99988095086216233, 1.8692415137344593, 1.4709981915088379, 20818281u },
        { "bright, bass", [](EngineSettings& s) { s = bassSettings(); }, 1, 33.0, 2, 48000.0, 4242,
          0.9995825670298647, 0.99021701769906012, 0.85382988015536021, 1079534331u },
        { "bright, fretless short scale with direct loss",
          [](EngineSettings& s) {
              s.fretless = true;
              s.scaleLength = 22.0f;
              s.directLossBlend = 0.4f;
              s.directLossSqrt = 1.5f;
              s.directLossSquare = 0.7f;
          },
          3, 60.0, 5, 96000.0, 31337, 0.98990402779972086, 3.0397865550549317, 2.7389436369648079, 3873891375u },
        { "vintage, open", [](EngineSettings& s) { s.stringCharacter = 1; }, 0, 40.0, 4, 48000.0, 5,
          0.99786093415265664, 4.0528043304049417, 4.0528043304049417, 5u },
        { "vintage, fretted",
          [](EngineSettings& s) {
              s.stringCharacter = 1;
              s.brightness = 0.2f;
          },
          2, 55.0, 9, 48000.0, 5, 0.99658398687894079, 51.669812362291054, 51.669812362291054, 5u },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings settings;
        row.adjust(settings);
        const StringTuning tuning = tuneString(settings, row.string, row.string, row.pitch);
        // A mutable copy, because computeModeLoss advances the state it is given.
        uint32_t rng = row.seed;
        const ModeLoss loss =
            computeModeLoss(settings, row.sampleRate, tuning, row.string, rng, row.n, modeFrequency(tuning, row.n));
        expectRelative(loss.tensionSensitivity, row.tensionSensitivity, 1e-12, "tension sensitivity");
        expectRelative(lossPerSecond(loss.radius, row.sampleRate), row.lossPerSecond, 1e-9, "radius");
        expectRelative(lossPerSecond(loss.twinRadius, row.sampleRate), row.twinLossPerSecond, 1e-9, "twin radius");
        // Checked exactly, since a draw added, dropped or mixed differently would shift every
        // later mode that shares the generator, even if this mode's losses still matched.
        EXPECT_EQ(rng, row.seedAfter) << "random state";
    }
}

TEST(ModeLoss, FreeVoicesLoseLikeTheStringTheySoundAs)
{
    EngineSettings settings;
    settings.allocationMode = 2;
    // Note 70 is 30 semitones above string 0's open 40, so this free voice sounds beyond fret 24.
    // The loss is then computed with string 0, the same index that supplied the geometry.
    const StringTuning tuning = tuneString(settings, -1, 0, 70.0);
    uint32_t rng = 1;
    const ModeLoss loss = computeModeLoss(settings, 48000.0, tuning, 0, rng, 2, modeFrequency(tuning, 2));
    expectRelative(lossPerSecond(loss.radius, 48000.0), 2.034587885104961, 1e-9, "radius");
    expectRelative(lossPerSecond(loss.twinRadius, 48000.0), 1.6236178209961951, 1e-9, "twin radius");
}

TEST(ModeLoss, AdvancedLossSwitches)
{
    const auto radiusOf = [](const EngineSettings& settings, double pitch) {
        const StringTuning tuning = tuneString(settings, 1, 1, pitch);
        // Restarted on each call, so two radii can differ only through the settings or the pitch.
        // That is what allows the exact comparisons below.
        uint32_t rng = 42;
        return computeModeLoss(settings, 48000.0, tuning, 1, rng, 3, modeFrequency(tuning, 3)).radius;
    };

    // A fully direct material loss no longer depends on the anchor.
    EngineSettings direct;
    direct.directLossBlend = 1.0f;
    direct.directLossSqrt = 0.8f;
    EngineSettings otherAnchor = direct;
    otherAnchor.materialLossAnchor = 0.3f;
    // Exact equality requires the anchor's share to vanish completely at a blend of 1, not merely
    // become small.
    EXPECT_EQ(radiusOf(direct, 47.0), radiusOf(otherAnchor, 47.0));

    // With the boundary confined to the nut, fretting half a semitone or more removes it.
    EngineSettings nutOnly;
    nutOnly.terminationNutOnly = 1.0f;
    nutOnly.terminationMobility1 = 0.05f;
    EngineSettings noBoundary = nutOnly;
    noBoundary.terminationMobility1 = 0.0f;
    // String 1 is open at note 45. A smaller radius means faster decay, so the nut must take
    // energy here, while 45.5 already counts as fretted and 52 is fret 7.
    EXPECT_LT(radiusOf(nutOnly, 45.0), radiusOf(noBoundary, 45.0)) << "open string loses into the nut";
    EXPECT_EQ(radiusOf(nutOnly, 45.5), radiusOf(noBoundary, 45.5));
    EXPECT_EQ(radiusOf(nutOnly, 52.0), radiusOf(noBoundary, 52.0));
}

TEST(ModeDecay, MutedSlapDampsAtTheSlapPoint)
{
    const EngineSettings settings = bassSettings();
    const StringTuning tuning = tuneBassString(settings, 1, 1, 35.0);
    // Declared outside the loop and passed to each mode in turn, so reordering, adding or removing
    // rows can change the values expected from later ones.
    uint32_t rng = modeDecaySeed(0xDEADBEEFu);
    EXPECT_EQ(rng, 0x20c03428u);

    struct Row
    {
        int32_t n;
        // In radians per second, whereas the ModeLoss tests pass hertz. Note 35 is 61.74 Hz, or
        // 387.895 rad/s; mode 2 is 775.925, slightly above twice that because of stiffness.
        double angularFrequency;
        double decayRatePerSecond;
        // Does not fall or rise steadily with n: mode 1 is damped most and mode 5 slightly more
        // than mode 2, as damping at one point depends on how far each mode moves there.
        double muteFactor;
    };
    const Row rows[] = {
        { 1, 387.89503773922848, 1.5474721569378316, 0.99084532082041965 },
        { 2, 775.92507001925946, 1.002774678679818, 0.99569530197522338 },
        { 5, 1942.1734374777325, 1.0893032900472668, 0.99553883184446024 },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mode " << row.n);
        const ModeDecay decay =
            computeModeDecay(settings, 48000.0, tuning, 1, TechniqueCode::MutedSlap, rng, row.n, row.angularFrequency);
        expectRelative(decay.decayRatePerSecond, row.decayRatePerSecond, 1e-9, "decay rate");
        expectRelative(decay.muteFactor, row.muteFactor, 1e-12, "mute factor");
    }
}

TEST(ModeDecay, OnlyMuteTechniquesDamp)
{
    const EngineSettings settings = bassSettings();
    const StringTuning tuning = tuneBassString(settings, 0, 0, 30.0);
    // Runs past both ends of the muting codes, so negative and high values are also shown to leave
    // the factor at exactly 1.0. Only 1 to 3 and 7 may damp.
    for (int32_t technique = -3; technique <= 12; ++technique)
    {
        SCOPED_TRACE(testing::Message() << "technique " << technique);
        // Reset for each technique, so no result depends on the ones tried before it. The 600
        // rad/s below is just a round figure near mode 2 of note 30, about 581, which is enough
        // when only the presence of damping is checked.
        uint32_t rng = 1;
        const double mute =
            computeModeDecay(settings, 48000.0, tuning, 0, static_cast<TechniqueCode>(technique), rng, 2, 600.0)
                .muteFactor;
        const bool muted = (technique >= 1 && technique <= 3) || technique == 7;
        if (muted)
            EXPECT_LT(mute, 1.0);
        else
            EXPECT_EQ(mute, 1.0);
    }
    // Seeds are compared bit for bit because the random draws that follow depend on the whole
    // word.
    EXPECT_EQ(modeDecaySeed(0x5413E27u), 0xA341316Cu);
    EXPECT_EQ(modeDecaySeed(1u), 0x88e6c018u);
}

TEST(PluckExcitation, ScrapeShapeOfWoundAndPlainStrings)
{
    struct Row
    {
        const char* name;
        float pluckMin;
        float pluckMax;
        int32_t string;
        double fret;
        uint32_t seed;
        double strength;
        bool muteContact;
        int32_t burstLength;
        double sampleRate;
        // The last value is the scrape length in samples, and it fits (1.3 + strength)
        // milliseconds in all three rows: strength 0.8 gives 2.1 ms, or 100.8 samples at 48 kHz,
        // and strength 1.0 gives 2.3 ms, or 101.43 at 44.1 kHz. It is fractional, so it must not
        // be compared as an integer.
        PluckExcitation expected;
    };
    // clang-format off
    const Row rows[] = {
        { "wound string, pick", 0.1f, 0.17f, 1, 3.0, 0x1234567u, 0.8, false, 3840, 48000.0,
          { true, 0.46074932813644409, 6.9748064581887865, 0.87791251342702004, 0.77604678034782404,
            0.98213633198805272, 0.5, 100.8 } },
        { "wound string, mute contact", 0.1f, 0.17f, 0, 0.0, 99u, 0.3, true, 200, 48000.0,
          { true, 0.55861777067184448, 2.4746906581356769, 0.87791251342702004, 0.70129047870635985,
            0.50974291404245586, 1.0, 76.799999999999997 } },
        { "plain string, scale clamped at 1.6", 0.02f, 0.05f, 4, 10.0, 7u, 1.0, false, 500, 44100.0,
          { true, 0.10952103137969971, 10.0, 0.76584661100981766, 0.11003084182739258, 1.6, 1.0,
            101.42999999999999 } },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EngineSettings settings;
        settings.pluckMin = row.pluckMin;
        settings.pluckMax = row.pluckMax;
        // Takes a fret directly instead of a note number, so these rows do not depend on the
        // free-voice or bass tuning paths.
        const StringTuning tuning = computeStringGauge(settings, row.string, row.fret);
        const PluckExcitation e = computePluckExcitation(settings, row.sampleRate, tuning, row.string, row.seed,
                                                         row.strength, row.muteContact, row.burstLength);
        // Asserted as a constant rather than read from the row, so a row expecting an unshaped
        // excitation would need this line changed too.
        EXPECT_TRUE(e.shaped);
        expectRelative(e.scrapePhase, row.expected.scrapePhase, 1e-12, "phase");
        expectRelative(e.scrapeRate, row.expected.scrapeRate, 1e-12, "rate");
        expectRelative(e.scrapeDecay, row.expected.scrapeDecay, 1e-12, "decay");
        expectRelative(e.scrapeWeight, row.expected.scrapeWeight, 1e-12, "weight");
        expectRelative(e.outputScale, row.expected.outputScale, 1e-12, "output scale");
        expectRelative(e.noiseWeight, row.expected.noiseWeight, 1e-12, "noise weight");
        expectRelative(e.scrapeLength, row.expected.scrapeLength, 1e-12, "length");
    }
}

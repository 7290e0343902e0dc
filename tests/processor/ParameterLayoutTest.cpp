/*
 * Holds the processor's parameters to two descriptions. One test walks the host's list beside a
 * table written out by hand here, so a change in the program's own table shows up as a mismatch.
 * Another walks the program's table and follows each value from the host into the engine and
 * effect settings, one parameter at a time. No audio is rendered: the tests only set, read and
 * convert values.
 */
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace parameter_layout_test
{
namespace
{
// Separate from the ParameterKind used by the program's own table, so the expected rows do not
// lean on what they check. The kind decides which JUCE parameter class a row must turn out to be.
enum class Kind
{
    floating,
    integer,
    toggle,
    choice
};

// One host parameter as the instrument promises it: the index is the row's position.
struct ParameterRow
{
    const char* id;
    Kind kind;
    const char* name;
    float minimum;
    float maximum;
    // In the parameter's own units, not the host's 0 to 1; for a choice it is the item index and
    // for a toggle 0 or 1.
    float defaultValue;
    float interval = 0.001f;
    float skew = 1.0f;
    // Filled for choices alone, in index order, since a saved choice is a position in this list.
    std::vector<const char*> items = {};
};

// Skew comes before interval here, the reverse of the struct, because more rows change the skew. A
// row that needs a finer step alone must still spell out the skew: bendingLossPlain ends in 1.0f,
// 0.0001f.
ParameterRow floatRow(const char* id, const char* name, float minimum, float maximum, float defaultValue,
                      float skew = 1.0f, float interval = 0.001f)
{
    return { id, Kind::floating, name, minimum, maximum, defaultValue, interval, skew };
}
ParameterRow intRow(const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    // Whole numbers up to 2^24 convert to float exactly, so even the seed's upper limit of 999999
    // loses nothing.
    return { id,
             Kind::integer,
             name,
             static_cast<float>(minimum),
             static_cast<float>(maximum),
             static_cast<float>(defaultValue),
             1.0f };
}
ParameterRow boolRow(const char* id, const char* name, bool defaultValue)
{
    return { id, Kind::toggle, name, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, 1.0f };
}
ParameterRow choiceRow(const char* id, const char* name, std::vector<const char*> items, int defaultIndex)
{
    // The range ends at the last index, so the eight polyphony items give 0 to 7. The list must
    // not be empty, or the unsigned subtraction would wrap. The size is taken here, ahead of the
    // move that hands the list to the row.
    const auto last = static_cast<float>(items.size() - 1);
    return { id, Kind::choice, name, 0.0f, last, static_cast<float>(defaultIndex), 1.0f, 1.0f, std::move(items) };
}

std::vector<ParameterRow> expectedParameters()
{
    // Both pickup slots share one list, so an index means the same type in either.
    const std::vector<const char*> pickupTypes { "S / Single coil", "T / Single coil", "Humbucker", "P / Split coil",
                                                 "J / Single coil", "MM / Humbucker",  "Off" };
    // The position of a row is its host index: decay is 0, release 1 and seed 10. A row inserted
    // in the middle moves the index of each row after it, while one added at the end leaves the
    // existing indices alone.
    std::vector<ParameterRow> rows {
        floatRow("decay", "Decay T60", 0.15f, 20.0f, 4.8f, 0.4f),
        floatRow("release", "Release damping", 0.03f, 5.0f, 0.04f, 0.45f),
        floatRow("brightness", "Brightness", 0.0f, 1.0f, 0.7f),
        floatRow("stiffness", "String stiffness", 0.0f, 1.0f, 0.12f),
        floatRow("pluckMin", "Pluck lower bound", 0.02f, 0.98f, 0.1f),
        floatRow("pluckMax", "Pluck upper bound", 0.02f, 0.98f, 0.17f),
        floatRow("pickup", "Pickup position", 0.02f, 0.24f, 0.1f),
        floatRow("variation", "Random variation", 0.0f, 1.0f, 0.13f),
        floatRow("bodyMix", "Legacy acoustic body (inactive)", 0.0f, 1.0f, 0.0f),
        choiceRow("material", "Legacy material (inactive)", { "Direct", "Spruce", "Maple", "Metal" }, 0),
        intRow("seed", "Random seed", 1, 999999, 4242),
        boolRow("seedLock", "Lock random seed", true),
        floatRow("outputDb", "Output level", -36.0f, 6.0f, -9.0f),
        choiceRow("guitarModel", "Instrument profile",
                  { "S / Single Coil", "T / Single Coil", "LP / Humbucker", "P / Split Coil", "J / Dual Single Coil",
                    "MM / Humbucker Bass" },
                  0),
        choiceRow("gaugeSet", "String gauge", { "09 - 42", "10 - 46", "11 - 49", "12 - 54" }, 1),
        choiceRow("allocationMode", "String allocation", { "Auto / strings", "Manual / Next note", "Free / voices" },
                  0),
        boolRow("legato", "Legato", true),
        floatRow("prePickMs", "Pre-pick lead (ms)", 0.0f, 80.0f, 20.0f),
        floatRow("pickNoise", "Pick contact", 0.0f, 1.0f, 0.36f),
        floatRow("fretNoise", "Fret contact", 0.0f, 1.0f, 0.18f),
        floatRow("muteNoise", "Mute contact", 0.0f, 1.0f, 0.18f),
        floatRow("pickupNeck", "Neck pickup position", 0.02f, 0.24f, 0.22f),
        floatRow("pickupBlend", "Bridge / neck pickup blend", 0.0f, 1.0f, 0.5f),
        choiceRow("guitarRange", "Guitar type", { "Standard", "Baritone", "Bass" }, 0),
        intRow("stringCount", "String count", 1, 8, 6),
        boolRow("fretless", "Fretless", false),
        floatRow("gaugeLow", "Thickest string (in)", 0.006f, 0.16f, 0.046f, 0.7f, 0.0001f),
        floatRow("gaugeHigh", "Thinnest string (in)", 0.006f, 0.16f, 0.01f, 0.7f, 0.0001f),
        boolRow("wound0", "Wound string slot 1", true),
        boolRow("wound1", "Wound string slot 2", true),
        boolRow("wound2", "Wound string slot 3", true),
        boolRow("wound3", "Wound string slot 4", false),
        boolRow("wound4", "Wound string slot 5", false),
        boolRow("wound5", "Wound string slot 6", false),
        boolRow("wound6", "Wound string slot 7", false),
        boolRow("wound7", "Wound string slot 8", false),
        floatRow("scaleLength", "Scale length (in)", 20.0f, 38.0f, 25.5f),
        boolRow("articulationEnabled", "Auto Slap / Pop", false),
        choiceRow("articulationMode", "Slap / Pop mode", { "Velocity", "Key split" }, 0),
        intRow("articulationSplit", "Slap / Pop split note", 0, 127, 48),
        intRow("slapVelocity", "Slap velocity (128 off)", 1, 128, 90),
        intRow("popVelocity", "Pop velocity (128 off)", 1, 128, 115),
        boolRow("techniqueEnabled", "Technique keys", true),
        boolRow("driveEnabled", "Drive enabled", false),
        choiceRow("driveType", "Drive type", { "Overdrive", "Distortion", "Fuzz" }, 0),
        floatRow("driveDb", "Drive", 0.0f, 36.0f, 18.0f),
        floatRow("driveMix", "Drive mix", 0.0f, 1.0f, 1.0f),
        boolRow("modEnabled", "Modulation enabled", false),
        choiceRow("modType", "Modulation type", { "Chorus", "Flanger", "Phaser", "Tremolo" }, 0),
        floatRow("modRate", "Modulation rate", 0.05f, 10.0f, 0.8f, 0.4f),
        floatRow("modDepth", "Modulation depth", 0.0f, 1.0f, 0.5f),
        floatRow("modMix", "Modulation mix", 0.0f, 1.0f, 0.35f),
        boolRow("delayEnabled", "Delay enabled", false),
        floatRow("delayMs", "Delay time (ms)", 1.0f, 2000.0f, 320.0f, 0.4f),
        floatRow("delayFeedback", "Delay feedback", 0.0f, 0.92f, 0.3f),
        floatRow("delayMix", "Delay mix", 0.0f, 1.0f, 0.2f),
        boolRow("reverbEnabled", "Reverb enabled", false),
        floatRow("reverbSize", "Reverb size", 0.0f, 1.0f, 0.5f),
        floatRow("reverbDamping", "Reverb damping", 0.0f, 1.0f, 0.5f),
        floatRow("reverbMix", "Reverb mix", 0.0f, 1.0f, 0.15f),
        boolRow("cabEnabled", "Cabinet enabled", false),
        floatRow("cabMix", "Cabinet mix", 0.0f, 1.0f, 1.0f),
        floatRow("cabLowCut", "Cabinet low cut", 20.0f, 400.0f, 30.0f, 0.4f),
        floatRow("cabHighCut", "Cabinet high cut", 1000.0f, 20000.0f, 12000.0f, 0.5f),
        choiceRow("polyphony", "Polyphony", { "1", "2", "4", "8", "16", "32", "64", "128" }, 4),
        choiceRow("pickupTypeBridge", "Bridge pickup type", pickupTypes, 0),
        choiceRow("pickupTypeNeck", "Neck pickup type", pickupTypes, 0),
        boolRow("strumMode", "Strum mode", false),
        floatRow("strumTime", "Strum time (ms)", 8.0f, 160.0f, 40.0f),
        floatRow("materialLossAnchor", "Material Loss Anchor", 0.1f, 30.0f, 4.8f),
        floatRow("directLossBlend", "Direct Material Loss", 0.0f, 1.0f, 0.0f),
        floatRow("directLossSqrt", "Material Root Loss", 0.0f, 5.0f, 0.0f),
        floatRow("directLossSquare", "Material Square Loss", 0.0f, 5.0f, 0.0f),
        floatRow("bendingLossPlain", "Plain Bending Loss", 0.0f, 0.1f, 0.004f, 1.0f, 0.0001f),
        floatRow("bendingLossWound", "Wound Bending Loss", 0.0f, 0.1f, 0.012f, 1.0f, 0.0001f),
        floatRow("bendingGaugeScale", "Bending Gauge Scaling", 0.0f, 1.0f, 1.0f),
        floatRow("terminationHz1", "Boundary Frequency 1", 20.0f, 2000.0f, 196.0f, 1.0f, 0.01f),
        floatRow("terminationQ1", "Boundary Q 1", 0.1f, 30.0f, 8.0f),
        floatRow("terminationMobility1", "Boundary Mobility 1", 0.0f, 0.1f, 0.0f, 1.0f, 0.0001f),
        floatRow("terminationHz2", "Boundary Frequency 2", 20.0f, 2000.0f, 199.0f, 1.0f, 0.01f),
        floatRow("terminationQ2", "Boundary Q 2", 0.1f, 30.0f, 8.0f),
        floatRow("terminationMobility2", "Boundary Mobility 2", 0.0f, 0.1f, 0.0f, 1.0f, 0.0001f),
        floatRow("terminationNutOnly", "Nut Boundary Participation", 0.0f, 1.0f, 0.0f),
        floatRow("ordinaryContactStiffness", "Pick Contact Stiffness", 100.0f, 20000.0f, 8000.0f, 1.0f, 1.0f),
        floatRow("ordinaryContactResistance", "Pick Contact Resistance", 0.0f, 1.0f, 0.0f),
        floatRow("ordinaryContactCycles", "Pick Contact Cycles", 1.0f, 1000.0f, 4.0f),
        floatRow("ordinaryContactSeconds", "Pick Contact Window", 0.005f, 0.5f, 0.1f),
        boolRow("ordinaryPassiveContact", "Compliant ordinary fret contact", true),
        choiceRow("stringCharacter", "String character", { "Bright strings", "Vintage strings" }, 0),
        floatRow("strumDynamics", "Strum velocity speed", 0.0f, 1.0f, 0.5f),
    };
    return rows;
}

void expectNear(float actual, float expected, const char* what)
{
    // The tolerance is relative for large values and absolute below 1: 12000 allows 0.012, while
    // 0.004 still has to match within 0.000001. Without the floor of 1 an expected zero would
    // demand an exact match.
    EXPECT_NEAR(actual, expected, 1.0e-6f * std::fmax(1.0f, std::fabs(expected))) << what;
}
} // namespace

// The host's parameter order, ids, kinds, names, ranges and defaults are a saved-state and
// automation contract: any drift breaks old sessions and presets.
TEST(ParameterLayout, HostSeesEveryParameterAsPromised)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto& parameters = harness.processor().getParameters();
    const auto rows = expectedParameters();
    // The counts are asserted, not just expected, because the loop uses one index for the rows,
    // the host list and the id table. A shorter list must stop the test before it is read past its
    // end.
    ASSERT_EQ(rows.size(), 90u);
    ASSERT_EQ(parameters.size(), 90);
    ASSERT_EQ(static_cast<size_t>(parameterCount), rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(std::to_string(i) + " " + row.id);
        // The host list hands out a base class that has no range or unit conversion, so the ranged
        // type is needed for the checks below.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);

        EXPECT_EQ(parameter->getParameterIndex(), static_cast<int>(i));
        EXPECT_EQ(parameter->paramID, juce::String(row.id));
        // The id is checked both ways, from index to id and from id back to index, so the two
        // lookups cannot drift apart unnoticed.
        EXPECT_STREQ(parameterIds[i], row.id);
        EXPECT_EQ(parameterIndex(row.id), static_cast<int>(i));
        // The argument is a maximum length, large enough that no name is cut.
        EXPECT_EQ(parameter->getName(1000), juce::String(row.name));
        // JUCE uses this hint when it orders parameters for Audio Units, so it belongs to the same
        // contract as the index.
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_TRUE(parameter->getLabel().isEmpty());
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_FALSE(parameter->isMetaParameter());

        const auto& range = parameter->getNormalisableRange();
        expectNear(range.start, row.minimum, "minimum");
        expectNear(range.end, row.maximum, "maximum");
        expectNear(range.interval, row.interval, "interval");
        expectNear(range.skew, row.skew, "skew");
        EXPECT_FALSE(range.symmetricSkew);
        // JUCE keeps the default as a 0 to 1 position, so it goes back through the range before
        // the comparison; the skew is therefore exercised too.
        expectNear(parameter->convertFrom0to1(parameter->getDefaultValue()), row.defaultValue, "default");
        // Nothing has been set yet, so a new processor must already stand at its defaults.
        expectNear(harness.get(row.id), row.defaultValue, "current value");

        switch (row.kind)
        {
            case Kind::floating:
                EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(parameter), nullptr);
                break;
            case Kind::integer:
                EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(parameter), nullptr);
                break;
            case Kind::toggle:
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(parameter), nullptr);
                break;
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
                // The asserted cast guards the dereference below.
                ASSERT_NE(choice, nullptr);
                juce::StringArray items;
                for (const auto* item : row.items)
                    items.add(item);
                // Compares length, text and order together, so swapping two items fails even
                // though the range stays the same.
                EXPECT_EQ(choice->choices, items);
                break;
            }
        }
    }
}

TEST(ParameterLayout, SkewedDefaultNormalisesAsTheRangeCurve)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto* decay = harness.processor().valueTreeState.getParameter("decay");
    ASSERT_NE(decay, nullptr);
    // JUCE raises the linear position to the skew: (4.8 - 0.15) / (20 - 0.15) is about 0.2343, and
    // 0.2343 to the power 0.4 is about 0.5596. A straight range would put the default near 0.23.
    EXPECT_NEAR(decay->getDefaultValue(), 0.5596f, 5.0e-5f);
    // The ends of the range stay fixed whatever the skew.
    EXPECT_FLOAT_EQ(decay->convertFrom0to1(0.0f), 0.15f);
    EXPECT_FLOAT_EQ(decay->convertFrom0to1(1.0f), 20.0f);
}

namespace
{
// Every field a parameter fills, found through the settings' field tables.
struct FieldHit
{
    // Zero means no table feeds a field from this index, and more than one means it is wired
    // twice.
    int count = 0;
    double value = 0.0;
};

// Each table pairs a parameter index with a pointer to a settings member. T and n are deduced, so
// one function reads the real, whole and switch tables and brings their values to double.
template <typename Settings, typename T, size_t n>
void findField(const ParameterField<Settings, T> (&fields)[n], const Settings& settings, int index, FieldHit& hit)
{
    // The loop runs on after a match, so a duplicate entry in the same table is counted as well.
    for (const auto& [fieldIndex, field] : fields)
        if (fieldIndex == index)
        {
            ++hit.count;
            hit.value = static_cast<double>(settings.*field);
        }
}

FieldHit fieldOf(int index, const EngineSettings& engine, const EffectSettings& effects)
{
    // One hit is shared by all six tables, so a parameter listed in two of them, or in both engine
    // and effects, ends with a count of 2.
    FieldHit hit;
    findField(engineRealFields, engine, index, hit);
    findField(engineWholeFields, engine, index, hit);
    findField(engineSwitchFields, engine, index, hit);
    findField(effectRealFields, effects, index, hit);
    findField(effectWholeFields, effects, index, hit);
    findField(effectSwitchFields, effects, index, hit);
    return hit;
}

// Half a step, or the float spacing where that is coarser (12000 Hz has no 0.001 grid).
double halfStep(const ParameterSpec& spec, double value) { return spec.interval * 0.5 + std::abs(value) * 1.0e-7; }

// A value on the parameter's range other than its default.
float otherValue(const ParameterSpec& spec)
{
    // A toggle is flipped. Anything else goes to its maximum unless it already rests there: decay
    // moves from 4.8 to 20, while driveMix, with a default of 1, drops to 0.
    if (spec.kind == ParameterKind::toggle)
        return spec.defaultValue > 0.5f ? 0.0f : 1.0f;
    return spec.defaultValue != spec.maximum ? spec.maximum : spec.minimum;
}
} // namespace

// The table, the host layout and the settings readers agree for every parameter: each engine and
// effect parameter reaches exactly one settings field whose default is the table's, and a value
// set through the host arrives in that field and nowhere else.
TEST(ParameterLayout, TableLayoutAndSettingsAgreeForEveryParameter)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    // Default-constructed settings hold what the structs start with before any parameter is read,
    // which the loop compares with the table's defaults.
    const EngineSettings engineDefaults;
    const EffectSettings effectDefaults;
    // The eight wound switches must stay in one unbroken run, because the loop finds them by their
    // offset from this index.
    const auto woundFirst = TVG_PARAMETER_INDEX("wound0");
    // An unknown id gives -1, and the lookup is usable at compile time.
    static_assert(parameterIndex("no such parameter") == -1);

    for (int i = 0; i < parameterCount; ++i)
    {
        const auto& spec = parameterSpecs[static_cast<size_t>(i)];
        SCOPED_TRACE(std::to_string(i) + " " + spec.id);
        auto* parameter = processor.valueTreeState.getParameter(spec.id);
        ASSERT_NE(parameter, nullptr);
        const auto range = parameter->getNormalisableRange();
        // Exact comparison, unlike the tolerance in the first test: the host range must carry the
        // table's own floats.
        EXPECT_EQ(range.start, spec.minimum);
        EXPECT_EQ(range.end, spec.maximum);
        EXPECT_EQ(range.interval, spec.interval);
        EXPECT_EQ(range.skew, spec.skew);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
        {
            EXPECT_EQ(choice->choices.size(), spec.choices.count);
        }

        // These reach the settings in another form, so the field tables must not list them: the
        // wound switches become bits of a mask and the polyphony index becomes a voice count. Both
        // are checked separately below.
        const bool special = (i >= woundFirst && i < woundFirst + 8) || i == TVG_PARAMETER_INDEX("polyphony");
        const bool routed = spec.route == ParameterRoute::engine || spec.route == ParameterRoute::effects;
        const auto atDefault = fieldOf(i, engineDefaults, effectDefaults);
        // A parameter routed to neither engine nor effects must feed no field either.
        EXPECT_EQ(atDefault.count, routed && !special ? 1 : 0) << "fields fed";
        if (atDefault.count == 1)
        {
            EXPECT_FLOAT_EQ(static_cast<float>(atDefault.value), spec.defaultValue) << "settings default";
        }

        // Taken at the default before anything moves. For a parameter without a field both values
        // are zero, so this check has nothing to find.
        const auto before = fieldOf(i, processor.readEngineSettings(), processor.readEffectSettings());
        EXPECT_NEAR(before.value, atDefault.value, halfStep(spec, atDefault.value)) << "read at the default";

        processor.setParameterById(spec.id, otherValue(spec));
        // The expected value is what the host holds after the change, not what was asked for,
        // since the range may have snapped it to its step.
        const float stored = processor.getParameterValue(spec.id);
        const auto engineRead = processor.readEngineSettings();
        const auto after = fieldOf(i, engineRead, processor.readEffectSettings());
        if (after.count == 1)
        {
            // A switch field arrives as 0 or 1, so the stored float is cut at 0.5 first.
            const double expected = spec.kind == ParameterKind::toggle ? (stored > 0.5f ? 1.0 : 0.0) : stored;
            EXPECT_NEAR(after.value, expected, halfStep(spec, expected)) << "value read back";
        }
        if (i >= woundFirst && i < woundFirst + 8)
        {
            // The offset from wound0 is the bit number: wound3 is read from bit 3.
            EXPECT_EQ((engineRead.woundMask >> (i - woundFirst)) & 1u, stored > 0.5f ? 1u : 0u);
        }
        if (i == TVG_PARAMETER_INDEX("polyphony"))
        {
            // The choice index is an exponent: from the default 4 the test moves to 7, which must
            // give 128 voices.
            EXPECT_EQ(engineRead.voices, 1 << static_cast<int>(stored));
        }
        const auto effectRead = processor.readEffectSettings();
        // With one parameter moved, each other field must still hold its default. This catches a
        // reader that takes its value from the wrong index or writes one value to two places.
        for (int j = 0; j < parameterCount; ++j)
        {
            if (const auto other = fieldOf(j, engineRead, effectRead); j != i && other.count == 1)
            {
                EXPECT_FLOAT_EQ(static_cast<float>(other.value), parameterSpecs[static_cast<size_t>(j)].defaultValue)
                    << parameterSpecs[static_cast<size_t>(j)].id << " moved too";
            }
        }

        // Put back before the next round, because the check above expects one parameter at a time
        // to be away from its default.
        processor.setParameterById(spec.id, spec.defaultValue);
    }
}
} // namespace parameter_layout_test

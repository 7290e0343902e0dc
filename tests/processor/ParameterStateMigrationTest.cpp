/*
 * Checks how buildParameterState turns a stored state tree of some version into a complete current
 * one, or refuses it by returning an invalid tree. The helpers build a TAVO_STATE tree in which
 * PARAM children hold an id and a value and the key switches are properties on the root; a test
 * then changes one detail, passes the tree through and reads the result. The flag passed last says
 * whether the tree is of the current version. Expected fill values come from profileRows, which is
 * first checked against modelDefaultSettings, the source of a model's physical settings.
 */
#include "harness/ProcessorHarness.h"
#include "processor/ParameterStateMigration.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace state_test;

namespace
{
// Sentinel for makeState, not a stored number: the version property is then left out altogether,
// which differs from storing 0.
constexpr int missing = -1;

// State trees hold values in real units while getDefaultValue returns a position from 0 to 1, so
// the default has to be converted through the parameter's own range. The id must be a registered
// one, since the pointer is used unchecked.
float defaultOf(const TavoProcessor& processor, const char* id)
{
    const auto* parameter = processor.valueTreeState.getParameter(id);
    return parameter->convertFrom0to1(parameter->getDefaultValue());
}

// A hand-made state tree of `version` (missing: no "version") carrying the first
// `leadingParameters` ids at their defaults and, if asked, key switches 0 to 7.
juce::ValueTree makeState(const TavoProcessor& processor, int version, int leadingParameters, bool keySwitches)
{
    juce::ValueTree tree("TAVO_STATE");
    if (version != missing)
        tree.setProperty("version", version, nullptr);
    // The ids are taken in parameterIds order, so a count of 36 means exactly the first 36
    // entries. The version tests depend on this: asking for one fewer drops precisely the last
    // required id.
    for (int i = 0; i < leadingParameters; ++i)
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", parameterIds[static_cast<size_t>(i)], nullptr);
        child.setProperty("value", defaultOf(processor, parameterIds[static_cast<size_t>(i)]), nullptr);
        tree.appendChild(child, nullptr);
    }
    // Slot n gets note n, which keeps the eight notes distinct, as a repeated note would make the
    // tree be refused.
    if (keySwitches)
        for (int slot = 0; slot < 8; ++slot)
            tree.setProperty("keySwitch" + juce::String(slot), slot, nullptr);
    return tree;
}

// Changes the first child with this id, or appends a new one if there is none, so it can both
// override a default from makeState and add an id the tree lacks, even one that is not a known
// parameter.
void setParam(juce::ValueTree& tree, const char* id, const juce::var& value)
{
    auto child = paramChild(tree, id);
    if (!child.isValid())
    {
        child = juce::ValueTree("PARAM");
        child.setProperty("id", id, nullptr);
        tree.appendChild(child, nullptr);
    }
    // A ValueTree is a handle to shared data, so writing through child after the append still
    // changes the node inside tree.
    child.setProperty("value", value, nullptr);
}

void removeParam(juce::ValueTree& tree, const char* id) { tree.removeChild(paramChild(tree, id), nullptr); }

// An absent slot reads as note 0 rather than failing, so the tests assert that the tree is valid
// before they compare the list.
std::vector<int> keySwitchesOf(const juce::ValueTree& tree)
{
    std::vector<int> notes;
    for (int slot = 0; slot < 8; ++slot)
        notes.push_back(static_cast<int>(tree.getProperty("keySwitch" + juce::String(slot))));
    return notes;
}

// The profile columns of the model table, written out independently of the code's table.
struct ProfileRow
{
    // Model and isBass together select a profile. Model 5 appears twice, with
    // ordinaryContactSeconds 0.35 as a guitar and 0.18 as a bass, and model 0 is passive only as a
    // guitar.
    int model;
    bool isBass;
    bool passive;
    std::vector<std::pair<const char*, float>> advanced; // only fields that leave their default
};

// clang-format off
const std::vector<ProfileRow> profileRows = {
    { 0, false, true, {} },
    { 1, false, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.35f } } },
    { 2, false, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.35f }, { "materialLossAnchor", 9 }, { "terminationMobility1", 0.024f } } },
    { 5, false, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.35f } } },
    { 0, true, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.18f }, { "bendingLossPlain", 0 }, { "bendingLossWound", 0 }, { "bendingGaugeScale", 0 } } },
    { 5, true, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.18f }, { "bendingLossPlain", 0 }, { "bendingLossWound", 0 }, { "bendingGaugeScale", 0 } } },
    { 3, true, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.18f }, { "materialLossAnchor", 17 }, { "bendingLossWound", 0.004f }, { "bendingGaugeScale", 0 }, { "terminationHz1", 124 }, { "terminationQ1", 6 }, { "terminationMobility1", 0.0032f }, { "terminationMobility2", 0.0024f }, { "terminationNutOnly", 1 } } },
    { 4, true, false, { { "ordinaryContactStiffness", 12000 }, { "ordinaryContactResistance", 0.16f }, { "ordinaryContactCycles", 1000 }, { "ordinaryContactSeconds", 0.18f }, { "directLossBlend", 1 }, { "directLossSqrt", 0.05f }, { "directLossSquare", 0.55f }, { "bendingLossPlain", 0 }, { "bendingLossWound", 0 }, { "bendingGaugeScale", 0 }, { "terminationHz1", 294 }, { "terminationQ1", 5 }, { "terminationMobility1", 0.012f } } },
};
// clang-format on

float expectedAdvanced(const ProfileRow& row, const AdvancedParameterSpec& spec)
{
    // Wrapping the id in a juce::String compares the text; two const char pointers would compare
    // addresses. A field that the row does not list falls through to the parameter table's
    // default, so an unexpected change in the profile also fails the test.
    for (const auto& [id, value] : row.advanced)
        if (juce::String(id) == spec.id)
            return value;
    return parameterSpecs[static_cast<size_t>(parameterIndex(spec.id))].defaultValue;
}
} // namespace

// Walks the whole list of advanced specs for each row, not just the fields the row names, so a
// setting that leaks from one profile into another is caught.
TEST(ParameterStateMigration, ModelDefaultSettingsMatchEachProfileColumn)
{
    for (const auto& row : profileRows)
    {
        SCOPED_TRACE("model " + std::to_string(row.model) + (row.isBass ? " bass" : " guitar"));
        const auto s = modelDefaultSettings(row.model, row.isBass);
        EXPECT_EQ(s.pickupTypeBridge, row.model);
        EXPECT_EQ(s.pickupTypeNeck, row.model);
        EXPECT_EQ(s.ordinaryPassiveContact, row.passive);
        // Each spec carries a pointer to its member of the settings, which lets one loop read
        // every advanced field and name the failing one by its id.
        for (const auto& spec : advancedParameterSpecs)
            EXPECT_FLOAT_EQ(s.*spec.field, expectedAdvanced(row, spec)) << spec.id;
        EXPECT_FLOAT_EQ(s.decay, EngineSettings {}.decay) << "fields outside the profile keep their defaults";
    }
    EXPECT_EQ(modelDefaultSettings(9, false).pickupTypeBridge, 5) << "the model is clamped";
}

TEST(ParameterStateMigration, EachVersionRequiresItsLeadingParametersAndKeySwitches)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto& processor = harness.processor();
    // One row per stored version: how many leading ids it must carry, and whether absent key
    // switches are filled in (true) or make the tree invalid (false).
    struct Row
    {
        int version;
        int requiredParameters;
        bool keySwitchesFilled;
    };
    // The requirements grow with the version. Up to 5 an empty tree is enough, 6 needs 36 ids but
    // may still lack key switches, and from 7 on the key switches are required as well.
    const Row rows[] = {
        { missing, 0, true }, { 0, 0, true },   { 4, 0, true },   { 5, 0, true },    { 6, 36, true },
        { 7, 64, false },     { 8, 65, false }, { 9, 88, false }, { 10, 89, false }, { 11, 90, false }
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("version " + std::to_string(row.version));
        const bool current = row.version == currentStateVersion;

        // Carries exactly the minimum for its version. The result must still hold every parameter
        // and be stamped version 11, so for version 5 and below all the values are filled in.
        const auto complete =
            buildParameterState(processor, makeState(processor, row.version, row.requiredParameters, true), current);
        ASSERT_TRUE(complete.isValid());
        EXPECT_EQ(complete.getNumChildren(), parameterCount);
        EXPECT_EQ(static_cast<int>(complete.getProperty("version")), 11);
        for (const auto* id : parameterIds)
            EXPECT_TRUE(paramChild(complete, id).isValid()) << id;

        // Versions that require nothing have no id to take away. For the others one fewer is
        // built, for example 63 ids for version 7, and the key switches stay in so that only the
        // parameter can cause the refusal.
        if (row.requiredParameters > 0)
        {
            EXPECT_FALSE(buildParameterState(
                             processor, makeState(processor, row.version, row.requiredParameters - 1, true), current)
                             .isValid())
                << "the last required id is missing";
        }

        // The reverse case: all required ids are there and only the key switches are absent, so
        // validity depends on that rule alone.
        const auto withoutKeys =
            buildParameterState(processor, makeState(processor, row.version, row.requiredParameters, false), current);
        EXPECT_EQ(withoutKeys.isValid(), row.keySwitchesFilled);
    }
}

TEST(ParameterStateMigration, OldVersionsFillMissingValuesFromTheirContext)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto& processor = harness.processor();

    // A version-5 humbucker guitar with the first 23 parameters and no key switches.
    auto v5 = makeState(processor, 5, 23, false);
    // Model, gauge set and range are the context for the fills below. They replace or join the
    // defaults from makeState before the tree is migrated.
    setParam(v5, "guitarModel", 2);
    setParam(v5, "gaugeSet", 3);
    auto rangeChild = juce::ValueTree("PARAM");
    rangeChild.setProperty("id", "guitarRange", nullptr).setProperty("value", 0, nullptr);
    v5.appendChild(rangeChild, nullptr);
    const auto out = buildParameterState(processor, v5, false);
    ASSERT_TRUE(out.isValid());
    // The filled scale follows the stored model and range: 24.75 here, while the bare version 0
    // tree in the table below gets 25.5.
    EXPECT_FLOAT_EQ(paramValue(out, "scaleLength"), 24.75f);
    // Both gauges come from gauge set 3, which the tree stores. With gauge set 0 the high string
    // is 0.009 instead, as a row below checks.
    EXPECT_FLOAT_EQ(paramValue(out, "gaugeLow"), 0.054f);
    EXPECT_FLOAT_EQ(paramValue(out, "gaugeHigh"), 0.012f);
    EXPECT_EQ(paramValue(out, "pickupTypeBridge"), 2.0);
    EXPECT_EQ(paramValue(out, "pickupTypeNeck"), 2.0);
    // These two are the values that set the model 2 guitar apart in profileRows; the plain
    // parameter defaults would mean the stored model had been ignored.
    EXPECT_FLOAT_EQ(paramValue(out, "materialLossAnchor"), 9.0f);
    EXPECT_FLOAT_EQ(paramValue(out, "terminationMobility1"), 0.024f);
    EXPECT_EQ(paramValue(out, "ordinaryPassiveContact"), 0.0);
    EXPECT_EQ(paramValue(out, "techniqueEnabled"), 0.0);
    EXPECT_EQ(paramValue(out, "polyphony"), 4.0);
    EXPECT_FLOAT_EQ(paramValue(out, "strumDynamics"), 0.5f);
    EXPECT_FLOAT_EQ(paramValue(out, "outputDb"), -9.0f);
    // For a version 5 tree the first six slots start at 24, giving 24 to 29, while slots 6 and 7
    // take their own numbers.
    EXPECT_EQ(keySwitchesOf(out), (std::vector<int> { 24, 25, 26, 27, 28, 29, 6, 7 }));
    EXPECT_EQ(out.getChild(0).getProperty("id").toString(), "decay") << "present parameters keep their order";

    struct Row
    {
        const char* name;
        int version;
        std::vector<std::pair<const char*, juce::var>> params; // written into a bare tree
        const char* id;
        double expected;
    };
    // clang-format off
    const Row rows[] = {
        { "version 0 starts on the bridge pickup", 0, {}, "pickupBlend", 0.0 },
        { "version 0 without a range child fills the standard scale", 0, {}, "scaleLength", 25.5 },
        { "a bass fills the bass scale", 6, { { "guitarRange", 2 } }, "scaleLength", 34.0 },
        { "a bass fills the bass profile physics", 6, { { "guitarRange", 2 }, { "guitarModel", 3 } }, "materialLossAnchor", 17.0 },
        { "version 6 reads a baritone as standard", 6, { { "guitarRange", 1 } }, "guitarRange", 0.0 },
        { "version 6 keeps a bass", 6, { { "guitarRange", 2 } }, "guitarRange", 2.0 },
        { "version 7 keeps a baritone", 7, { { "guitarRange", 1 } }, "guitarRange", 1.0 },
        { "version 10 fills strum dynamics with its default", 10, {}, "strumDynamics", 0.5 },
        { "version 5 fills the gauge set's strings", 5, { { "gaugeSet", 0 } }, "gaugeHigh", static_cast<double>(0.009f) },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The smallest parameter count each version accepts, as in the table of the previous test,
        // so that as much as possible is left to be filled. The last branch serves version 10.
        const int leading = row.version <= 5   ? 0
                            : row.version == 6 ? 36
                            : row.version == 7 ? 64
                            : row.version == 8 ? 65
                                               : 89;
        // Key switches are written only from version 7 on, where their absence would refuse the
        // tree before the value under test could be looked at.
        auto tree = makeState(processor, row.version, leading, row.version > 6);
        // Makes sure the id is absent wherever it stands in parameterIds, so that the expected 0.5
        // can only come from the fill.
        if (row.version == 10)
            removeParam(tree, "strumDynamics");
        // Applied after makeState so that a row's value replaces the default already written for
        // the same id.
        for (const auto& [id, value] : row.params)
            setParam(tree, id, value);
        const auto result = buildParameterState(processor, tree, false);
        ASSERT_TRUE(result.isValid());
        // Both sides are narrowed to float because a value such as 0.009 was rounded to single
        // precision on the way and would not equal the double exactly.
        EXPECT_FLOAT_EQ(static_cast<float>(paramValue(result, row.id)), static_cast<float>(row.expected));
    }

    // The profile that fills comes from the first child with that id, whatever its type, and is
    // clamped: 9 reads as profile 5.
    auto legacy = makeState(processor, 0, 0, false);
    juce::ValueTree legacyModel("LEGACY");
    legacyModel.setProperty("id", "guitarModel", nullptr).setProperty("value", 9, nullptr);
    legacy.appendChild(legacyModel, nullptr);
    const auto fromLegacy = buildParameterState(processor, legacy, false);
    ASSERT_TRUE(fromLegacy.isValid());
    EXPECT_EQ(paramValue(fromLegacy, "pickupTypeBridge"), 5.0);
    // 0.35 is the guitar value of profile 5; the bass row has 0.18. With no range stored, the
    // instrument is therefore read as a guitar.
    EXPECT_FLOAT_EQ(static_cast<float>(paramValue(fromLegacy, "ordinaryContactSeconds")), 0.35f);
}

// A missing slot tries its own default first and moves up past notes already taken. Lower notes
// stay unused even when they are free.
TEST(ParameterStateMigration, MissingKeySwitchesTakeTheLowestFreeNote)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto& processor = harness.processor();

    auto v6 = makeState(processor, 6, 36, false);
    // Slot 0 holds note 1, the default of slot 1, so slot 1 moves to 2, slot 2 to 3, and so on up
    // to 8 for slot 7. Note 0 stays free.
    v6.setProperty("keySwitch0", 1, nullptr);
    const auto out6 = buildParameterState(processor, v6, false);
    ASSERT_TRUE(out6.isValid());
    EXPECT_EQ(keySwitchesOf(out6), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));

    // Before version 6 the first six slots started from note 24.
    auto v5 = makeState(processor, 5, 0, false);
    // The same chain from 24: note 25 is taken, so slot 1 moves from 25 to 26 and slot 5 ends on
    // 30. Slots 6 and 7 default to 6 and 7 and meet no conflict.
    v5.setProperty("keySwitch0", 25, nullptr);
    const auto out5 = buildParameterState(processor, v5, false);
    ASSERT_TRUE(out5.isValid());
    EXPECT_EQ(keySwitchesOf(out5), (std::vector<int> { 25, 26, 27, 28, 29, 30, 6, 7 }));

    // A present key switch that a filled earlier slot already took is refused.
    v5.setProperty("keySwitch7", 26, nullptr);
    // Slot 0 still holds 25, so slot 1 is filled with 26 before slot 7 is reached. The stored 26
    // then clashes, and the whole tree is refused instead of one of the slots being moved.
    EXPECT_FALSE(buildParameterState(processor, v5, false).isValid());
}

TEST(ParameterStateMigration, ChecksEveryPresentValue)
{
    ProcessorHarness harness(48000.0, 128, false);
    const auto& processor = harness.processor();
    const auto current = makeState(processor, 11, parameterCount, true);
    // The unchanged tree has to pass first; otherwise the refusals below would prove nothing about
    // the single change each row makes.
    ASSERT_TRUE(buildParameterState(processor, current, true).isValid());

    struct Row
    {
        const char* name;
        // Has to be a std::function because the row for the non-finite value captures nan, and a
        // capturing lambda does not convert to a plain function pointer. The tree is passed by
        // reference so that a row can replace it entirely.
        std::function<void(juce::ValueTree&)> change;
        bool accepted;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // clang-format off
    const Row rows[] = {
        { "float a hair below its range is clamped", [](auto& t) { setParam(t, "brightness", -0.000005); }, true },
        { "float 0.00002 below its range", [](auto& t) { setParam(t, "brightness", -0.00002); }, false },
        { "float above its range", [](auto& t) { setParam(t, "decay", 20.1); }, false },
        { "number as text", [](auto& t) { setParam(t, "decay", " 12.5 "); }, true },
        { "choice between items", [](auto& t) { setParam(t, "allocationMode", 1.5); }, false },
        { "bool as a whole number", [](auto& t) { setParam(t, "seedLock", 1); }, true },
        { "non-finite value", [nan](auto& t) { setParam(t, "decay", nan); }, false },
        { "value text with a unit", [](auto& t) { setParam(t, "decay", "4 s"); }, false },
        { "missing value", [](auto& t) { paramChild(t, "decay").removeProperty("value", nullptr); }, false },
        { "unknown id", [](auto& t) { setParam(t, "volume", 1); }, false },
        { "duplicate id", [](auto& t) { t.appendChild(paramChild(t, "decay").createCopy(), nullptr); }, false },
        { "missing parameter at the current version", [](auto& t) { removeParam(t, "strumDynamics"); }, false },
        { "children of other types are ignored", [](auto& t) { t.appendChild(juce::ValueTree("NOTE"), nullptr); }, true },
        { "key switch above 39", [](auto& t) { t.setProperty("keySwitch3", 40, nullptr); }, false },
        { "key switch between notes", [](auto& t) { t.setProperty("keySwitch3", 12.5, nullptr); }, false },
        { "key switch used twice", [](auto& t) { t.setProperty("keySwitch3", 1, nullptr); }, false },
        { "missing key switch", [](auto& t) { t.removeProperty("keySwitch7", nullptr); }, false },
        { "tree of another type", [](auto& t) {
              // The type of a ValueTree is fixed when it is made, so the contents are copied into
              // a new tree whose type differs only in letter case, and that tree takes the place
              // of the old one.
              juce::ValueTree other("tavo_state");
              other.copyPropertiesAndChildrenFrom(t, nullptr);
              t = other;
          }, false },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Copying the handle alone would share the data, and each row's change would carry over
        // into the following rows.
        auto tree = current.createCopy();
        row.change(tree);
        EXPECT_EQ(buildParameterState(processor, tree, true).isValid(), row.accepted);
    }

    // The table only shows that the value is accepted. This shows that it comes out as exactly 0,
    // the lower limit, and not as the tiny negative number that was stored.
    auto clamped = current.createCopy();
    setParam(clamped, "brightness", -0.000005);
    EXPECT_EQ(paramValue(buildParameterState(processor, clamped, true), "brightness"), 0.0);
}

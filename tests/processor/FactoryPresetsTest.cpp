/*
 * Checks that each factory preset gives the instrument exactly the values its table row describes,
 * and that hosts can choose presets as programs. The expected values are rebuilt apart from
 * applyFactoryPreset, layer by layer, then compared with what the processor holds. The later tests
 * drive setCurrentProgram the way plugin wrappers do and separate three situations: edits made
 * live, which a host's choice discards; edits that came with a restored state, which a repeated
 * choice keeps; and a choice from another thread, which waits for a block. The published preset
 * index and getCurrentProgram are read separately because they can differ.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/ModelDefaultSettings.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

using namespace state_test;

namespace
{
using Values = std::vector<std::pair<std::string, float>>;

// Rows hold this list by pointer, and a row's own writes go on top of it. MM / Five String, for
// example, turns stringCount 4 into 5 and gaugeLow 0.105 into 0.13, so a change here reaches every
// bass row that doesn't replace the value.
const Values bassRange = { { "guitarRange", 2 },    { "stringCount", 4 }, { "scaleLength", 34 }, { "gaugeLow", 0.105f },
                           { "gaugeHigh", 0.045f }, { "guitarModel", 3 }, { "wound0", 1 },       { "wound1", 1 },
                           { "wound2", 1 },         { "wound3", 1 },      { "wound4", 1 },       { "wound5", 1 },
                           { "wound6", 1 },         { "wound7", 1 } };
// Parameters missing here, such as the wound flags, stay at their defaults in the baritone rows.
const Values baritoneRange = { { "guitarRange", 1 },   { "stringCount", 6 },    { "scaleLength", 27 },
                               { "gaugeLow", 0.068f }, { "gaugeHigh", 0.014f }, { "guitarModel", 0 } };
// Shared by the two Bass slap rows, whose differences sit in their after lists. It replaces
// guitarModel 3 from bassRange with 4, so the profile of model 4 is the one that applies. Here
// pluckMin equals pluckMax; the Vintage row spreads them to 0.13663733 and 0.1412691, which keeps
// 0.13895322 as the midpoint.
const Values slapWrites = { { "guitarModel", 4 },
                            { "stiffness", 0.1f },
                            { "pickup", 0.08105604f },
                            { "pickupNeck", 0.17369153f },
                            { "pickupBlend", 0 },
                            { "brightness", 0.45f },
                            { "decay", 20 },
                            { "pluckMin", 0.13895322f },
                            { "pluckMax", 0.13895322f },
                            { "variation", 0 },
                            { "outputDb", -6 },
                            { "pickNoise", 0 },
                            { "fretNoise", 0 },
                            { "muteNoise", 0.1f },
                            { "articulationEnabled", 1 },
                            { "slapVelocity", 90 },
                            { "popVelocity", 115 } };

// One preset as layers over the parameter defaults. The row's position in presetRows is its
// program number, so inserting or reordering rows changes which program each one is checked
// against.
struct PresetRow
{
    const char* name;
    // Null for presets that start from the plain defaults.
    const Values* range;
    // Overrides range and may choose the guitarModel whose profile follows, so a value the profile
    // also sets does not survive from here.
    Values writes;
    // Needed for values that must win over the model's profile: the two slap rows set both pickup
    // types to 0 here, because the profile step would overwrite them in writes.
    Values after; // written after the profile values
};

// The factory presets as the instrument's documentation lists them.
// clang-format off
const std::vector<PresetRow> presetRows = {
    { "S / Clean Steel", nullptr, {}, {} },
    { "S / Soft Fingers", nullptr, { { "brightness", 0.44f }, { "pickup", 0.19f }, { "pluckMin", 0.22f }, { "pluckMax", 0.3f }, { "pickNoise", 0.1f } }, {} },
    { "T / Bridge Pick", nullptr, { { "guitarModel", 1 }, { "pickup", 0.045f }, { "brightness", 0.82f }, { "pluckMin", 0.07f }, { "pluckMax", 0.12f } }, {} },
    { "LP / Bridge Dynamics", nullptr, { { "guitarModel", 2 }, { "scaleLength", 24.75f }, { "pickup", 0.065f }, { "pickupBlend", 0 }, { "gaugeHigh", 0.012f }, { "stiffness", 0.18f }, { "brightness", 0.85f }, { "decay", 18 }, { "pluckMin", 0.14f }, { "pluckMax", 0.18f }, { "pickNoise", 0.1f } }, {} },
    { "Palm Muted", nullptr, { { "decay", 0.45f }, { "release", 0.06f }, { "brightness", 0.36f }, { "muteNoise", 0.36f }, { "legato", 0 } }, {} },
    { "Free / Layered Strings", nullptr, { { "allocationMode", 2 }, { "decay", 6.8f }, { "release", 1.1f }, { "variation", 0.28f } }, {} },
    { "P / Fingered Bass", &bassRange, { { "brightness", 0.6f }, { "decay", 17 }, { "stiffness", 0.1f }, { "pluckMin", 0.115f }, { "pluckMax", 0.19f }, { "pickup", 0.155f }, { "pickupBlend", 0 }, { "pickNoise", 0 }, { "fretNoise", 0.08f }, { "muteNoise", 0.1f } }, {} },
    { "J / Bridge Fingers", &bassRange, { { "guitarModel", 4 }, { "brightness", 0.45f }, { "decay", 22 }, { "pickup", 0.075f }, { "pickupBlend", 0 }, { "pickNoise", 0.06f }, { "fretNoise", 0.12f }, { "pluckMin", 0.35f }, { "pluckMax", 0.39f } }, {} },
    { "MM / Slap & Pop", &bassRange, { { "guitarModel", 5 }, { "gaugeLow", 0.1f }, { "articulationEnabled", 1 }, { "brightness", 0.76f }, { "pickupBlend", 0 }, { "pickup", 0.16f }, { "fretNoise", 0.55f } }, {} },
    { "MM / Five String", &bassRange, { { "guitarModel", 5 }, { "stringCount", 5 }, { "gaugeLow", 0.13f }, { "pickupBlend", 0 }, { "pickup", 0.16f }, { "brightness", 0.62f } }, {} },
    { "Short Scale / Muted Bass", &bassRange, { { "scaleLength", 30 }, { "brightness", 0.32f }, { "decay", 0.7f }, { "release", 0.045f }, { "pickNoise", 0.22f }, { "muteNoise", 0.5f }, { "legato", 0 } }, {} },
    { "Baritone / Clean", &baritoneRange, { { "brightness", 0.62f }, { "decay", 5.5f } }, {} },
    { "S / Middle Pickup", nullptr, { { "pickup", 0.151f }, { "pickupBlend", 0 }, { "brightness", 0.8f }, { "pluckMin", 0.2f }, { "pluckMax", 0.24f } }, {} },
    { "J / Dual Pickup Dynamics", &bassRange, { { "guitarModel", 4 }, { "pickup", 0.075f }, { "pickupNeck", 0.22f }, { "pickupBlend", 0.5f }, { "brightness", 0.45f }, { "decay", 20 }, { "pluckMin", 0.35f }, { "pluckMax", 0.39f }, { "pickNoise", 0.06f }, { "fretNoise", 0.12f }, { "articulationEnabled", 1 }, { "slapVelocity", 128 }, { "popVelocity", 115 } }, {} },
    { "Bass / Bright Slap & Pop", &bassRange, slapWrites, { { "pickupTypeBridge", 0 }, { "pickupTypeNeck", 0 } } },
    { "Bass / Vintage Slap & Pop", &bassRange, slapWrites, { { "pickupTypeBridge", 0 }, { "pickupTypeNeck", 0 }, { "stringCharacter", 1 }, { "decay", 12 }, { "release", 0.07f }, { "seed", 1 }, { "variation", 0.13f }, { "pluckMin", 0.13663733f }, { "pluckMax", 0.1412691f } } },
    { "S / Open Strums", nullptr, { { "guitarModel", 0 }, { "strumMode", 1 }, { "strumTime", 38 }, { "strumDynamics", 0.65f }, { "brightness", 0.72f }, { "decay", 6.5f }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f } }, {} },
    { "LP / Warm Rhythm", nullptr, { { "guitarModel", 2 }, { "strumMode", 1 }, { "strumTime", 65 }, { "strumDynamics", 0.45f }, { "brightness", 0.58f }, { "decay", 6.5f }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f }, { "scaleLength", 24.75f }, { "pickupBlend", 0.28f } }, {} },
    { "Baritone / Wide Strums", &baritoneRange, { { "guitarModel", 0 }, { "strumMode", 1 }, { "strumTime", 90 }, { "strumDynamics", 0.75f }, { "brightness", 0.72f }, { "decay", 8 }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f } }, {} },
};
// clang-format on

// What the instrument should hold after a preset: defaults, range, writes, profile, then the rest.
std::map<std::string, float> expectedValues(const TavoProcessor& processor, const PresetRow& row)
{
    // Keyed by id, so each later layer simply overwrites what an earlier one stored.
    std::map<std::string, float> values;
    for (const auto* id : parameterIds)
    {
        // JUCE gives a parameter's default in normalised 0 to 1 form, while the tables use real
        // units, hence the conversion.
        const auto* parameter = processor.valueTreeState.getParameter(id);
        values[id] = parameter->convertFrom0to1(parameter->getDefaultValue());
    }
    const auto apply = [&values](const Values& writes) {
        for (const auto& [id, value] : writes)
            values[id] = value;
    };
    // The range has to come before the writes, or a row such as Short Scale / Muted Bass would get
    // scaleLength 34 back instead of its own 30.
    if (row.range != nullptr)
        apply(*row.range);
    apply(row.writes);

    // The profile can only be looked up once range and writes are in, since either may set the
    // model. MM / Slap & Pop gets guitarModel 3 from bassRange and then 5 from its writes, so the
    // bass profile of model 5 is used.
    const auto profile = modelDefaultSettings(static_cast<int>(values["guitarModel"]), values["guitarRange"] == 2.0f);
    values["pickupTypeBridge"] = static_cast<float>(profile.pickupTypeBridge);
    values["pickupTypeNeck"] = static_cast<float>(profile.pickupTypeNeck);
    values["ordinaryPassiveContact"] = profile.ordinaryPassiveContact ? 1.0f : 0.0f;
    // Each spec pairs a parameter id with a pointer to the profile member that holds its value, so
    // a spec added to that table is checked here without further code.
    for (const auto& spec : advancedParameterSpecs)
        values[spec.id] = profile.*spec.field;
    apply(row.after);
    return values;
}

// A parameter stores a value snapped to its range and interval.
float asStored(const TavoProcessor& processor, const std::string& id, float value)
{
    // The lookup gives null for an unknown id, so every id in the tables must name an existing
    // parameter.
    const auto* parameter = processor.valueTreeState.getParameter(id);
    return parameter->convertFrom0to1(parameter->convertTo0to1(value));
}

// Counts what the host is told while a preset is applied.
struct HostListener : juce::AudioProcessorListener
{
    int parameterChanges = 0;
    int gesturesBegun = 0;
    int gesturesEnded = 0;
    int programChanges = 0;
    int parameterChangesAfterProgramChange = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override
    {
        ++parameterChanges;
        // Counts values that reach the host after it was told of the new program; a host that
        // reads the values at that notice would miss them.
        if (programChanges > 0)
            ++parameterChangesAfterProgramChange;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also reports other kinds of change, which must not count as a program
        // change.
        if (details.programChanged)
            ++programChanges;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gesturesEnded; }
};
} // namespace

// Applies all presets in turn to one processor, so anything a preset fails to reset would leak
// into the next round and show as a wrong value.
TEST(FactoryPresets, EachPresetSetsTheValuesOfItsTable)
{
    // The loop below uses fixed bounds, so a table of another length must stop the test before a
    // row is read past its end.
    ASSERT_EQ(presetRows.size(), 19u);
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();

    for (int index = 0; index < 19; ++index)
    {
        const auto& row = presetRows[static_cast<size_t>(index)];
        SCOPED_TRACE(std::to_string(index) + " " + row.name);

        // Start far from the preset: another preset, then edits.
        processor.applyFactoryPreset(18 - index);
        // No row mentions these two parameters, so they come out right only if a preset also
        // resets what it does not list.
        processor.setParameterById("delayEnabled", 1.0f);
        processor.setParameterById("terminationQ2", 3.0f);
        // Cleared after the setup, whose own preset change may have raised it, so that the check
        // at the end speaks for the next call alone.
        ProcessorProbe::resetRequested(processor).store(false);

        processor.applyFactoryPreset(index);
        // The map covers every parameter id, not just those in the row. From 16 upwards
        // neighbouring floats lie more than 1e-6 apart, so there the tolerance accepts only the
        // identical value.
        for (const auto& [id, value] : expectedValues(processor, row))
            EXPECT_NEAR(processor.getParameterValue(id.c_str()), asStored(processor, id, value), 1e-6) << id;

        EXPECT_EQ(processor.getCurrentProgram(), index);
        EXPECT_EQ(processor.getProgramName(index), row.name);
        EXPECT_EQ(stateTree(processor).getProperty("presetName").toString(), row.name);
        EXPECT_FALSE(processor.isPresetEdited());
        EXPECT_TRUE(ProcessorProbe::resetRequested(processor).load());
    }
}

// Compares the whole state tree, which also catches leftovers that are not parameters.
TEST(FactoryPresets, FirstPresetGivesTheStateOfANewInstance)
{
    ProcessorHarness fresh(48000.0, 128, false);
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    processor.applyFactoryPreset(14);
    processor.setParameterById("reverbMix", 0.9f);
    // An empty return value means the response was loaded.
    ASSERT_TRUE(processor.loadCabinetImpulseResponse(makeWav(0.25f), "Room cab").isEmpty());
    // Without this the final check for an unedited preset could pass because nothing had ever been
    // marked as edited.
    ASSERT_TRUE(processor.isPresetEdited());

    processor.applyFactoryPreset(0);
    EXPECT_TRUE(stateTree(processor).isEquivalentTo(stateTree(fresh.processor())));
    EXPECT_FALSE(processor.isPresetEdited());
}

// Indices past either end land on the nearest program: 25 and 40 become 18, while -4 and -3 become
// 0.
TEST(FactoryPresets, HostProgramsClampTheirIndexAndNotifyOnce)
{
    ProcessorHarness harness(48000.0, 128, false);
    auto& processor = harness.processor();
    EXPECT_EQ(processor.getNumPrograms(), 19);
    EXPECT_EQ(processor.getProgramName(25), "Baritone / Wide Strums");
    EXPECT_EQ(processor.getProgramName(-4), "S / Clean Steel");

    HostListener listener;
    processor.addListener(&listener);
    processor.setCurrentProgram(40);
    // Removed before the next program change, so the counts describe exactly one choice and the
    // processor keeps no pointer to a local object.
    processor.removeListener(&listener);
    EXPECT_EQ(processor.getCurrentProgram(), 18);
    EXPECT_EQ(listener.programChanges, 1);
    EXPECT_EQ(listener.parameterChangesAfterProgramChange, 0) << "the host hears of the program after its values";
    EXPECT_GE(listener.gesturesBegun, parameterCount) << "every parameter is reset in a gesture of its own";
    EXPECT_EQ(listener.gesturesBegun, listener.gesturesEnded);

    processor.setCurrentProgram(-3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);

    auto tree = stateTree(processor);
    // The clamping applies to choices, not to the report: an index of -1 from a state comes back
    // as -1, not as program 0.
    tree.setProperty("presetIndex", -1, nullptr);
    ASSERT_TRUE(processor.applyState(tree).wasOk());
    EXPECT_EQ(processor.getCurrentProgram(), -1) << "a state that is no factory preset reports no program";
}

namespace
{
// What JUCE 7.0.5's VST3 wrapper does when the host sets its program parameter: the normalised
// value back to a program number, then a program change only when it differs from the current one.
void chooseProgramAsVst3Host(juce::AudioProcessor& processor, int program)
{
    // With 19 programs steps is 18. Program 3 becomes 3 / 18 = 0.1667, and 0.1667 * 19 = 3.17
    // truncates back to 3. Program 18 becomes 1.0 and then 19, which the min brings back to 18. At
    // least two programs are needed, as steps is the divisor.
    const int steps = processor.getNumPrograms() - 1;
    const double normalised = static_cast<double>(program) / steps;
    const int programValue = std::min(steps, static_cast<int>(normalised * (steps + 1)));
    // If the processor reported the chosen number as current, the call would never be made. The
    // edited cases below therefore need getCurrentProgram to answer with some other number while
    // live edits lie on top.
    if (programValue != processor.getCurrentProgram())
        processor.setCurrentProgram(programValue);
}

// The LV2 wrapper applies a program preset through setCurrentProgram without any test.
void chooseProgramAsLv2Host(juce::AudioProcessor& processor, int program) { processor.setCurrentProgram(program); }
} // namespace

// A host's choice of a program always applies it: after a restored custom sound, and when the
// program chosen is the current one with edits on top, which the choice discards.
TEST(FactoryPresets, AHostChoiceOfAnyProgramAppliesIt)
{
    struct Route
    {
        const char* name;
        void (*choose)(juce::AudioProcessor&, int);
    };
    // The program is both what the host chooses and what the reference instrument is set to;
    // prepare brings a new processor into the situation named.
    struct Start
    {
        const char* name;
        int program;
        std::function<void(TavoProcessor&)> prepare;
    };
    const Route routes[] = { { "VST3", chooseProgramAsVst3Host }, { "LV2", chooseProgramAsLv2Host } };
    // clang-format off
    const Start starts[] = {
        { "first program after a restored custom sound", 0,
          [](TavoProcessor& p) {
              auto tree = stateTree(p);
              tree.setProperty("presetIndex", -1, nullptr);
              // No row writes a decay of 9.5, so that value marks the custom sound.
              paramChild(tree, "decay").setProperty("value", 9.5, nullptr);
              // A failed assertion leaves only this lambda; the check after prepare is what stops
              // the test itself.
              ASSERT_TRUE(p.applyState(tree).wasOk());
          } },
        { "edited current program", 3,
          [](TavoProcessor& p) {
              p.applyFactoryPreset(3);
              p.setParameterById("decay", 9.5f);
          } },
        { "edited first program", 0, [](TavoProcessor& p) { p.setParameterById("decay", 9.5f); } },
    };
    // clang-format on

    for (const auto& route : routes)
        for (const auto& start : starts)
        {
            SCOPED_TRACE(std::string(route.name) + ", " + start.name);
            // Both instruments are new for each of the six combinations, so no case inherits
            // anything from the one before.
            ProcessorHarness expected(48000.0, 128, false);
            expected.processor().applyFactoryPreset(start.program);
            ProcessorHarness harness(48000.0, 128, false);
            auto& processor = harness.processor();
            start.prepare(processor);
            // Either condition will do, because the restored custom sound is recognised by its
            // negative index and the other two by their edits.
            ASSERT_TRUE(processor.isPresetEdited() || processor.published().presetIndex.load() < 0);

            route.choose(processor, start.program);
            // Read from the published index because getCurrentProgram is the answer meant for the
            // host and may differ from the preset actually applied.
            EXPECT_EQ(processor.published().presetIndex.load(), start.program);
            EXPECT_FLOAT_EQ(processor.getParameterValue("decay"), expected.get("decay"));
            EXPECT_FALSE(processor.isPresetEdited());
            EXPECT_EQ(processor.getCurrentProgram(), start.program);
        }
}

// A DAW reopening a session: the host repeats the program the restored state carries, before the
// restore (from its own record) and after it (echoing the program back); the restored edits stay.
// Another program chosen afterwards applies.
TEST(FactoryPresets, AHostRepeatingTheRestoredProgramKeepsTheRestoredEdits)
{
    ProcessorHarness source(48000.0, 128, false);
    // Program 6 writes a decay of 17, so 9.5 later proves that the restored edit survived and 17
    // would show the preset applied again.
    source.processor().applyFactoryPreset(6);
    source.processor().setParameterById("decay", 9.5f);
    const auto saved = saveState(source.processor());

    for (const auto& route : { chooseProgramAsVst3Host, chooseProgramAsLv2Host })
    {
        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        route(processor, 6);
        restore(processor, saved);
        // Through the LV2 route this always reaches setCurrentProgram, so the processor itself
        // must recognise the repeat; the VST3 route calls it only if another program is reported.
        route(processor, 6);
        EXPECT_EQ(processor.published().presetIndex.load(), 6);
        EXPECT_FLOAT_EQ(processor.getParameterValue("decay"), 9.5f);
        EXPECT_TRUE(processor.isPresetEdited());
        EXPECT_EQ(processor.getCurrentProgram(), 6);

        // A different number is a real choice, so the restored edits no longer protect the sound.
        route(processor, 7);
        EXPECT_EQ(processor.published().presetIndex.load(), 7);
        EXPECT_FALSE(processor.isPresetEdited());
    }
}

// A host choosing a program from its own thread, as a DAW does while it reopens a session: the
// preset waits until the host plays on, and a state restored before that replaces it.
TEST(FactoryPresets, AProgramChosenOffTheMessageThreadWaitsForTheNextBlock)
{
    ProcessorHarness source(48000.0, 128, false);
    source.processor().applyFactoryPreset(6);
    source.processor().setParameterById("decay", 9.5f);
    const auto saved = saveState(source.processor());
    // The thread is joined at once, so the call has returned before the test goes on and the
    // captured reference stays valid; whatever is still pending is the processor's own doing.
    const auto fromHostThread = [](juce::AudioProcessor& processor, int program) {
        std::thread([&processor, program] { processor.setCurrentProgram(program); }).join();
    };
    // Runs JUCE's message loop for 100 ms so that work posted to the message thread gets done; the
    // test thread serves as that thread.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(100); };

    ProcessorHarness harness;
    auto& processor = harness.processor();
    fromHostThread(processor, 6);
    EXPECT_EQ(processor.getCurrentProgram(), 6) << "a program that waits counts as chosen";
    settle();
    // The message loop has run, so this shows that dispatching messages alone does not apply a
    // waiting program.
    EXPECT_EQ(processor.published().presetIndex.load(), 0) << "no block has started since";
    restore(processor, saved);
    // The block comes after the restore: if the waiting choice were still alive, this would let it
    // through and decay would go back to 17.
    harness.processBlock(128);
    settle();
    EXPECT_EQ(processor.published().presetIndex.load(), 6);
    EXPECT_FLOAT_EQ(processor.getParameterValue("decay"), 9.5f) << "the restore replaced the waiting program";

    // The same steps with no restore in between, which shows that a waiting program does get
    // applied once a block has run.
    fromHostThread(processor, 7);
    harness.processBlock(128);
    settle();
    EXPECT_EQ(processor.published().presetIndex.load(), 7);
    EXPECT_FALSE(processor.isPresetEdited());
}

/*
 * Checks when a preset counts as edited, which is decided by comparing the current parameter
 * values, key switches and cabinet identity with a stored baseline. capturePresetBaseline makes
 * the current state that baseline, and restorePresetBaseline then lays a saved PRESET_BASELINE
 * child over it. The tests call them in that order because the captured state is what remains when
 * the saved values are refused. The observed result is isPresetEdited.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/CabinetLoader.h"

#include <gtest/gtest.h>

namespace
{
// The identity is made from the cabinet's bytes together with its name. It matches that of a new
// instance, so a child that carries it adds no difference of its own.
juce::String builtInIdentity()
{
    const auto bytes = builtInCabinetBytes();
    return makeCabinetHash(bytes.getData(), bytes.getSize(), builtInCabinetName);
}

// A "PRESET_BASELINE" child as the state writer makes it from the instrument's current values.
juce::ValueTree baselineOf(ProcessorHarness& harness)
{
    // Unlike the main state, which has one PARAM child per value, the baseline stores each value
    // as a property named after the parameter id.
    juce::ValueTree child("PRESET_BASELINE");
    for (const char* id : parameterIds)
        child.setProperty(id, static_cast<double>(harness.get(id)), nullptr);
    for (int slot = 0; slot < 8; ++slot)
        child.setProperty("keySwitch" + juce::String(slot), harness.processor().published().keySwitchNote(slot),
                          nullptr);
    child.setProperty("cabinetHash", builtInIdentity(), nullptr);
    return child;
}
} // namespace

TEST(PresetBaseline, NewInstanceIsNotEditedAndAnyChangeIsSeen)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    EXPECT_FALSE(processor.isPresetEdited());

    harness.set("driveDb", 24.0f);
    EXPECT_TRUE(processor.isPresetEdited());
    processor.capturePresetBaseline();
    EXPECT_FALSE(processor.isPresetEdited());

    // The probe writes the packed notes directly. Flipping the lowest bit changes slot 0 alone, so
    // a difference in a single note must be enough.
    ProcessorProbe::published(processor).packedKeySwitches.exchange(TavoProcessor::defaultKeySwitches
                                                                    ^ 1u); // slot 0: note 1
    EXPECT_TRUE(processor.isPresetEdited());
    ProcessorProbe::published(processor).packedKeySwitches.exchange(TavoProcessor::defaultKeySwitches);
    // Putting the old notes back clears the result without a new capture: it is compared against
    // the baseline and is not a flag that stays set.
    EXPECT_FALSE(processor.isPresetEdited());
}

// The edit test allows the larger of 2^-22 of the values and 0.00001.
TEST(PresetBaseline, EditToleranceIsRelativeForLargeValues)
{
    struct Row
    {
        const char* id;
        float current;
        double baselineOffset;
        bool edited;
    };
    // At 20000 the relative limit is 20000 / 4194304, about 0.00477, so 0.004 passes and 0.005
    // counts as an edit. At 0.5 it would be only about 0.0000001, so the fixed 0.00001 applies,
    // between 0.000009 and 0.00002.
    const Row rows[] = {
        { "brightness", 0.5f, 0.000009, false },
        { "brightness", 0.5f, 0.00002, true },
        { "cabHighCut", 20000.0f, -0.004, false },
        { "cabHighCut", 20000.0f, -0.005, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.id) + " " + juce::String(row.baselineOffset));
        ProcessorHarness harness;
        harness.set(row.id, row.current);
        auto child = baselineOf(harness);
        // Added in double, because floats near 20000 are about 0.002 apart and would round the
        // small offset.
        child.setProperty(row.id, static_cast<double>(row.current) + row.baselineOffset, nullptr);
        harness.processor().capturePresetBaseline();
        harness.processor().restorePresetBaseline(child, 11);
        EXPECT_EQ(harness.processor().isPresetEdited(), row.edited);
    }
}

TEST(PresetBaseline, RestoreTakesTheSavedPictureOrAbandonsItWhole)
{
    struct Row
    {
        const char* name;
        int version;
        // A plain function pointer is enough here since none of the lambdas captures anything.
        void (*edit)(juce::ValueTree&);
        bool edited;
    };
    // clang-format off
    const Row rows[] = {
        // The saved baseline differs from the restored values: the preset shows as edited.
        { "valid", 11, [](juce::ValueTree&) {}, true },
        // A value out of its range abandons the value override: the baseline is the restored state.
        { "out of range", 11, [](juce::ValueTree& b) { b.setProperty("driveDb", 99.0, nullptr); }, false },
        { "not a number", 11, [](juce::ValueTree& b) { b.setProperty("driveDb", "lots", nullptr); }, false },
        { "key switch above 39", 11, [](juce::ValueTree& b) { b.setProperty("keySwitch3", 40, nullptr); }, false },
        { "key switch not whole", 11, [](juce::ValueTree& b) { b.setProperty("keySwitch3", 2.5, nullptr); }, false },
        // Version 11 must carry strumDynamics; version 10 fills 0.5, which differs here.
        { "v11 without strumDynamics", 11, [](juce::ValueTree& b) { b.removeProperty("strumDynamics", nullptr); }, false },
        { "v10 without strumDynamics", 10, [](juce::ValueTree& b) { b.removeProperty("strumDynamics", nullptr); b.setProperty("driveDb", 24.0, nullptr); }, true },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ProcessorHarness harness;
        harness.set("driveDb", 24.0f);
        harness.set("strumDynamics", 0.8f);
        auto child = baselineOf(harness);
        child.setProperty("driveDb", 6.0, nullptr); // the preset as saved had a milder drive
        // Runs after driveDb was set to 6, so a row can overrule it. The version 10 row puts 24
        // back, which leaves the filled strumDynamics of 0.5 against the current 0.8 as the only
        // difference.
        row.edit(child);
        harness.processor().capturePresetBaseline();
        harness.processor().restorePresetBaseline(child, row.version);
        // In the key switch rows the child still holds driveDb 6 against the current 24. Not
        // edited therefore means that one bad entry drops all the saved values, not just itself.
        EXPECT_EQ(harness.processor().isPresetEdited(), row.edited);
    }
}

TEST(PresetBaseline, CabinetIdentityIsTakenEvenWhenValuesAreAbandoned)
{
    ProcessorHarness harness;
    auto child = baselineOf(harness);
    // Out of range, so the saved values are dropped and the captured ones stay. The edited result
    // can then come only from the differing cabinet hash.
    child.setProperty("driveDb", 99.0, nullptr);
    child.setProperty("cabinetHash", "0:Another cabinet", nullptr);
    harness.processor().capturePresetBaseline();
    harness.processor().restorePresetBaseline(child, 11);
    EXPECT_TRUE(harness.processor().isPresetEdited());

    // States before version 7 carry no cabinet of their own, so their hash is not taken.
    ProcessorHarness old;
    auto oldChild = baselineOf(old);
    oldChild.setProperty("cabinetHash", "0:Another cabinet", nullptr);
    old.processor().capturePresetBaseline();
    // The hash is the only thing that differs from the current state, so a result of not edited
    // shows that version 6 ignored it.
    old.processor().restorePresetBaseline(oldChild, 6);
    EXPECT_FALSE(old.processor().isPresetEdited());
}

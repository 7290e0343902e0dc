/*
 * Checks what choosing an instrument range or a guitar model does to the parameters around it, and
 * how one string's gauge follows from the two end gauges. The tests are tables: a row builds a new
 * harness, puts the processor in a known state, makes the call under test and reads the results
 * back. The range and model tests also compare the advanced parameters with modelDefaultSettings,
 * using the model and range expected after the call.
 */
#include "harness/ProcessorHarness.h"
#include "harness/ProcessorProbe.h"
#include "processor/ModelDefaultSettings.h"
#include "processor/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace state_test;

namespace
{
// The profile's own physics in the parameters: the advanced values and compliant contact.
void expectProfilePhysics(const TavoProcessor& processor, int model, bool isBass)
{
    const auto profile = modelDefaultSettings(model, isBass);
    for (const auto& spec : advancedParameterSpecs)
        EXPECT_NEAR(processor.getParameterValue(spec.id), profile.*spec.field, 1e-4) << spec.id;
    EXPECT_EQ(processor.getParameterValue("ordinaryPassiveContact"), profile.ordinaryPassiveContact ? 1.0f : 0.0f);
}

int woundCount(const TavoProcessor& processor)
{
    // Reads all eight slots whatever stringCount says, so flags of unused slots count too: a
    // four-string bass can report 8.
    int count = 0;
    for (int slot = 0; slot < 8; ++slot)
        count += processor.getParameterValue(("wound" + juce::String(slot)).toRawUTF8()) > 0.5f ? 1 : 0;
    return count;
}
} // namespace

TEST(GuitarRangeAndModel, RangeSetsStringsScaleGaugesAndProfile)
{
    struct Row
    {
        int range;
        // Differs from range where the request is out of bounds: 7 ends as 2, and -1 as 0.
        int expectedRange;
        int strings;
        float scale;
        float gaugeLow;
        float gaugeHigh;
        int model;
        int wound;
    };
    const Row rows[] = {
        { 2, 2, 4, 34.0f, 0.105f, 0.045f, 3, 8 }, { 1, 1, 6, 27.0f, 0.068f, 0.014f, 0, 3 },
        { 0, 0, 6, 25.5f, 0.046f, 0.01f, 0, 3 },  { -1, 0, 6, 25.5f, 0.046f, 0.01f, 0, 3 },
        { 7, 2, 4, 34.0f, 0.105f, 0.045f, 3, 8 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("range " + std::to_string(row.range));
        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        processor.applyFactoryPreset(row.expectedRange == 2 ? 17 : 8); // start on the other kind of instrument
        // The preset may have raised this flag already; clearing it ties the last check of the row
        // to applyGuitarRange.
        ProcessorProbe::resetRequested(processor).store(false);

        processor.applyGuitarRange(static_cast<GuitarRange>(row.range));
        EXPECT_EQ(processor.getParameterValue("guitarRange"), static_cast<float>(row.expectedRange));
        EXPECT_EQ(processor.getParameterValue("stringCount"), static_cast<float>(row.strings));
        EXPECT_FLOAT_EQ(processor.getParameterValue("scaleLength"), row.scale);
        EXPECT_NEAR(processor.getParameterValue("gaugeLow"), row.gaugeLow, 1e-6);
        EXPECT_NEAR(processor.getParameterValue("gaugeHigh"), row.gaugeHigh, 1e-6);
        EXPECT_EQ(processor.getParameterValue("guitarModel"), static_cast<float>(row.model));
        // Both pickups take the model's number here, even on the bass, whereas applyGuitarModel
        // with model 3 gives neck type 6.
        EXPECT_EQ(processor.getParameterValue("pickupTypeBridge"), static_cast<float>(row.model));
        EXPECT_EQ(processor.getParameterValue("pickupTypeNeck"), static_cast<float>(row.model));
        EXPECT_EQ(woundCount(processor), row.wound);
        // The count does not show which slots are wound; slot 0 holds the thickest string, so it
        // must be among them.
        EXPECT_TRUE(processor.getParameterValue("wound0") > 0.5f);
        expectProfilePhysics(processor, row.model, row.expectedRange == 2);
        EXPECT_TRUE(ProcessorProbe::resetRequested(processor).load());
    }
}

TEST(GuitarRangeAndModel, ModelSetsItsProfileOnTheMatchingRange)
{
    struct Row
    {
        const char* name;
        int startRange;
        int model;
        int expectedModel;
        int expectedRange;
        // A baritone keeps its own length: model 2 gives 24.75 from range 0 but 27 from range 1.
        float scale;
        // Going from a guitar to a bass model leaves 4 slots wound, while applyGuitarRange marks
        // all 8 for a bass.
        int wound;
        int neckType;
        float stiffness, pickup, pickupNeck, pickupBlend;
    };
    // clang-format off
    const Row rows[] = {
        { "LP on a standard guitar", 0, 2, 2, 0, 24.75f, 3, 2, 0.11f, 0.105f, 0.225f, 0.35f },
        { "LP on a baritone keeps the baritone", 1, 2, 2, 1, 27.0f, 3, 2, 0.11f, 0.105f, 0.225f, 0.35f },
        { "S on a bass returns to a standard guitar", 2, 0, 0, 0, 25.5f, 3, 0, 0.12f, 0.095f, 0.22f, 0.5f },
        { "T", 0, 1, 1, 0, 25.5f, 3, 1, 0.13f, 0.08f, 0.22f, 0.35f },
        { "P turns its neck pickup off", 0, 3, 3, 2, 34.0f, 4, 6, 0.08f, 0.17f, 0.17f, 0.0f },
        { "J keeps both pickups", 1, 4, 4, 2, 34.0f, 4, 4, 0.07f, 0.075f, 0.22f, 0.5f },
        { "MM turns its neck pickup off", 0, 5, 5, 2, 34.0f, 4, 6, 0.09f, 0.105f, 0.105f, 0.0f },
        { "profile 9 is MM", 0, 9, 5, 2, 34.0f, 4, 6, 0.09f, 0.105f, 0.105f, 0.0f },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        // applyGuitarRange requests a reset of its own, so the flag is cleared only after it.
        processor.applyGuitarRange(static_cast<GuitarRange>(row.startRange));
        ProcessorProbe::resetRequested(processor).store(false);
        // Starts from a value other than -1, so the last check shows that the model change
        // cancelled the request.
        ProcessorProbe::auditionRequest(processor).store(1);

        processor.applyGuitarModel(row.model);
        EXPECT_EQ(processor.getParameterValue("guitarModel"), static_cast<float>(row.expectedModel));
        EXPECT_EQ(processor.getParameterValue("guitarRange"), static_cast<float>(row.expectedRange));
        EXPECT_EQ(processor.getParameterValue("stringCount"), row.expectedRange == 2 ? 4.0f : 6.0f);
        EXPECT_FLOAT_EQ(processor.getParameterValue("scaleLength"), row.scale);
        EXPECT_EQ(woundCount(processor), row.wound);
        EXPECT_EQ(processor.getParameterValue("pickupTypeBridge"), static_cast<float>(row.expectedModel));
        EXPECT_EQ(processor.getParameterValue("pickupTypeNeck"), static_cast<float>(row.neckType));
        EXPECT_FLOAT_EQ(processor.getParameterValue("stiffness"), row.stiffness);
        EXPECT_FLOAT_EQ(processor.getParameterValue("pickup"), row.pickup);
        EXPECT_FLOAT_EQ(processor.getParameterValue("pickupNeck"), row.pickupNeck);
        EXPECT_FLOAT_EQ(processor.getParameterValue("pickupBlend"), row.pickupBlend);
        expectProfilePhysics(processor, row.expectedModel, row.expectedRange == 2);
        EXPECT_TRUE(ProcessorProbe::resetRequested(processor).load());
        EXPECT_EQ(ProcessorProbe::auditionRequest(processor).load(), -1) << "the editor's sounds stop";
    }
}

TEST(GuitarRangeAndModel, StringGaugesFallGeometricallyFromTheThickest)
{
    struct Row
    {
        int strings;
        // Slot 0 gets the thicker gauge whichever parameter holds it, as the row with the two
        // swapped shows.
        float low, high;
        // Slots beyond the strings take the nearest end: on six strings, 7 reads as 5 and -2 as 0.
        int slot;
        float expected;
    };
    // The gauge at a slot is low * (high / low)^(slot / (strings - 1)). Slot 2 of 6 has the
    // exponent 2/5 = 0.4, which gives about 0.025, where even steps would give 0.0316. With one
    // string the divisor would be zero, so that row expects the thick gauge.
    const Row rows[] = {
        { 6, 0.046f, 0.01f, 0, 0.046f },
        { 6, 0.046f, 0.01f, 5, 0.01f },
        { 6, 0.046f, 0.01f, 2, static_cast<float>(0.046 * std::pow(0.01 / 0.046, 0.4)) },
        { 6, 0.046f, 0.01f, 7, 0.01f },
        { 6, 0.046f, 0.01f, -2, 0.046f },
        { 6, 0.01f, 0.046f, 0, 0.046f },
        { 1, 0.046f, 0.01f, 3, 0.046f },
        { 4, 0.105f, 0.045f, 3, 0.045f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.strings) + " strings, slot " + std::to_string(row.slot));
        ProcessorHarness harness(48000.0, 128, false);
        auto& processor = harness.processor();
        processor.setParameterById("stringCount", static_cast<float>(row.strings));
        processor.setParameterById("gaugeLow", row.low);
        processor.setParameterById("gaugeHigh", row.high);
        EXPECT_NEAR(processor.stringGaugeAt(row.slot), row.expected, 1e-6);
    }
}

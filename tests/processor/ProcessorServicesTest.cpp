/*
 * Covers the calls that set and read a parameter by its id, in the parameter's own units rather
 * than the normalised 0 to 1. A set goes through the harness to the processor while a
 * GestureRecorder listens as a host would, so the tests see both the stored value and the
 * notifications. Accepted values must arrive snapped and clamped inside one gesture; refused ones
 * must leave no trace.
 */
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Counts the host gestures and value changes the processor sends.
struct GestureRecorder : juce::AudioProcessorListener
{
    int gestureBegins = 0;
    int gestureEnds = 0;
    int valueChanges = 0;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++valueChanges; }
    // The listener interface requires this override; its calls stay uncounted, so the totals cover
    // parameter traffic only.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++gestureEnds; }
};

struct SetCase
{
    const char* id;
    float value;
    float expected;
};
} // namespace

// A typed value lands on the parameter's own range and step, in one complete host gesture.
TEST(ProcessorServices, SetParameterSnapsAndClampsInOneGesture)
{
    // Out-of-range values stop at the nearest end, so 9 strings become 8 and minus infinity dB
    // becomes -36. The others round to the parameter's step: 0.1234567 lands on 0.123 for
    // brightness, and 1234.6 on 1235 for the contact stiffness.
    const SetCase cases[] = {
        { "stringCount", 9.0f, 8.0f },
        { "stringCount", 3.4f, 3.0f },
        { "brightness", 0.1234567f, 0.123f },
        { "decay", 0.1f, 0.15f },
        { "decay", 1.0e9f, 20.0f },
        { "outputDb", -std::numeric_limits<float>::infinity(), -36.0f },
        { "gaugeLow", 0.012345f, 0.0123f },
        { "terminationHz1", 123.456f, 123.46f },
        { "ordinaryContactStiffness", 1234.6f, 1235.0f },
        { "strumTime", 12.34567f, 12.346f },
        { "polyphony", 2.0f, 2.0f },
        { "fretless", 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " <- " + juce::String(c.value));
        ProcessorHarness harness(48000.0, 128, false);
        GestureRecorder recorder;
        harness.processor().addListener(&recorder);
        harness.set(c.id, c.value);
        // The processor keeps a plain pointer to the recorder, which is destroyed before the
        // harness, so it has to be detached first.
        harness.processor().removeListener(&recorder);

        // The tolerance grows with the value but not below 2.0e-6: at 1235 it is about 0.0025, far
        // less than that parameter's step of 1.
        EXPECT_NEAR(harness.get(c.id), c.expected, 2.0e-6f * std::fmax(1.0f, std::fabs(c.expected)));
        EXPECT_EQ(recorder.gestureBegins, 1);
        EXPECT_EQ(recorder.gestureEnds, 1);
        EXPECT_EQ(recorder.valueChanges, 1);
    }
}

// Nothing the editor can pass by mistake reaches a parameter or the host.
TEST(ProcessorServices, UnknownIdOrNaNChangesNothing)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // Ids are case-sensitive, so "Decay" is as unknown as a made-up name. The last row has a valid
    // id and fails on its value alone.
    const Case cases[] = {
        { "noSuchParameter", 1.0f },
        { "Decay", 1.0f },
        { "", 1.0f },
        { nullptr, 1.0f },
        { "brightness", std::numeric_limits<float>::quiet_NaN() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id == nullptr ? "null id" : c.id);
        ProcessorHarness harness(48000.0, 128, false);
        GestureRecorder recorder;
        harness.processor().addListener(&recorder);
        harness.set(c.id, c.value);
        harness.processor().removeListener(&recorder);

        // The counters only go up, so a sum of zero means none of the three moved.
        EXPECT_EQ(recorder.gestureBegins + recorder.gestureEnds + recorder.valueChanges, 0);
        for (const char* id : parameterIds)
            EXPECT_EQ(harness.processor().valueTreeState.getParameter(id)->getValue(),
                      harness.processor().valueTreeState.getParameter(id)->getDefaultValue())
                << id;
    }
}

TEST(ProcessorServices, GetParameterValueInItsOwnUnits)
{
    ProcessorHarness harness(48000.0, 128, false);
    EXPECT_EQ(harness.get("polyphony"), 4.0f);
    EXPECT_EQ(harness.get("seed"), 4242.0f);
    EXPECT_EQ(harness.get("seedLock"), 1.0f);
    // Unknown and null ids read as 0, which a caller cannot tell apart from a parameter that is at
    // 0.
    EXPECT_EQ(harness.get("noSuchParameter"), 0.0f);
    EXPECT_EQ(harness.get(nullptr), 0.0f);

    // The same value the audio thread reads.
    harness.set("outputDb", -12.5f);
    EXPECT_EQ(harness.get("outputDb"), harness.processor().valueTreeState.getRawParameterValue("outputDb")->load());
    EXPECT_FLOAT_EQ(harness.get("outputDb"), -12.5f);
}

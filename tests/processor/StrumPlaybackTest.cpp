#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Sample index of the first output above a small threshold at or after `from`, or -1.
int64_t firstSoundAfter(const std::vector<float>& samples, int64_t from)
{
    for (auto i = static_cast<size_t>(from); i < samples.size(); ++i)
        if (std::abs(samples[i]) > 1.0e-4f)
            return static_cast<int64_t>(i);
    return -1;
}
} // namespace

// In strum mode a held chord is captured without sounding; the strum keys (91 down, 89 up) play it
// on its strings, each string a voice.
TEST(StrumPlayback, StrumKeysPlayTheCapturedChord)
{
    struct Row
    {
        const char* name;
        int strumKey;
    };
    for (const Row row : { Row { "down", 91 }, Row { "up", 89 } })
    {
        SCOPED_TRACE(row.name);
        ProcessorHarness harness(48000.0, 128);
        harness.set("strumMode", 1.0f);
        harness.set("pickNoise", 0.0f);
        harness.set("fretNoise", 0.0f);
        harness.set("muteNoise", 0.0f);

        constexpr int64_t strumAt = 9600;
        std::vector<ProcessorHarness::TimedMidi> script;
        for (const int note : { 48, 52, 55, 60, 64 })
            script.push_back({ 0, ProcessorHarness::noteOn(1, note, 100) });
        script.push_back({ strumAt, ProcessorHarness::noteOn(1, row.strumKey, 110) });

        const auto out = harness.render(strumAt + 24000, 128, script);
        const int64_t onset = firstSoundAfter(out, 0);
        EXPECT_GE(onset, strumAt) << "the captured chord must stay silent until the strum key";
        EXPECT_GE(*std::max_element(out.begin() + strumAt, out.end()), 0.01f);
        EXPECT_EQ(harness.processor().published().activeVoiceCount.load(), 5);
    }
}

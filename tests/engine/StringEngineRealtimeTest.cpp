#include "engine/StringEngine.h"
#include "harness/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

// Everything the audio thread asks of the engine must run on memory the constructor made.
TEST(StringEngineRealtime, AudioThreadOperationsNeverAllocate)
{
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(48000.0);
    EngineSettings settings;
    float left[256];
    float right[256];

    const AllocationCounter counter;
    for (int32_t i = 0; i < 300; ++i)
    {
        const auto technique = static_cast<TechniqueCode>(1 + i % 10);
        StringVoice* voice = engine->startVoice(i % 16, i % 7 - 1, 0, technique, 40.0 + i % 30, 0.9f);
        if (voice != nullptr)
            voice->bridgeOut = 0.01; // sounding, so steals copy it into the overflow slots
        if (i % 50 == 0)
            engine->render(left, right, 256);
    }
    settings.voices = 4;
    settings.pickupBlend = 0.8f;
    settings.pickupTypeNeck = 2;
    settings.decay = 2.0f;
    engine->applySettings(settings);
    engine->chooseString(55, -1);
    engine->allSoundOff(3);
    settings.scaleLength = 30.0f;
    engine->applySettings(settings);
    engine->render(left, right, 256);
    engine->resetVoices();
    engine->prepare(96000.0);
    const auto allocations = counter.count();
    EXPECT_EQ(allocations, 0u);
}

#include "engine/OrdinaryVoiceModel.h"
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

// A hard pick on the low string, set up and played by the model alone (no engine around it).
std::unique_ptr<StringVoice> hardPick(const OrdinaryVoiceModel& model, const EngineSettings& settings)
{
    auto voice = std::make_unique<StringVoice>();
    voice->active = true;
    voice->held = true;
    voice->technique = TechniqueCode::NormalPick;
    voice->string = voice->modelString = 0;
    voice->pitch = 40.0;
    voice->note = 40;
    voice->velocity = 1.0;
    voice->pluckPosition = 0.12;
    voice->ordinary.twinRatio = 1.0001;
    voice->random = 0x1234567u;
    uint32_t stream = 99u;
    model.setUpBank(*voice, tuneString(settings, 0, 0, voice->pitch), 1.0, stream);
    return voice;
}
} // namespace

// The model only asks for a fret-contact burst: one request with every new strike of the fret or
// pick and none otherwise, while the voice's random stream is left to the engine, which draws the
// burst's seed when it carries the request out.
TEST(OrdinaryVoiceModel, ContactsAskForOneBurstPerStrikeAndDrawNothing)
{
    for (const bool passive : { true, false })
    {
        SCOPED_TRACE(passive ? "passive pick contact" : "fret buzz");
        EngineSettings settings;
        settings.ordinaryPassiveContact = passive;
        settings.fretNoise = 1.0f;
        OrdinaryVoiceModel model(settings);
        model.prepare(sampleRate);
        model.useKernel(modalStepFunction(ModalKernelIsa::Generic));
        const auto voice = hardPick(model, settings);
        ASSERT_EQ(voice->ordinary.passiveContact, passive);
        const uint32_t random = voice->random;

        int32_t requests = 0;
        for (int32_t i = 0; i < static_cast<int32_t>(0.4 * sampleRate); ++i)
        {
            const int32_t strikes = voice->buzzCount;
            const OrdinaryVoiceSample out = model.renderSample(*voice);
            ASSERT_EQ(out.fretContact, voice->buzzCount != strikes) << "sample " << i;
            ASSERT_TRUE(std::isfinite(out.bridge) && std::isfinite(out.neck)) << "sample " << i;
            EXPECT_EQ(out.bridge, voice->bridgeOut);
            EXPECT_EQ(out.neck, voice->neckOut);
            if (out.fretContact)
            {
                EXPECT_GE(out.fretContactAmplitude, 0.0);
                ++requests;
            }
        }
        EXPECT_GT(requests, 0) << "a hard pick on the low string strikes";
        EXPECT_EQ(voice->random, random);
    }
}

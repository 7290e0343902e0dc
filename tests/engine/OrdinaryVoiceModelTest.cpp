#include "engine/OrdinaryVoiceModel.h"
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;

// A pick on the low string, hard unless said otherwise, set up and played by the model alone (no
// engine around it).
std::unique_ptr<StringVoice> hardPick(const OrdinaryVoiceModel& model, const EngineSettings& settings,
                                      double velocity = 1.0, TechniqueCode technique = TechniqueCode::NormalPick)
{
    auto voice = std::make_unique<StringVoice>();
    voice->active = true;
    voice->held = true;
    voice->technique = technique;
    voice->string = voice->modelString = 0;
    voice->pitch = 40.0;
    voice->note = 40;
    voice->velocity = velocity;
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
        model.useKernel(ModalKernelIsa::Generic);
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

// A stretch of samples run at once must be exactly that many single samples: the pick's release,
// the energy passes and tension shift, a release fade and the end of a muted note that dies away.
// Where the voice needs its samples one by one (contact window, a fade or the end test due), the
// run declines and changes nothing.
TEST(OrdinaryVoiceModel, RunsGiveTheSamplesOfSingleSteps)
{
    const struct
    {
        const char* name;
        double velocity;
        TechniqueCode technique;
        int32_t releaseFadeAt;
    } cases[] = {
        { "soft pick with a release fade", 0.7, TechniqueCode::NormalPick, 9000 },
        { "hard pick with its contact window", 1.0, TechniqueCode::NormalPick, -1 },
        { "heavy mute dying away", 0.7, TechniqueCode::HeavyMute, -1 },
    };
    for (const ModalKernelIsa isa : { ModalKernelIsa::Generic, fastestModalKernel() })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", kernel " << static_cast<int>(isa));
            EngineSettings settings;
            OrdinaryVoiceModel model(settings);
            model.prepare(sampleRate);
            model.useKernel(isa);
            const auto ran = hardPick(model, settings, c.velocity, c.technique);
            const auto stepped = hardPick(model, settings, c.velocity, c.technique);

            int32_t runs = 0;
            int32_t length = 1;
            double bridge[OrdinaryVoiceModel::maxVoiceRun];
            double neck[OrdinaryVoiceModel::maxVoiceRun];
            for (int32_t sample = 0; sample < static_cast<int32_t>(0.6 * sampleRate) && stepped->active;)
            {
                if (sample >= c.releaseFadeAt && c.releaseFadeAt >= 0 && stepped->releaseFadeLength == 0)
                    for (StringVoice* voice : { ran.get(), stepped.get() })
                        voice->releaseFadeLength = voice->releaseFadeRemaining = 700;

                const auto before = std::make_unique<StringVoice>(*ran);
                if (model.renderRun(*ran, length, bridge, neck))
                {
                    ++runs;
                    for (int32_t t = 0; t < length; ++t)
                    {
                        model.renderSample(*stepped);
                        ASSERT_EQ(bridge[t], stepped->bridgeOut) << "sample " << sample + t;
                        ASSERT_EQ(neck[t], stepped->neckOut) << "sample " << sample + t;
                    }
                    sample += length;
                }
                else
                {
                    ASSERT_EQ(std::memcmp(&before->ordinary.modes, &ran->ordinary.modes, sizeof(ModalBank)), 0);
                    ASSERT_EQ(ran->ordinary.pickPhase, before->ordinary.pickPhase);
                    model.renderSample(*ran);
                    model.renderSample(*stepped);
                    ASSERT_EQ(ran->bridgeOut, stepped->bridgeOut) << "sample " << sample;
                    ++sample;
                }
                ASSERT_EQ(ran->ordinary.tensionShift, stepped->ordinary.tensionShift) << "sample " << sample;
                ASSERT_EQ(ran->ordinary.energyCountdown, stepped->ordinary.energyCountdown) << "sample " << sample;
                ASSERT_EQ(ran->energy, stepped->energy) << "sample " << sample;
                ASSERT_EQ(ran->outputFollower, stepped->outputFollower) << "sample " << sample;
                ASSERT_EQ(ran->active, stepped->active) << "sample " << sample;
                ASSERT_EQ(ran->fadeRemaining, stepped->fadeRemaining) << "sample " << sample;
                length = length % OrdinaryVoiceModel::maxVoiceRun + 1;
            }
            EXPECT_GT(runs, 100);
            if (c.technique == TechniqueCode::HeavyMute)
            {
                EXPECT_FALSE(stepped->active) << "the muted note must die away within the test";
            }
        }
    }
}

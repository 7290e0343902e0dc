/*
 * Checks what the engine does with new settings: bad values are clamped or replaced, structural
 * changes silence it, and some sound-shaping ones reach voices already playing. Tests put voices
 * into the pool with placeVoice, fill in model fields by hand where needed, call applySettings and
 * read the result, much of it through EngineProbe. applySettings takes a full set of settings and
 * acts on what differs from the set in force, so defaults with one field altered are a change of
 * that field alone. The last tests cover the voice limit and prepare, which sets rate-dependent
 * coefficients.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Comparisons with NaN are false, so a plain min/max clamp cannot be relied on to catch it.
// Non-finite input takes a fallback instead: decay 0 clamps to 0.1, but NaN decay becomes 4.8.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// One row of the clamp table: set puts a value into default settings and get reads the same field
// back from what the engine stored.
struct ClampCase
{
    std::string name;
    std::function<void(EngineSettings&)> set;
    std::function<double(const EngineSettings&)> get;
    // A double holds the float and 32-bit integer fields exactly. Fractions are written with an f
    // suffix, since 4.8f widened to double is not equal to 4.8.
    double expected;
};

class StringEngineSettings : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(48000.0); }
    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

TEST_F(StringEngineSettings, ClampsOutOfRangeAndNonFiniteValues)
{
    // clang-format off
    const std::vector<ClampCase> cases = {
        { "NaN decay falls back", [](auto& s) { s.decay = notANumber; }, [](auto& s) { return s.decay; }, 4.8f },
        { "short decay clamps", [](auto& s) { s.decay = 0.0f; }, [](auto& s) { return s.decay; }, 0.1f },
        { "long decay clamps", [](auto& s) { s.decay = 100.0f; }, [](auto& s) { return s.decay; }, 30.0f },
        { "infinite outputDb falls back", [](auto& s) { s.outputDb = infinity; }, [](auto& s) { return s.outputDb; }, -9.0f },
        { "-infinite outputDb falls back", [](auto& s) { s.outputDb = -infinity; }, [](auto& s) { return s.outputDb; }, -9.0f },
        { "quiet outputDb clamps", [](auto& s) { s.outputDb = -100.0f; }, [](auto& s) { return s.outputDb; }, -60.0f },
        { "soft contact stiffness clamps", [](auto& s) { s.ordinaryContactStiffness = 50.0f; },
          [](auto& s) { return s.ordinaryContactStiffness; }, 100.0f },
        { "NaN advanced value takes its default", [](auto& s) { s.terminationHz2 = notANumber; },
          [](auto& s) { return s.terminationHz2; }, 199.0f },
        { "NaN blend falls back", [](auto& s) { s.pickupBlend = notANumber; }, [](auto& s) { return s.pickupBlend; }, 0.5f },
        { "NaN scale falls back", [](auto& s) { s.scaleLength = notANumber; }, [](auto& s) { return s.scaleLength; }, 25.5f },
        { "long scale clamps", [](auto& s) { s.scaleLength = 50.0f; }, [](auto& s) { return s.scaleLength; }, 38.0f },
        { "NaN gauge falls back", [](auto& s) { s.gaugeLow = notANumber; }, [](auto& s) { return s.gaugeLow; }, 0.046f },
        { "no strings becomes one", [](auto& s) { s.stringCount = 0; }, [](auto& s) { return s.stringCount; }, 1 },
        { "twelve strings become eight", [](auto& s) { s.stringCount = 12; }, [](auto& s) { return s.stringCount; }, 8 },
        { "voice limit below one", [](auto& s) { s.voices = 0; }, [](auto& s) { return s.voices; }, 1 },
        { "voice limit above the slots", [](auto& s) { s.voices = 1000; }, [](auto& s) { return s.voices; }, 128 },
        { "negative pickup type", [](auto& s) { s.pickupTypeBridge = -1; },
          [](auto& s) { return s.pickupTypeBridge; }, 0 },
        { "pickup type past off", [](auto& s) { s.pickupTypeNeck = 9; }, [](auto& s) { return s.pickupTypeNeck; }, 6 },
        { "wound bits past the eight strings", [](auto& s) { s.woundMask = 0x1FFu; },
          [](auto& s) { return s.woundMask; }, 0xFF },
        { "string character above 1", [](auto& s) { s.stringCharacter = 5; },
          [](auto& s) { return s.stringCharacter; }, 1 },
        { "negative string character", [](auto& s) { s.stringCharacter = -3; },
          [](auto& s) { return s.stringCharacter; }, 0 },
        { "slap velocity 0", [](auto& s) { s.slapVelocity = 0; }, [](auto& s) { return s.slapVelocity; }, 1 },
        { "pop velocity past off", [](auto& s) { s.popVelocity = 500; }, [](auto& s) { return s.popVelocity; }, 128 },
        { "articulation split above 127", [](auto& s) { s.articulationSplit = 300; },
          [](auto& s) { return s.articulationSplit; }, 127 },
        { "guitar range past bass", [](auto& s) { s.guitarRange = 7; }, [](auto& s) { return s.guitarRange; }, 2 },
        { "seed kept as it is", [](auto& s) { s.seed = -12345; }, [](auto& s) { return s.seed; }, -12345 },
    };
    // clang-format on
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Fresh defaults for each row, so a bad value from one row cannot carry into the next.
        EngineSettings incoming;
        row.set(incoming);
        engine->applySettings(incoming);
        EXPECT_EQ(row.get(EngineProbe::settings(*engine)), row.expected);
    }
}

// Pluck limits are stored in ascending order, gauges with the thicker one as gaugeLow: 0.009 and
// 0.05 come back as 0.05 and 0.009.
TEST_F(StringEngineSettings, OrdersPluckRangeAndGauges)
{
    EngineSettings incoming;
    incoming.pluckMin = 0.9f;
    incoming.pluckMax = 0.2f;
    incoming.gaugeLow = 0.009f;
    incoming.gaugeHigh = 0.05f;
    engine->applySettings(incoming);
    EXPECT_EQ(EngineProbe::settings(*engine).pluckMin, 0.2f);
    EXPECT_EQ(EngineProbe::settings(*engine).pluckMax, 0.9f);
    EXPECT_EQ(EngineProbe::settings(*engine).gaugeLow, 0.05f);
    EXPECT_EQ(EngineProbe::settings(*engine).gaugeHigh, 0.009f);

    // Swapping the two gauge parameters back gives the same strings: nothing is silenced.
    placeVoice(*engine, 0, {});
    // The raw input now differs from the last call but sorts to the same stored pair. The
    // structural comparison therefore has to work on the cleaned-up values, or this call would
    // silence the voice.
    std::swap(incoming.gaugeLow, incoming.gaugeHigh);
    engine->applySettings(incoming);
    EXPECT_TRUE(slotActive(*engine, 0));
}

TEST_F(StringEngineSettings, StructuralChangesSilenceEverythingAtOnce)
{
    const std::vector<std::pair<std::string, std::function<void(EngineSettings&)>>> structural = {
        { "allocationMode", [](auto& s) { s.allocationMode = 1; } },
        { "guitarRange", [](auto& s) { s.guitarRange = 2; } },
        { "stringCount", [](auto& s) { s.stringCount = 7; } },
        { "fretless", [](auto& s) { s.fretless = true; } },
        { "gaugeLow", [](auto& s) { s.gaugeLow = 0.05f; } },
        { "gaugeHigh", [](auto& s) { s.gaugeHigh = 0.011f; } },
        { "woundMask", [](auto& s) { s.woundMask = 15; } },
        { "scaleLength", [](auto& s) { s.scaleLength = 34.0f; } },
    };
    for (const auto& [name, change] : structural)
    {
        SCOPED_TRACE(name);
        // A new engine per row, because the settings applied by one row would count as a second
        // change in the next.
        StringEngine fresh;
        fresh.prepare(48000.0);
        placeVoice(fresh, 0, {});
        // Slots from 128 up hold voices that fade out after a steal. activeVoicesBelow128 leaves
        // them out, so this slot is checked by its own flag too.
        placeVoice(fresh, 130, TestVoice {}.inRelease());
        // State that can outlive a voice, such as noise, pedal, tails and filter memory, gets a
        // non-zero value first, so that a zero afterwards proves it was cleared.
        EngineProbe::bursts(fresh)[3].remaining = 40;
        EngineProbe::bursts(fresh)[3].amplitude = 0.2;
        EngineProbe::heldCount(fresh)[0][60] = 2;
        EngineProbe::sustainDown(fresh)[4] = 1;
        EngineProbe::bridgeTails(fresh)[1] = 0.3;
        EngineProbe::tailsActive(fresh) = true;
        EngineProbe::bridgeToneFilter(fresh).s1 = 0.4;
        EngineProbe::dcLevel(fresh) = 0.1;

        EngineSettings incoming;
        change(incoming);
        fresh.applySettings(incoming);

        EXPECT_EQ(EngineProbe::activeCount(fresh), 0);
        EXPECT_EQ(fresh.activeVoicesBelow128(), 0);
        EXPECT_FALSE(EngineProbe::voices(fresh)[0].active);
        EXPECT_FALSE(EngineProbe::voices(fresh)[130].active);
        EXPECT_EQ(EngineProbe::bursts(fresh)[3].remaining, 0);
        EXPECT_EQ(EngineProbe::heldCount(fresh)[0][60], 0);
        EXPECT_EQ(EngineProbe::sustainDown(fresh)[4], 0);
        EXPECT_EQ(EngineProbe::bridgeTails(fresh)[1], 0.0);
        EXPECT_FALSE(EngineProbe::tailsActive(fresh));
        EXPECT_EQ(EngineProbe::bridgeToneFilter(fresh).s1, 0.0);
        EXPECT_EQ(EngineProbe::dcLevel(fresh), 0.0);
    }

    // Sound-shaping changes keep the voices.
    placeVoice(*engine, 0, {});
    EngineSettings incoming;
    incoming.decay = 9.0f;
    incoming.bendingLossPlain = 0.02f;
    incoming.pickupBlend = 0.8f;
    incoming.outputDb = -3.0f;
    engine->applySettings(incoming);
    EXPECT_TRUE(slotActive(*engine, 0));
}

TEST_F(StringEngineSettings, PickupChangeRestartsCouplingRampOfSoundingVoices)
{
    StringVoice& voice = placeVoice(*engine, 0, {});
    engine->applySettings(EngineSettings {});
    EXPECT_EQ(voice.couplingRamp, 0) << "unchanged settings touch no voice";

    for (const auto& [name, change] : std::vector<std::pair<std::string, std::function<void(EngineSettings&)>>> {
             { "blend", [](auto& s) { s.pickupBlend = 0.75f; } },
             { "bridge position", [](auto& s) { s.pickup = 0.15f; } },
             { "neck type", [](auto& s) { s.pickupTypeNeck = 2; } },
         })
    {
        SCOPED_TRACE(name);
        // Restoring the defaults at the end of a row is a pickup change too and starts the ramp
        // again, so it is set back to 0 before the change under test.
        voice.couplingRamp = 0;
        EngineSettings incoming;
        change(incoming);
        engine->applySettings(incoming);
        EXPECT_EQ(voice.couplingRamp, 576); // 12 ms at 48 kHz
        // Without this step the next row would alter two fields at once.
        engine->applySettings(EngineSettings {});
    }
}

TEST_F(StringEngineSettings, PickupChangeSplitsCouplingsByTheBlend)
{
    StringVoice& voice = placeVoice(*engine, 0, TestVoice {}.onString(5));
    // Pitch 64 is about 329.6 Hz and the limit is 0.465 x 48000 = 22320 Hz, so partials taken as
    // exact multiples pass it from the 68th on.
    voice.pitch = 64.0; // open top string
    // Index 127 must lie inside the count the voice uses, or its zero target would show nothing
    // but the idle slot.
    voice.ordinary.modeCount = maxModesPerVoice;
    for (const auto& [blend, bridgeSounds, neckSounds] :
         { std::tuple { 0.0f, true, false }, std::tuple { 1.0f, false, true }, std::tuple { 0.5f, true, true } })
    {
        SCOPED_TRACE(blend);
        EngineSettings incoming;
        incoming.pickupBlend = blend;
        engine->applySettings(incoming);
        // Blend 0 is the bridge pickup alone, 1 the neck alone. The targets are checked, not the
        // couplings in use, because those move there over the ramp.
        const ModalBank& modes = voice.ordinary.modes;
        EXPECT_EQ(modes.bridgeCouplingTarget[0] != 0.0, bridgeSounds);
        EXPECT_EQ(modes.neckCouplingTarget[0] != 0.0, neckSounds);
        // 128 x 329.6 Hz lies far above 0.465 x 48 kHz: such partials stay silent.
        EXPECT_EQ(modes.bridgeCouplingTarget[127], 0.0);
        EXPECT_EQ(modes.neckCouplingTarget[127], 0.0);
    }
}

TEST_F(StringEngineSettings, SlapVoiceResolvesItsCircuitOnlyForBlendOrTypeChanges)
{
    StringVoice& voice = placeVoice(*engine, 0, TestVoice {}.onString(0));
    // placeVoice leaves the slap model idle, so the test fills in by hand what the settings change
    // works on. 0.6477 m is the full scale of 25.5 inches, an open string.
    voice.slapModel = true;
    voice.slap.modeCount = 8;
    voice.slap.configuration.pickupBlend = 0.5;
    voice.slap.configuration.vibratingLengthMetres = 0.6477;
    voice.slap.configuration.stringCount = 6;

    EngineSettings incoming;
    incoming.pickup = 0.12f; // position only: new coil responses, same circuit
    engine->applySettings(incoming);
    EXPECT_EQ(voice.slap.responseRamp, 576);
    EXPECT_EQ(voice.slap.circuitFade, 0);
    // 12 % of the scale, in metres: 0.12 x 25.5 x 0.0254 = 0.077724. The tolerance covers the
    // setting being a float.
    EXPECT_NEAR(voice.slap.configuration.bridgePickupMetres, 0.12 * 25.5 * 0.0254, 1e-6);
    EXPECT_NE(voice.slap.modes.bridgeResponseTarget[0], 0.0);

    incoming.pickupBlend = 0.9f;
    engine->applySettings(incoming);
    EXPECT_EQ(voice.slap.circuitFade, 576) << "the old circuit crossfades into the new one over 12 ms";
    EXPECT_NEAR(voice.slap.configuration.pickupBlend, 0.9, 1e-6);
}

TEST_F(StringEngineSettings, PickupTypeChangeRedesignsToneFilters)
{
    EngineSettings incoming;
    incoming.pickupTypeBridge = 2;
    incoming.pickupTypeNeck = 6;
    engine->applySettings(incoming);
    const ToneFilterCoefficients bridge = designPickupToneFilter(2, 48000.0);
    const ToneFilterCoefficients neck = designPickupToneFilter(6, 48000.0);
    // The same function, type and rate give the same bits, so the targets are compared exactly.
    EXPECT_EQ(EngineProbe::bridgeToneFilter(*engine).target.b0, bridge.b0);
    EXPECT_EQ(EngineProbe::bridgeToneFilter(*engine).target.a2, bridge.a2);
    EXPECT_EQ(EngineProbe::neckToneFilter(*engine).target.b0, neck.b0);
    EXPECT_EQ(EngineProbe::neckToneFilter(*engine).target.a1, neck.a1);
}

TEST_F(StringEngineSettings, DecayChangeReachesOnlySlapVoiceModels)
{
    // A real damping rate is not negative, so -1 shows whether the field was written.
    constexpr double untouched = -1.0;
    StringVoice& plucked = placeVoice(*engine, 0, TestVoice {}.onString(0));
    plucked.ordinary.modeCount = 4;
    // For a plucked voice the decay is fixed at its start in the per-sample radius of its
    // partials; 0.5 is an arbitrary mark that must survive.
    plucked.ordinary.modes.radius[0] = 0.5;
    StringVoice& slap = placeVoice(*engine, 1, TestVoice {}.onString(1));
    slap.slapModel = true;
    slap.slap.modeCount = 4;
    // 110 Hz is note 45, the open string 1 this voice is placed on.
    slap.slap.modes.angularFrequency[0] = 2.0 * pi * 110.0;
    slap.slap.modes.finalDampingRate[0] = untouched;

    EngineSettings incoming;
    incoming.bendingLossPlain = 0.05f; // reaches only voices started later
    engine->applySettings(incoming);
    EXPECT_EQ(slap.slap.modes.finalDampingRate[0], untouched);

    incoming.decay = 2.0f;
    engine->applySettings(incoming);
    EXPECT_NE(slap.slap.modes.finalDampingRate[0], untouched);
    EXPECT_EQ(plucked.ordinary.modes.radius[0], 0.5);
}

TEST_F(StringEngineSettings, SeedsGeneratorsOnlyWhenTheSeedChanges)
{
    EngineSettings incoming;
    incoming.seed = 7;
    engine->applySettings(incoming);
    const uint32_t seededA = EngineProbe::randomA(*engine);
    const uint32_t seededB = EngineProbe::randomB(*engine);
    // One seed feeds two generators, and they must not run in step.
    EXPECT_NE(seededA, seededB);

    // Draws advance the states; the same seed again must not rewind them.
    xorshift32Step(EngineProbe::randomA(*engine));
    xorshift32Step(EngineProbe::randomB(*engine));
    const uint32_t advancedA = EngineProbe::randomA(*engine);
    engine->applySettings(incoming);
    EXPECT_EQ(EngineProbe::randomA(*engine), advancedA);

    incoming.seed = 8;
    engine->applySettings(incoming);
    EXPECT_NE(EngineProbe::randomA(*engine), advancedA);
    incoming.seed = 7;
    engine->applySettings(incoming);
    // Going back to 7 gives the first states again: they follow from the seed alone, not from what
    // was drawn in between.
    EXPECT_EQ(EngineProbe::randomA(*engine), seededA);
    EXPECT_EQ(EngineProbe::randomB(*engine), seededB);

    // A seed equal to a salt would hash to 0 and stall the generator.
    incoming.seed = static_cast<int32_t>(0x9E3779B9u);
    engine->applySettings(incoming);
    // Where the hash would be 0 the generator takes this fixed non-zero state instead, because
    // xorshift maps 0 to 0 for ever.
    EXPECT_EQ(EngineProbe::randomA(*engine), 0xA341316Cu);
    EXPECT_NE(EngineProbe::randomB(*engine), 0u);
}

TEST_F(StringEngineSettings, VoiceLimitStealsReleasingThenUnheldOldestFirst)
{
    EngineSettings incoming;
    // High enough for the ten voices below slot 128, so nothing is stolen until the limit drops to
    // 4.
    incoming.voices = 64;
    engine->applySettings(incoming);

    // slot: held, releasing, start serial
    placeVoice(*engine, 0, TestVoice {}.started(1));
    placeVoice(*engine, 1, TestVoice {}.released().started(9));
    placeVoice(*engine, 2, TestVoice {}.inRelease().started(8));
    placeVoice(*engine, 3, TestVoice {}.started(2));
    placeVoice(*engine, 4, TestVoice {}.released().started(3));
    placeVoice(*engine, 5, TestVoice {}.inRelease().started(4));
    // The oldest start below slot 128, yet it survives: a held voice gives way after releasing and
    // unheld ones, whatever its age.
    placeVoice(*engine, 6, TestVoice {}.started(0));
    placeVoice(*engine, 7, TestVoice {}.released().started(3));
    placeVoice(*engine, 8, TestVoice {}.started(5));
    placeVoice(*engine, 9, TestVoice {}.released().started(10));
    placeVoice(*engine, 128, TestVoice {}.inRelease().started(0));
    // A stolen voice in an overflow slot is on its way through a fade; this one is given the same
    // state, with all 200 samples left.
    EngineProbe::voices(*engine)[128].fadeRemaining = EngineProbe::voices(*engine)[128].fadeLength = 200;

    incoming.voices = 4;
    engine->applySettings(incoming);

    // Gone: releasing 5 and 2, then unheld 4 and 7 (equal serials: the earlier slot first), 1, 9.
    EXPECT_EQ(engine->activeVoicesBelow128(), 4);
    for (int32_t slot : { 0, 3, 6, 8 })
        EXPECT_TRUE(slotActive(*engine, slot)) << "slot " << slot;
    for (int32_t slot : { 1, 2, 4, 5, 7, 9 })
        EXPECT_FALSE(slotActive(*engine, slot)) << "slot " << slot;
    EXPECT_TRUE(slotActive(*engine, 128)) << "a fading overflow voice is neither counted nor stolen";
    // 4 voices kept, 1 that was fading before, and 6 stolen ones that now fade in overflow slots.
    EXPECT_EQ(EngineProbe::activeCount(*engine), 4 + 1 + 6);
}

TEST_F(StringEngineSettings, PrepareClampsTheRateAndSetsCoefficients)
{
    // Finite rates clamp to the range 8000 to 384000 Hz; NaN and infinity are not clamped but
    // become 44100.
    const struct
    {
        double requested;
        double expected;
    } rates[] = {
        { 0.0, 8000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { std::numeric_limits<double>::infinity(), 44100.0 },
        { -48000.0, 8000.0 },
        { 1.0e9, 384000.0 },
        { 96000.0, 96000.0 },
    };
    for (const auto& row : rates)
    {
        SCOPED_TRACE(row.requested);
        engine->prepare(row.requested);
        EXPECT_EQ(EngineProbe::sampleRate(*engine), row.expected);
        // Time constants: 12 ms for the glides, 2.5 ms for the tails.
        EXPECT_NEAR(std::pow(1.0 - EngineProbe::smoothingCoeff(*engine), 0.012 * row.expected), std::exp(-1.0), 1e-9);
        // tailDecay is a factor per sample, so its power over one time constant is 1/e. At 96 kHz
        // that is 240 samples for the tails and 1152 for the glides.
        EXPECT_NEAR(std::pow(EngineProbe::tailDecay(*engine), 0.0025 * row.expected), std::exp(-1.0), 1e-9);
    }

    placeVoice(*engine, 3, {});
    engine->prepare(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(EngineProbe::activeCount(*engine), 0) << "prepare resets the voices";

    // Sample counts derived from the rate stay integral and sane after a non-finite request.
    placeVoice(*engine, 3, {});
    EngineProbe::stealVoice(*engine, 3);
    // 0.005 x 44100 = 220.5, stored as 220 whole samples.
    EXPECT_EQ(EngineProbe::voices(*engine)[128].fadeLength, 220); // 5 ms at 44.1 kHz
}

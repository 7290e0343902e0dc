/*
 * Tests the scrape a pick makes on the string shortly before its note sounds, together with the
 * choice of technique that affects it. Each case calls triggerPickContact with a note and its lead
 * in samples, then looks at the engine's noise bursts through EngineProbe without rendering audio.
 * A burst that was started keeps its full remaining length, so counting the live ones shows
 * whether a scrape was made. The cases cover its length, level, string and seed, and the
 * conditions under which no scrape may start. Where a case needs a single burst, the voices are
 * reset first.
 */
#include "EngineProbe.h"
#include "StringEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr uint64_t strumKey = SourceKey::forStrum(3);
constexpr double rate = 48000.0;
// NaN fails every ordered comparison, so a velocity check written the wrong way round would let it
// through.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

class StringEnginePickContact : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(rate); } // standard six-string guitar: 40 45 50 55 59 64

    // Gives null both for no burst and for several, so a test can't pass on the wrong one by
    // chance. The pointer leads into the engine's own bursts, so read it before the next trigger
    // or reset.
    const ContactNoiseBurst* onlyBurst() const
    {
        const ContactNoiseBurst* found = nullptr;
        int32_t count = 0;
        for (const auto& burst : EngineProbe::bursts(*engine))
            if (burst.remaining > 0)
            {
                found = &burst;
                ++count;
            }
        return count == 1 ? found : nullptr;
    }

    int32_t burstCount() const
    {
        int32_t count = 0;
        for (const auto& burst : EngineProbe::bursts(*engine))
            count += burst.remaining > 0 ? 1 : 0;
        return count;
    }

    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

TEST_F(StringEnginePickContact, MakesAShapedBurstAsLongAsTheLeadUpTo80Ms)
{
    // Leads pass through unchanged between the limits. The shortest burst is 2 samples, and 80 ms
    // at 48 kHz is 3840, where a lead of 10000 is cut off.
    const struct
    {
        int32_t lead;
        int32_t length;
    } rows[] = { { 1, 2 }, { 5, 5 }, { 960, 960 }, { 3840, 3840 }, { 10000, 3840 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.lead);
        engine->resetVoices();
        engine->triggerPickContact(57, 3, row.lead, -1, false, 0.8f, 77, false, TechniqueCode::NormalPick);
        const ContactNoiseBurst* burst = onlyBurst();
        ASSERT_NE(burst, nullptr);
        EXPECT_EQ(burst->type, ContactNoiseType::PreContact);
        EXPECT_EQ(burst->length, row.length);
        // The trigger counts channels from 1 and the burst stores them from 0, so channel 3
        // becomes 2.
        EXPECT_EQ(burst->channel, 2);
        EXPECT_EQ(burst->sourceKey, 77u);
        EXPECT_TRUE(burst->shaped);
        EXPECT_GT(burst->scrapeRate, 0.0);
        // Velocity is raised to 1.1, so 0.8 gives about 0.782, which is then scaled by the pick
        // noise setting and 0.115.
        EXPECT_NEAR(burst->amplitude, std::pow(0.8, 1.1) * EngineProbe::settings(*engine).pickNoise * 0.115, 1e-7);
    }
}

TEST_F(StringEnginePickContact, NothingForMissingLeadVelocityNoiseOrOutOfRangeInput)
{
    // Each row spoils one thing in a call that would otherwise scrape. The guitar's lowest open
    // note is 40, so 30 fits no string, and string 3 opens at 55, too high for note 41.
    const struct
    {
        const char* name;
        int32_t note;
        int32_t channel;
        int32_t lead;
        float velocity;
        int32_t string;
        TechniqueCode technique;
        // clang-format off
    } rows[] = {
        { "no lead", 57, 1, 0, 0.8f, -1, TechniqueCode::NormalPick },
        { "velocity 0", 57, 1, 960, 0.0f, -1, TechniqueCode::NormalPick },
        { "negative velocity", 57, 1, 960, -0.5f, -1, TechniqueCode::NormalPick },
        { "NaN velocity", 57, 1, 960, notANumber, -1, TechniqueCode::NormalPick },
        { "infinite velocity", 57, 1, 960, std::numeric_limits<float>::infinity(), -1, TechniqueCode::NormalPick },
        { "note 128", 128, 1, 960, 0.8f, -1, TechniqueCode::NormalPick },
        { "note -1", -1, 1, 960, 0.8f, -1, TechniqueCode::NormalPick },
        { "channel 0", 57, 0, 960, 0.8f, -1, TechniqueCode::NormalPick },
        { "channel 17", 57, 17, 960, 0.8f, -1, TechniqueCode::NormalPick },
        { "no string plays it", 30, 1, 960, 0.8f, -1, TechniqueCode::NormalPick },
        { "hint string too high for the note", 41, 1, 960, 0.8f, 3, TechniqueCode::NormalPick },
        { "legato", 57, 1, 960, 0.8f, -1, TechniqueCode::LegatoSlide },
        { "slide in", 57, 1, 960, 0.8f, -1, TechniqueCode::SlideIn },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->triggerPickContact(row.note, row.channel, row.lead, row.string, false, row.velocity, 1, false,
                                   row.technique);
        // No reset is needed between rows: as long as each one starts nothing, the count stays at
        // 0, and the first that fails is named by the trace.
        EXPECT_EQ(burstCount(), 0);
    }

    EngineSettings silent;
    silent.pickNoise = 0.0f;
    engine->applySettings(silent);
    // The call itself is valid, so the noise setting of 0 is what stops it. No silent burst is
    // started either.
    engine->triggerPickContact(57, 1, 960, -1, false, 0.8f, 1, false, TechniqueCode::NormalPick);
    EXPECT_EQ(burstCount(), 0);
}

TEST_F(StringEnginePickContact, AutomaticTechniqueFollowsSplitAndVelocityThresholds)
{
    // Mode 1 divides by note: below the split slaps, at or above it pops. Mode 0 compares velocity
    // in MIDI steps, so 100/127 lies between 90 and 115 and slaps. When both thresholds are passed
    // the higher one wins: 110 with slap at 100 and pop at 80 is a slap. Velocity ends at 127, so
    // a threshold of 128 is never reached.
    const struct
    {
        const char* name;
        bool enabled;
        int32_t mode;
        int32_t split;
        int32_t slap;
        int32_t pop;
        int32_t note;
        float velocity;
        TechniqueCode technique;
        // clang-format off
    } rows[] = {
        { "articulation off", false, 1, 48, 90, 115, 40, 1.0f, TechniqueCode::NormalPick },
        { "split: below slaps", true, 1, 48, 90, 115, 47, 0.5f, TechniqueCode::ForceSlap },
        { "split: at pops", true, 1, 48, 90, 115, 48, 0.5f, TechniqueCode::ForcePop },
        { "split: negative pops all", true, 1, -5, 90, 115, 0, 0.5f, TechniqueCode::ForcePop },
        { "velocity: below both", true, 0, 48, 90, 115, 60, 80.0f / 127.0f, TechniqueCode::NormalPick },
        { "velocity: between slaps", true, 0, 48, 90, 115, 60, 100.0f / 127.0f, TechniqueCode::ForceSlap },
        { "velocity: above both pops", true, 0, 48, 90, 115, 60, 120.0f / 127.0f, TechniqueCode::ForcePop },
        { "velocity: higher slap threshold wins", true, 0, 48, 100, 80, 60, 110.0f / 127.0f, TechniqueCode::ForceSlap },
        { "velocity: between pops", true, 0, 48, 100, 80, 60, 90.0f / 127.0f, TechniqueCode::ForcePop },
        { "velocity: 128 switches both off", true, 0, 48, 128, 128, 60, 1.0f, TechniqueCode::NormalPick },
        { "velocity: NaN plays normally", true, 0, 48, 90, 115, 60, notANumber, TechniqueCode::NormalPick },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Fresh settings for each row keep the previous row's thresholds out.
        EngineSettings s;
        s.articulationEnabled = row.enabled;
        s.articulationMode = row.mode;
        s.articulationSplit = row.split;
        s.slapVelocity = row.slap;
        s.popVelocity = row.pop;
        engine->applySettings(s);
        EXPECT_EQ(engine->automaticTechnique(row.note, row.velocity), row.technique);
    }
}

TEST_F(StringEnginePickContact, SlapTechniquesScrapeQuieter)
{
    const auto amplitudeFor = [&](TechniqueCode technique) {
        // Without the reset the previous scrape would still be live, and onlyBurst would return
        // null for two.
        engine->resetVoices();
        engine->triggerPickContact(45, 1, 960, -1, false, 1.0f, 1, false, technique);
        const ContactNoiseBurst* burst = onlyBurst();
        // The -1 marks a missing burst. If each scrape were missing, the ratios below would be 1
        // and not the expected 0.39.
        return burst != nullptr ? burst->amplitude : -1.0;
    };
    const double picked = amplitudeFor(TechniqueCode::NormalPick);
    // Dividing by the picked scrape cancels velocity and the noise setting, leaving the two base
    // levels, 0.045 against 0.115.
    EXPECT_NEAR(amplitudeFor(TechniqueCode::ForceSlap) / picked, 0.045 / 0.115, 1e-12);
    EXPECT_NEAR(amplitudeFor(TechniqueCode::MutedSlap) / picked, 0.045 / 0.115, 1e-12);
    EXPECT_EQ(amplitudeFor(TechniqueCode::ForcePop), picked);
}

TEST_F(StringEnginePickContact, ScrapesTheStringTheNoteWillTake)
{
    // With the seed lock the burst's seed names its string: compare against string hints.
    const auto seedFor = [&](int32_t string, uint64_t key) {
        engine->resetVoices();
        engine->triggerPickContact(64, 1, 960, string, false, 0.7f, key, false, TechniqueCode::NormalPick);
        const ContactNoiseBurst* burst = onlyBurst();
        return burst != nullptr ? burst->seed : 0u;
    };
    // Note 64 is fret 24 on string 0 and the open string 5, so both hints can be played and their
    // seeds serve as references for the cases below.
    const uint32_t onString0 = seedFor(0, 1);
    const uint32_t onString5 = seedFor(5, 1);
    EXPECT_NE(onString0, onString5);
    EXPECT_EQ(seedFor(-1, 1), onString5) << "the cheapest string for 64 is the open top string";
    // The hint is the same as for the first reference, but the key belongs to a strum. The seed
    // still matches, so the changed key doesn't alter it.
    EXPECT_EQ(seedFor(0, strumKey), onString0) << "a strum note keeps its string";

    EngineSettings free;
    free.allocationMode = 2;
    engine->applySettings(free);
    // The hint of string 0 is ignored in this mode, and the seed is that of string 5.
    EXPECT_EQ(seedFor(0, 1), onString5) << "a free voice scrapes the highest string reaching its note";

    // Without the seed lock every scrape draws anew.
    EngineSettings unlocked;
    unlocked.seedLock = false;
    engine->applySettings(unlocked);
    // After the reset the two scrapes take the first two slots, which are compared directly. The
    // calls are identical, so a difference can come only from the draw.
    engine->resetVoices();
    engine->triggerPickContact(64, 1, 960, -1, false, 0.7f, 1, false, TechniqueCode::NormalPick);
    engine->triggerPickContact(64, 1, 960, -1, false, 0.7f, 1, false, TechniqueCode::NormalPick);
    EXPECT_NE(EngineProbe::bursts(*engine)[0].seed, EngineProbe::bursts(*engine)[1].seed);
}

// A note the router hints as legato that will move a held voice on its string is fretted, not
// picked: no pick approaches, so no scrape. Where no voice qualifies the note is picked after all.
TEST_F(StringEnginePickContact, FoundLegatoNoteMakesNoPreContact)
{
    // The held note is 52 on string 2 and the coming one is 54. A source must have sounded for 384
    // samples when the new note starts. The voice starts just before the trigger, so a lead of 960
    // is long enough and one of 100 isn't.
    const struct
    {
        const char* name;
        bool hint;
        int32_t channel;
        int32_t string;
        int32_t lead;
        TechniqueCode technique;
        bool scrapes;
        // clang-format off
    } rows[] = {
        { "hinted hammer-on on the held string", true, 1, 2, 960, TechniqueCode::NormalPick, false },
        { "hinted, any string", true, 1, -1, 960, TechniqueCode::Unresolved, false },
        { "no hint", false, 1, 2, 960, TechniqueCode::NormalPick, true },
        { "held note on another channel", true, 2, 2, 960, TechniqueCode::NormalPick, true },
        { "key switch to another string", true, 1, 1, 960, TechniqueCode::NormalPick, true },
        { "source not settled when the note sounds", true, 1, 2, 100, TechniqueCode::NormalPick, true },
        { "slapped", true, 1, 2, 960, TechniqueCode::ForceSlap, true },
    };
    // clang-format on
    EngineSettings manual;
    manual.allocationMode = 1;
    manual.legato = true;
    engine->applySettings(manual);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        engine->resetVoices();
        // Channel 0 here is channel 1 in the trigger call, so the row with channel 2 finds no
        // voice to move.
        engine->startVoice(0, 2, 0, TechniqueCode::NormalPick, 52.0, 0.8f);
        // Starting the held voice may make noise of its own, which would spoil the count.
        for (auto& burst : EngineProbe::bursts(*engine))
            burst.remaining = 0; // only the coming note's bursts count
        engine->triggerPickContact(54, row.channel, row.lead, row.string, row.hint, 0.8f, 2, false, row.technique);
        // One burst means that the note will be picked. None means that the held string will be
        // fretted instead.
        EXPECT_EQ(burstCount(), row.scrapes ? 1 : 0);
    }
}

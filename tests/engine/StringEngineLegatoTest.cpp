/*
 * Tests how a sounding string moves to another pitch without being picked again: hammer-ons,
 * pull-offs, slides, fretboard drags and the return to an earlier held note. The fixture's press
 * and legatoPress write the held counts, velocities and stamps that note dispatch would, then call
 * the engine, so source search and hand-back find the state they depend on. Most movements are
 * then stepped by advancing pitch and clock without sound, which makes glide lengths and step
 * times exact to the sample. Tests that need fading, decay or the slap model render real blocks
 * instead. Pitches are checked against a fresh tuning of the same string.
 */
#include "EngineProbe.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/MathConstants.h"
#include "engine/StringEngine.h"
#include "engine/StringPhysics.h"
#include "harness/FourStringBass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// At this rate 1 ms is 48 samples, which is how the sample counts below are derived.
constexpr double rate = 48000.0;

// Standard six-string guitar: open notes 40 45 50 55 59 64.
class Legato : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare(rate); }

    // A MIDI note held the way the note-on dispatch records it.
    StringVoice* press(int32_t note, int32_t string, float velocity = 0.8f, int32_t channel = 0)
    {
        ++EngineProbe::heldCount(*engine)[channel][note];
        EngineProbe::noteVelocity(*engine)[channel][note] = velocity;
        // Each press gets a higher stamp than the one before, which gives the held notes an order
        // in time.
        EngineProbe::noteOnStamp(*engine)[channel][note] = ++EngineProbe::noteCounter(*engine);
        return engine->startVoice(channel, string, 0, TechniqueCode::NormalPick, note, velocity);
    }

    void legatoPress(StringVoice& source, int32_t note, bool slide, float velocity = 0.8f)
    {
        const int32_t c = source.channel;
        ++EngineProbe::heldCount(*engine)[c][note];
        EngineProbe::noteVelocity(*engine)[c][note] = velocity;
        EngineProbe::noteOnStamp(*engine)[c][note] = ++EngineProbe::noteCounter(*engine);
        // The new note is tied to the source's serial because legatoTransition keeps that voice
        // and starts no other.
        EngineProbe::noteVoiceSerial(*engine)[c][note] = source.serial;
        engine->legatoTransition(source, note, slide, velocity);
    }

    // Moves pitch and clock but renders no sound. Noise bursts started on the way are therefore
    // not played out and can still be counted afterwards.
    void advance(StringVoice& voice, int32_t samples)
    {
        for (int32_t i = 0; i < samples; ++i)
        {
            EngineProbe::advancePitchMovement(*engine, voice);
            ++EngineProbe::sampleClock(*engine);
        }
    }

    // A burst with nothing remaining is finished and its slot is free, so it isn't counted.
    int32_t countBursts(ContactNoiseType type) const
    {
        int32_t count = 0;
        for (const auto& burst : EngineProbe::bursts(*engine))
            count += burst.remaining > 0 && burst.type == type ? 1 : 0;
        return count;
    }

    // The tolerance is relative, so low and high partials are held to the same precision. A voice
    // without ordinary partials passes trivially, so this says nothing about a slap voice.
    static bool atTargets(const StringVoice& voice)
    {
        for (int32_t i = 0; i < voice.ordinary.modeCount; ++i)
            if (std::abs(voice.ordinary.modes.frequency[i] - voice.ordinary.modes.targetFrequency[i])
                > 1e-9 * voice.ordinary.modes.targetFrequency[i])
                return false;
        return true;
    }

    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
};
} // namespace

// Hammer-ons glide in 2 ms, pull-offs in 3.2 ms; both on the same voice, with a fret click whose
// strength follows the interval.
TEST_F(Legato, HammerOnAndPullOffGlideTheSameVoice)
{
    // The glide lengths are whole samples: 2 ms x 48 gives 96, and 3.2 ms x 48 gives 153.6, cut to
    // 153.
    struct Row
    {
        int32_t from;
        int32_t to;
        int32_t glideSamples;
    };
    for (const Row& row : { Row { 52, 55, 96 }, Row { 55, 52, 153 } })
    {
        SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
        // The counts of one voice and one click below hold for the second row only if nothing is
        // left from the first.
        engine->resetVoices();
        StringVoice* voice = press(row.from, 2);
        advance(*voice, 480);
        // Energy and fundamental are read before the move, because the click's strength and the
        // start of the glide are both compared with the string as it was then.
        const double energy = voice->energy;
        const double fundamental = voice->ordinary.modes.frequency[0];
        legatoPress(*voice, row.to, false);

        EXPECT_EQ(engine->activeVoicesBelow128(), 1);
        EXPECT_EQ(voice->note, row.to);
        // String 2 opens at 50, so note 55 is fret 5 and note 52 is fret 2.
        EXPECT_EQ(voice->fret, row.to - 50);
        EXPECT_TRUE(voice->legatoCapable);
        EXPECT_EQ(voice->glideRemaining, row.glideSamples);
        EXPECT_EQ(voice->ordinary.modes.frequency[0], fundamental) << "the glide starts where the string was";
        const double ratio = voice->ordinary.modes.targetFrequency[0] / fundamental;
        EXPECT_NEAR(ratio, std::exp2((row.to - row.from) / 12.0), 0.01);
        EXPECT_EQ(voice->ordinary.pickPhase, voice->ordinary.pickWidth) << "no pick release";
        EXPECT_FALSE(voice->ordinary.passiveContact);

        ASSERT_EQ(countBursts(ContactNoiseType::FretContact), 1);
        for (const auto& burst : EngineProbe::bursts(*engine))
        {
            if (burst.remaining < 1 || burst.type != ContactNoiseType::FretContact)
                continue;
            // The string's level, capped at 1, is scaled by the interval over 7. Both rows move 3
            // semitones and so expect 3/7, whichever way they go.
            EXPECT_NEAR(burst.amplitude,
                        std::min(1.0, std::sqrt(energy)) * 3.0 / 7.0 * EngineProbe::settings(*engine).fretNoise * 0.06,
                        1e-9);
        }

        // The second part is the remainder and not another half, so an odd length such as 153 is
        // split into 76 and 77 and ends on its last sample.
        advance(*voice, row.glideSamples / 2);
        EXPECT_FALSE(atTargets(*voice));
        advance(*voice, row.glideSamples - row.glideSamples / 2);
        EXPECT_EQ(voice->glideRemaining, 0);
        EXPECT_TRUE(atTargets(*voice));
    }
}

TEST_F(Legato, SourceMustBeNearSettledAndOnTheChannel)
{
    const int32_t settled = 384; // 8 ms at 48 kHz
    // Each row asks for a source while note 52 sounds on string 2, whose open note is 50. A string
    // of -1 means no string is asked for. The offset is how many samples later the new note
    // sounds, and it counts towards the wait: 383 elapsed plus 1 reaches the needed 384. Note 75
    // would be fret 25 and note 49 lies below the nut.
    struct Row
    {
        const char* name;
        int32_t note;
        int32_t string;
        int32_t offset;
        bool technique;
        int32_t elapsed;
        bool legatoSetting;
        int32_t allocation;
        bool found;
    };
    // clang-format off
    const Row rows[] = {
        { "within 7 semitones", 57, -1, 0, false, settled, true, 0, true },
        { "8 semitones on any string", 60, -1, 0, false, settled, true, 0, false },
        { "8 semitones on its string", 60, 2, 0, false, settled, true, 0, true },
        { "8 semitones with the technique", 60, -1, 0, true, settled, true, 0, true },
        { "another string given", 57, 3, 0, false, settled, true, 0, false },
        { "below the string", 49, -1, 0, false, settled, true, 0, false },
        { "beyond 24 frets", 75, 2, 0, true, settled, true, 0, false },
        { "too soon", 54, -1, 0, false, settled - 1, true, 0, false },
        { "sounds late enough", 54, -1, 1, false, settled - 1, true, 0, true },
        { "legato off", 54, -1, 0, false, settled, false, 0, false },
        { "legato off, technique held", 54, -1, 0, true, settled, false, 0, true },
        { "free voices", 54, -1, 0, true, settled, true, static_cast<int32_t>(StringAllocationMode::FreeVoices), false },
        { "same note", 52, -1, 0, false, settled, true, 0, false },
    };
    // clang-format on
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from default settings, so a switch turned off in one row can't leak into
        // the next.
        EngineSettings settings;
        settings.legato = row.legatoSetting;
        settings.allocationMode = row.allocation;
        engine->applySettings(settings);
        engine->resetVoices();
        press(52, 2);
        // Moving the clock ages the voice without rendering, so the source's age is exactly the
        // row's value.
        EngineProbe::sampleClock(*engine) += static_cast<uint64_t>(row.elapsed);
        // The lone voice sits in slot 0, and -1 means that no source was found.
        EXPECT_EQ(engine->findLegatoSource(row.note, 0, row.string, row.offset, row.technique), row.found ? 0 : -1);
    }
}

TEST_F(Legato, NewestQualifyingVoiceWinsAndOthersAreSkipped)
{
    press(45, 1);          // slot 0
    press(52, 2);          // slot 1, newest held MIDI voice
    press(55, 3, 0.8f, 1); // slot 2, other channel
    engine->startVoice(0, 4, SourceKey::forGesture(3), TechniqueCode::NormalPick, 60.0, 0.8f); // slot 3, a gesture
    // 1000 samples are well past the 384 a source needs, so age rules out none of the four voices.
    EngineProbe::sampleClock(*engine) += 1000;
    // Note 50 is 5 semitones from slot 0 and 2 from slot 1, so both qualify and the later one is
    // taken.
    EXPECT_EQ(engine->findLegatoSource(50, 0, -1, 0, false), 1);
    // A voice that is being released can't be a source, so the search falls back to the older one.
    EngineProbe::voices(*engine)[1].releasing = true;
    EXPECT_EQ(engine->findLegatoSource(50, 0, -1, 0, false), 0);
}

TEST_F(Legato, ReleaseHandsTheVoiceBackToTheLatestHeldNote)
{
    StringVoice* voice = press(60, 3, 0.9f);
    // The serial identifies one start of a voice. Finding it unchanged after the hand-back proves
    // that the string was moved and not struck again.
    const uint64_t serial = voice->serial;
    EngineProbe::sampleClock(*engine) += 1000;
    legatoPress(*voice, 62, false, 0.5f);
    advance(*voice, 200);
    legatoPress(*voice, 64, true, 0.6f);
    EXPECT_TRUE(voice->slideActive);
    --EngineProbe::heldCount(*engine)[0][62]; // 62 went up while 64 sounded: not a candidate any more

    // The count goes down before the hand-back is asked for, as candidates are notes that are
    // still held.
    --EngineProbe::heldCount(*engine)[0][64];
    ASSERT_TRUE(EngineProbe::handBackLegato(*engine, *voice, 64, 0));
    EXPECT_EQ(voice->serial, serial);
    EXPECT_EQ(voice->note, 60);
    EXPECT_TRUE(voice->held);
    // The voice takes the velocity note 60 was pressed with, times 0.84: 0.9 becomes 0.756. The
    // later presses at 0.5 and 0.6 play no part.
    EXPECT_NEAR(voice->velocity, 0.9 * 0.84, 1e-6);
    EXPECT_GT(voice->glideRemaining, 0);

    --EngineProbe::heldCount(*engine)[0][60];
    EXPECT_FALSE(EngineProbe::handBackLegato(*engine, *voice, 60, 0)) << "nothing left to hand back to";

    EngineSettings off;
    off.legato = false;
    engine->applySettings(off);
    // Note 62 is held again so that a candidate exists. The refusal below then comes from the
    // legato setting and not from an empty list.
    ++EngineProbe::heldCount(*engine)[0][62];
    EXPECT_FALSE(EngineProbe::handBackLegato(*engine, *voice, 60, 0));
}

// A slide out glides away for exactly its length, stepping fret by fret with a scrape at each;
// on the open string it has nowhere to go.
TEST_F(Legato, SlideOutStepsThroughTheFretsAndEndsOnTime)
{
    StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::SlideOut, 47.0, 0.8f); // string 0, fret 7
    const int32_t slides = countBursts(ContactNoiseType::SlideContact);
    // Five frets down over 0.1 s: from fret 7 to 2 in 4800 samples.
    EngineProbe::startSlide(*engine, *voice, false, -5.0, 0.1);
    EXPECT_EQ(voice->glideRemaining, 4800);
    EXPECT_EQ(voice->fretTarget, 2.0);

    // A set keeps each distinct position once, so whole numbers alone in it show that the pitch
    // jumped from fret to fret.
    std::set<double> positions;
    int32_t endedAt = -1;
    for (int32_t i = 1; i <= 4800; ++i)
    {
        EngineProbe::advancePitchMovement(*engine, *voice);
        positions.insert(voice->fretPosition);
        if (endedAt < 0 && !voice->slideActive)
            endedAt = i;
    }
    // Updates every 8 samples from the first: the last of the 600 falls on sample 4793.
    EXPECT_EQ(endedAt, 4793);
    EXPECT_EQ(voice->glideRemaining, 0);
    EXPECT_EQ(positions, (std::set<double> { 2.0, 3.0, 4.0, 5.0, 6.0, 7.0 }));
    // Counted against the number before the slide, so bursts from starting the voice don't matter.
    // Five steps lead from 7 to 2.
    EXPECT_EQ(countBursts(ContactNoiseType::SlideContact) - slides, 5);
    const StringTuning end = computeStringGauge(EngineProbe::settings(*engine), 0, 2.0);
    // The tuning gives the string's plain pitch. The voice keeps its own small detuning in cents
    // through the slide, so that is applied on top.
    EXPECT_NEAR(voice->ordinary.modes.frequency[0], end.fundamental * std::exp2(voice->detuneCents / 1200.0), 1e-6);

    StringVoice* open = engine->startVoice(0, 1, 0, TechniqueCode::SlideOut, 45.0, 0.8f);
    const double openHz = open->ordinary.modes.frequency[0];
    // The string already sits at fret 0, so moving 5 frets down leaves both position and frequency
    // where they were.
    EngineProbe::startSlide(*engine, *open, false, -5.0, 0.1);
    advance(*open, 4800);
    EXPECT_NEAR(open->ordinary.modes.frequency[0], openHz, 1e-9 * openHz);
    EXPECT_EQ(open->fretPosition, 0.0);
}

TEST_F(Legato, FretlessSlideGlidesContinuously)
{
    EngineSettings fretless;
    fretless.fretless = true;
    engine->applySettings(fretless);
    StringVoice* voice = press(52, 2);
    EngineProbe::sampleClock(*engine) += 1000;
    legatoPress(*voice, 57, true);
    voice->glideRemaining = voice->couplingRamp = 3600; // the dispatch lengthens a legato slide
    std::set<double> positions;
    for (int32_t i = 0; i < 3600; ++i)
    {
        EngineProbe::advancePitchMovement(*engine, *voice);
        positions.insert(voice->fretPosition);
    }
    // 3600 samples with an update every 8 give 450 positions. Stepping by frets from 2 to 7 would
    // give no more than six.
    EXPECT_GT(positions.size(), 400u);
    EXPECT_NEAR(voice->fretPosition, 7.0, 1e-9);
    EXPECT_TRUE(atTargets(*voice));
}

// Dragging a held fretboard note from fret 3 to 7 steps 3, 4, 5, 6, 7 at the drag's pace with a
// fret click per step; dragging back first turns the steps round.
TEST_F(Legato, FrettedDragStepsFretByFret)
{
    // The voice is started under a gesture's key, as a fretboard touch would do, and not as a MIDI
    // note.
    const uint64_t key = SourceKey::forGesture(1);
    StringVoice* voice = engine->startVoice(0, 1, key, TechniqueCode::NormalPick, 48.0, 0.8f); // fret 3
    // Taken before the drag, so that the later difference holds just the clicks of the steps.
    const int32_t clicks = countBursts(ContactNoiseType::FretContact);
    EngineProbe::dragFretted(*engine, *voice, 7.0);
    EXPECT_EQ(voice->targetFret, 7);
    EXPECT_EQ(countBursts(ContactNoiseType::SlideContact), 1) << "the hand's scrape";

    // 4 frets at once (counted as within 1 ms): the fastest pace, a step every 1.5 ms (72 samples).
    EXPECT_EQ(voice->stepInterval, 72);
    std::vector<int32_t> frets;
    std::vector<int32_t> at;
    for (int32_t i = 0; i < 400; ++i)
    {
        EngineProbe::advancePitchMovement(*engine, *voice);
        // Records the fret only when it changes. The first step falls on the first sample, so the
        // starting fret 3 doesn't appear in the list.
        if (frets.empty() || frets.back() != voice->fret)
        {
            frets.push_back(voice->fret);
            at.push_back(i);
        }
    }
    EXPECT_EQ(frets, (std::vector<int32_t> { 4, 5, 6, 7 }));
    // The steps are 73 samples apart: 72 samples of waiting, then the sample that makes the step.
    EXPECT_EQ(at, (std::vector<int32_t> { 0, 73, 146, 219 }));
    EXPECT_EQ(voice->note, 52);
    EXPECT_EQ(countBursts(ContactNoiseType::FretContact) - clicks, 4);
    const StringTuning seventh = tuneString(EngineProbe::settings(*engine), 1, 1, 52.0);
    EXPECT_NEAR(voice->ordinary.modes.frequency[0], seventh.fundamental * std::exp2(voice->detuneCents / 1200.0), 1e-6);

    // A slow drag up to 10, then back to 6 before the steps get there.
    EngineProbe::sampleClock(*engine) += 48000;
    EngineProbe::dragFretted(*engine, *voice, 10.0);
    EXPECT_EQ(voice->stepInterval, 240) << "slow drags step every 5 ms";
    // Steps on samples 0 and 241 bring the string from 7 to 9, one short of the target when the
    // drag turns round.
    advance(*voice, 300);
    EXPECT_EQ(voice->fret, 9);
    EngineProbe::dragFretted(*engine, *voice, 6.0);
    advance(*voice, 2000);
    EXPECT_EQ(voice->fret, 6);

    const StringVoice before = *voice;
    EngineProbe::dragFretted(*engine, *voice, 6.000005);
    // Neither the remembered position nor its time may change, since the pace of a drag is worked
    // out from how far the finger moved and how long it took.
    EXPECT_EQ(voice->lastDragFret, before.lastDragFret) << "a drag under 0.00001 fret is nothing";
    EXPECT_EQ(voice->lastDragClock, before.lastDragClock);
}

TEST_F(Legato, FretlessDragGlidesToTheFingerPosition)
{
    EngineSettings fretless;
    fretless.fretless = true;
    engine->applySettings(fretless);
    StringVoice* voice = engine->startVoice(0, 1, SourceKey::forGesture(1), TechniqueCode::NormalPick, 48.0, 0.8f);
    EngineProbe::dragFretless(*engine, *voice, 5.5);
    // String 1 opens at 45, so a finger at 5.5 gives pitch 50.5. The glide there takes 8 ms, which
    // is 384 samples.
    EXPECT_DOUBLE_EQ(voice->pitch, 50.5);
    EXPECT_EQ(voice->glideRemaining, 384);
    std::set<double> positions;
    for (int32_t i = 0; i < 384; ++i)
    {
        EngineProbe::advancePitchMovement(*engine, *voice);
        positions.insert(voice->fretPosition);
    }
    EXPECT_EQ(positions.size(), 48u) << "a new position every 8 samples";
    EXPECT_NEAR(voice->fretPosition, 5.5, 1e-12);
    EXPECT_EQ(voice->fret, 6) << "the displayed fret rounds the position";
    EXPECT_TRUE(atTargets(*voice));
    const StringTuning tuning = tuneString(EngineProbe::settings(*engine), 1, 1, 50.5);
    EXPECT_NEAR(voice->ordinary.modes.frequency[0], tuning.fundamental * std::exp2(voice->detuneCents / 1200.0), 1e-6);

    // The glide has ended by now. If so small a move counted, it would start a new glide and
    // change this number.
    const int32_t remaining = voice->glideRemaining;
    EngineProbe::dragFretless(*engine, *voice, 5.500001);
    EXPECT_EQ(voice->glideRemaining, remaining);
}

// A slap-model voice follows legato and drags through its physical model.
TEST_F(Legato, SlapVoiceFollowsTheMoveThroughItsModel)
{
    EngineSettings bass = fourStringBassSettings();
    engine->applySettings(bass);
    // The note is recorded by hand because press would start the voice with a normal pick, not a
    // slap.
    ++EngineProbe::heldCount(*engine)[0][33];
    EngineProbe::noteOnStamp(*engine)[0][33] = ++EngineProbe::noteCounter(*engine);
    StringVoice* voice = engine->startVoice(0, 0, 0, TechniqueCode::ForceSlap, 33.0, 0.9f);
    std::vector<float> out(960);
    engine->render(out.data(), nullptr, 960);
    legatoPress(*voice, 36, false);
    EXPECT_FALSE(voice->slap.contactEnabled);
    // Rendering 20 ms is far longer than a hammer-on's 2 ms glide, so the frequency can be
    // compared with the final tuning.
    engine->render(out.data(), nullptr, 960);
    const StringTuning tuning = tuneBassString(EngineProbe::settings(*engine), 0, 0, 36.0);
    EXPECT_NEAR(voice->slap.modes.angularFrequency[0], 2.0 * pi * tuning.fundamental, 1e-6 * tuning.fundamental);
    EXPECT_GT(voice->energy, 1e-3) << "the string keeps ringing";
    // A slap voice has no ordinary partials, so its pitch must be read from the slap modes.
    EXPECT_EQ(voice->ordinary.modeCount, 0);
}

// Released, a slide-out glides down for 0.1 s while it fades; it is gone after exactly 0.12 s,
// its pitch 5 frets down.
TEST_F(Legato, ReleasedSlideOutEndsAfterItsFade)
{
    StringVoice* voice = engine->startVoice(0, 1, 0, TechniqueCode::SlideOut, 55.0, 0.9f); // string 1, fret 10
    // 5760 samples are 0.12 s, the whole fade. It is rendered as 5759 plus 1 to catch the voice on
    // its last sample and right after it.
    std::vector<float> out(5760);
    engine->render(out.data(), nullptr, 480);
    EngineProbe::releaseVoice(*engine, *voice);
    engine->render(out.data(), nullptr, 5759);
    ASSERT_TRUE(voice->active);
    // The glide is over after 4800 samples, so the position has rested at fret 5, down from 10,
    // while the fade runs on.
    EXPECT_EQ(voice->fretPosition, 5.0);
    EXPECT_FALSE(voice->slideActive);
    engine->render(out.data(), nullptr, 1);
    EXPECT_FALSE(voice->active);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 0);
}

// Partials that have died away are set to rest and no longer computed; a hammer-on or a fret step
// may excite any partial, so each brings them all back (the hammer-on's impulse sets them ringing).
TEST_F(Legato, MovesBringBackPartialsThatHadDiedAway)
{
    for (const bool fretStep : { false, true })
    {
        SCOPED_TRACE(fretStep ? "fret step" : "hammer-on");
        engine->resetVoices();
        // A fretboard drag moves the voice its gesture started.
        StringVoice* voice = fretStep ? engine->startVoice(0, 2, SourceKey::forGesture(1), TechniqueCode::NormalPick,
                                                           52.0, 0.8f)
                                      : press(52, 2);
        std::vector<float> left(512);
        std::vector<float> right(512);
        // 281 blocks, a little under 3 s, are rendered for real because partials die away only as
        // sound is computed.
        for (int32_t block = 0; block < 3 * static_cast<int32_t>(rate) / 512; ++block)
            engine->render(left.data(), right.data(), 512);
        ASSERT_TRUE(voice->active);
        const OrdinaryVoiceState& ordinary = voice->ordinary;
        // The count is copied before the move, while the state itself is watched through a
        // reference. The partials from this index up are those that had been dropped.
        const int32_t live = ordinary.liveModeCount;
        ASSERT_GT(live, 0);
        ASSERT_LT(live, ordinary.modeCount) << "the highest partials die away within seconds";
        // A dropped partial must be exactly zero. Any remainder would stay frozen while it is
        // skipped and sound again once it is brought back.
        for (int32_t i = live; i < ordinary.modeCount; ++i)
            ASSERT_EQ(std::abs(ordinary.modes.x[i]) + std::abs(ordinary.modes.y[i]), 0.0) << "partial " << i;

        if (fretStep)
        {
            EngineProbe::dragFretted(*engine, *voice, 3.0);
            // One step from fret 2 to 3 happens within these 10 ms.
            advance(*voice, 480);
            ASSERT_EQ(voice->fret, 3);
        }
        else
            legatoPress(*voice, 55, false);
        EXPECT_EQ(ordinary.liveModeCount, ordinary.modeCount);
        int32_t excited = 0;
        for (int32_t i = live; i < ordinary.modeCount; ++i)
            excited += ordinary.modes.y[i] != 0.0 ? 1 : 0;
        // Only the hammer-on strikes the string. A fret step brings the partials back into the
        // computation but needn't set them ringing, so nothing is asked of it here.
        if (!fretStep)
            EXPECT_GT(excited, 0);
    }
}

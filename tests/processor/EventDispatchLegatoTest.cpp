/*
 * Checks what the dispatch does with a new event while a voice is already sounding: move that
 * voice, strike its string again or start another. The tests hand events straight to handle and
 * render audio between them, because how long a voice has sounded helps decide whether a legato
 * note may take it over. They then read voices and tables through EngineProbe. Engine, scheduler
 * and gesture table belong to the fixture and carry state from one event to the next, while a
 * dispatch lives for a single event.
 */
#include "engine/EngineProbe.h"
#include "engine/InstrumentVocabulary.h"
#include "harness/FourStringBass.h"
#include "processor/EventDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace event_dispatch_legato_test
{
namespace
{
using Kind = PerformanceEventKind;
constexpr double rate = 48000.0;

// Notes, drags and strums handed to the dispatch between rendered pieces, as processBlock does.
struct LegatoDispatch : ::testing::Test
{
    std::unique_ptr<StringEngine> engine = std::make_unique<StringEngine>();
    std::unique_ptr<PerformanceScheduler> scheduler = std::make_unique<PerformanceScheduler>();
    // Kept in the fixture because handle builds a new dispatch per event, which would otherwise
    // forget the gestures still held.
    EventDispatch::HeldGestures heldGestures {};

    void SetUp() override { engine->prepare(rate); } // standard six-string guitar: 40 45 50 55 59 64

    void handle(const ScheduledEvent& event)
    {
        EventDispatch dispatch(*engine, *scheduler, heldGestures);
        dispatch.handle(event);
    }

    void render(int32_t samples)
    {
        // The samples are thrown away; rendering is needed only to move voices and glides forward
        // in time.
        std::vector<float> out(static_cast<size_t>(samples));
        engine->render(out.data(), nullptr, samples);
    }

    void play(Kind kind, int32_t noteNumber, TechniqueCode technique = TechniqueCode::NormalPick, bool hint = false)
    {
        ScheduledEvent event;
        event.kind = kind;
        event.channel = 1;
        event.note = noteNumber;
        event.value = 0.8f;
        event.technique = technique;
        event.legatoHint = hint ? 1 : 0;
        handle(event);
    }

    void fretboard(Kind kind, uint64_t key, int32_t string, float fret, TechniqueCode technique)
    {
        ScheduledEvent event;
        event.kind = kind;
        event.channel = 16;
        event.sourceKey = key;
        event.string = string;
        event.fret = fret;
        event.value = 0.9f;
        event.technique = technique;
        handle(event);
    }
};
} // namespace

TEST_F(LegatoDispatch, LegatoNotesMoveTheHeldVoiceAndReleasesHandItBack)
{
    play(Kind::NoteOn, 60);
    // 1000 samples are about 20.8 ms at 48 kHz, past the 8 ms a source must have sounded before a
    // legato note may take it.
    render(1000);
    ASSERT_EQ(EngineProbe::activeCount(*engine), 1);
    StringVoice& voice = EngineProbe::voices(*engine)[0];
    const uint64_t serial = voice.serial;

    play(Kind::NoteOn, 62, TechniqueCode::NormalPick, true);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1) << "a hammer-on, not a new pluck";
    EXPECT_EQ(voice.note, 62);
    EXPECT_EQ(EngineProbe::noteVoiceSerial(*engine)[0][62], serial);
    render(1000);

    play(Kind::NoteOn, 64, TechniqueCode::LegatoSlide);
    EXPECT_EQ(voice.note, 64);
    // 0.075 s * 48000 = 3600 samples, read before any rendering uses them up.
    EXPECT_EQ(voice.glideRemaining, 3600) << "a legato slide glides over 75 ms";
    EXPECT_TRUE(voice.slideActive);
    // Longer than the 3600-sample glide, so it is over before the keys come up.
    render(4000);

    // 60, 62 and 64 are all still down, so letting go in reverse order steps the one voice back
    // from 64 to 62 to 60 and only then releases it.
    play(Kind::NoteOff, 64);
    EXPECT_EQ(voice.note, 62) << "back to the latest key still down";
    play(Kind::NoteOff, 62);
    EXPECT_EQ(voice.note, 60);
    EXPECT_TRUE(voice.held);
    play(Kind::NoteOff, 60);
    EXPECT_FALSE(voice.held);
    EXPECT_TRUE(voice.releasing);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1);
}

TEST_F(LegatoDispatch, LegatoNotesOutOfReachOrTooSoonPluckANewVoice)
{
    play(Kind::NoteOn, 60);
    play(Kind::NoteOn, 62, TechniqueCode::NormalPick, true);
    EXPECT_EQ(engine->activeVoicesBelow128(), 2) << "the source has not sounded for 8 ms";
    render(1000);
    // After 1000 samples age no longer stands in the way, only distance: 71 - 62 = 9 and 71 - 60 =
    // 11.
    play(Kind::NoteOn, 71, TechniqueCode::NormalPick, true);
    EXPECT_EQ(engine->activeVoicesBelow128(), 3) << "9 semitones from any source";
}

TEST_F(LegatoDispatch, DragsMoveOnlyTheLatestGestureOnItsString)
{
    const uint64_t first = SourceKey::forGesture(1);
    const uint64_t second = SourceKey::forGesture(2);
    fretboard(Kind::FretboardPluck, first, 1, 3.0f, TechniqueCode::NormalPick);
    render(480);
    // String 1 is open at 45, so fret 3 sounds 48 and the drag to fret 5 takes the same voice to
    // 50.
    fretboard(Kind::FretboardDrag, first, 1, 5.0f, TechniqueCode::NormalPick);
    render(1000);
    StringVoice& voice = EngineProbe::voices(*engine)[0];
    EXPECT_EQ(voice.fret, 5);
    EXPECT_EQ(voice.note, 50);

    fretboard(Kind::FretboardPluck, second, 1, 7.0f, TechniqueCode::NormalPick);
    ASSERT_EQ(EngineProbe::stringGestureKey(*engine)[1], second);
    // The string's gesture key is now the second one, which makes this drag stale.
    fretboard(Kind::FretboardDrag, first, 1, 1.0f, TechniqueCode::NormalPick);
    render(1000);
    EXPECT_EQ(voice.fret, 5) << "a stale gesture's drag is ignored";
}

TEST_F(LegatoDispatch, AStruckAgainSlapStringKeepsRinging)
{
    EngineSettings bass = fourStringBassSettings();
    engine->applySettings(bass);

    const auto strum = [&](uint64_t serial) {
        ScheduledEvent event;
        event.kind = Kind::StrumPluck;
        event.channel = 1;
        event.sourceKey = serial;
        event.string = 0;
        event.fret = 5.0f;
        event.value = 0.9f;
        event.technique = TechniqueCode::ForcePop;
        handle(event);
    };
    strum(1);
    render(2400);
    StringVoice& voice = EngineProbe::voices(*engine)[0];
    ASSERT_TRUE(voice.slapModel);
    // Copied by value before the second strike, which reuses the slot in place.
    const double ringing = voice.slap.modes.displacement[0];
    strum(2);
    EXPECT_EQ(EngineProbe::activeCount(*engine), 1) << "the same slot strikes again";
    // The restrike leaves the voice's earlier state in the scratch slot, so old and new can be
    // compared side by side.
    const StringVoice& old = *EngineProbe::scratchVoice(*engine);
    EXPECT_EQ(old.slap.modes.displacement[0], ringing);
    // A fresh pull starts its circuit and compressor at rest; the restrike carries them over.
    ASSERT_NE(old.slap.circuit.nodeVoltage[4], 0.0);
    EXPECT_EQ(voice.slap.circuit.nodeVoltage[4], old.slap.circuit.nodeVoltage[4]);
    // Checked above zero first, so that the equality below cannot pass on two followers at rest.
    EXPECT_GT(voice.slap.levelFollower, 0.0);
    EXPECT_EQ(voice.slap.levelFollower, old.slap.levelFollower);
}
} // namespace event_dispatch_legato_test

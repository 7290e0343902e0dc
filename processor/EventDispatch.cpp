/*
 * Plays one audio block by alternating between rendering and event handling, so that an event
 * takes effect at its own sample. run() pops the due events, and handle() passes them straight to
 * the engine or to a handler that first settles string, pitch, technique and voice. Fretboard
 * gestures also go through a table of keys that outlives the dispatcher: a pluck or scrape takes
 * an entry and the release frees it. If the table is full, the rest of the block still plays
 * before dispatchEvents() stops the UI sounds.
 */
#include "processor/EventDispatch.h"

#include "engine/InstrumentVocabulary.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"
#include "processor/TavoProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t fretboardChannel = 16; // fretboard voices play on channel index 0, their scrapes on 16

// MIDI channel 1..16 to its index; anything above 16 is the last channel, anything below 1 the first.
int32_t channelIndexOf(int32_t channel) { return channel <= 0 ? 0 : std::min(channel, midiChannelCount) - 1; }

// A usable velocity: finite and above 0 once capped at 1; otherwise 0.
float playableVelocity(float value)
{
    // Infinity has to be caught here, because the cap below would turn it into a full velocity of
    // 1.
    if (!std::isfinite(value))
        return 0.0f;
    const float v = std::min(value, 1.0f);
    return v > 0.0f ? v : 0.0f;
}
} // namespace

EventDispatch::EventDispatch(StringEngine& engineToDrive, PerformanceScheduler& schedulerToDrain,
                             HeldGestures& gestures)
    : engine(engineToDrive)
    , scheduler(schedulerToDrain)
    , heldGestures(gestures)
{
}

bool EventDispatch::run(float* left, float* right, int32_t numSamples)
{
    // A null channel is passed on as null; adding the offset to it would give the engine a pointer
    // that looks usable.
    const auto renderSpan = [&](int32_t from, int32_t count) {
        engine.render(left != nullptr ? left + from : nullptr, right != nullptr ? right + from : nullptr, count);
    };

    const uint64_t start = scheduler.blockStart();
    // A negative numSamples counts as 0, since its cast to unsigned would otherwise put the end of
    // the block far in the future.
    const uint64_t end = start + static_cast<uint64_t>(std::max(0, numSamples));
    int32_t pos = 0;
    ScheduledEvent event;
    // With a block of 64 samples starting at 1000 and events at 990, 1010 and 1010, the offsets
    // are 0, 10 and 10: ten frames are rendered before the second event, none before the third,
    // and the last 54 after the loop.
    while (scheduler.popDue(end, event))
    {
        // A late event plays at the block start.
        const auto offset = event.time < start ? 0 : static_cast<int32_t>(event.time - start);
        if (pos < offset)
            renderSpan(pos, offset - pos);
        handle(event);
        // Keeps pos from moving back, so no frame is rendered twice.
        pos = std::max(pos, offset);
    }
    if (pos < numSamples)
        renderSpan(pos, numSamples - pos);
    return !gestureTableOverflowed;
}

void EventDispatch::handle(const ScheduledEvent& event)
{
    // The index c is 0-based and channel is the same value 1-based, now within range for the
    // engine: an event on channel 0 plays on 1, one on 20 plays on 16.
    const int32_t c = channelIndexOf(event.channel);
    const int32_t channel = c + 1;
    switch (event.kind)
    {
        case PerformanceEventKind::NoteOn:
            noteOn(event, c);
            break;
        case PerformanceEventKind::NoteOff:
            engine.noteOff(event.note, channel);
            break;
        case PerformanceEventKind::PickContact:
            engine.triggerPickContact(event.note, channel, event.leadSamples, event.string, event.legatoHint != 0,
                                      event.value, event.sourceKey, false, event.technique);
            break;
        case PerformanceEventKind::StopPickContact:
            engine.stopPickContact(event.sourceKey);
            break;
        case PerformanceEventKind::Sustain:
            engine.setSustain(channel, event.value > 0.5f);
            break;
        case PerformanceEventKind::PitchBend:
            engine.setPitchBend(channel, event.value);
            break;
        case PerformanceEventKind::AllNotesOff:
            engine.allNotesOff(channel);
            break;
        case PerformanceEventKind::AllSoundOff:
            engine.allSoundOff(channel);
            break;
        case PerformanceEventKind::ResetControllers:
            engine.resetControllers(channel);
            break;
        case PerformanceEventKind::FretboardPluck:
            // The entry is taken before the pluck is checked, so a gesture whose pluck plays
            // nothing still occupies one until its release. A pluck that follows a scrape with the
            // same key finds the entry already there.
            if (registerGesture(event.sourceKey))
                fretboardPluck(event);
            break;
        case PerformanceEventKind::FretboardDrag:
            engine.dragGesture(event.sourceKey, event.fret);
            break;
        case PerformanceEventKind::FretboardRelease:
            fretboardRelease(event.sourceKey);
            break;
        case PerformanceEventKind::FretboardPickContact:
            if (registerGesture(event.sourceKey))
                fretboardPickContact(event);
            break;
        case PerformanceEventKind::StrumPluck:
            strumPluck(event, c);
            break;
        case PerformanceEventKind::StrumRelease:
            strumRelease(event.sourceKey);
            break;
        case PerformanceEventKind::StrumPickContact:
            // A strum scrape runs under the plain source key, while the strum note's voice carries
            // strumBit as well.
            engine.triggerPickContact(event.note, channel, event.leadSamples, event.string, false, event.value,
                                      event.sourceKey, false, event.technique);
            break;
        default:
            break; // an unknown kind is ignored
    }
}

TechniqueCode EventDispatch::resolveTechnique(TechniqueCode technique, int32_t note, float velocity) const
{
    if (technique != TechniqueCode::Unresolved)
        return technique;
    return engine.automaticTechnique(note, velocity);
}

// A note that no string can play is dropped; a note-on without a usable velocity is a note-off.
// A legato note (the technique or the router's hint) moves a held voice instead of plucking.
void EventDispatch::noteOn(const ScheduledEvent& event, int32_t c)
{
    const int32_t note = event.note;
    if (note < 0 || note >= midiNoteCount)
        return;
    const float v = playableVelocity(event.value);
    if (!(v > 0.0f))
    {
        engine.noteOff(note, c + 1);
        return;
    }

    const TechniqueCode technique = resolveTechnique(event.technique, note, v);
    const bool isLegato = technique == TechniqueCode::LegatoSlide;
    const bool freeVoices = isMode(engine.currentSettings().allocationMode, StringAllocationMode::FreeVoices);

    int32_t sourceSlot = -1;
    // A LegatoSlide looks for a voice to move whatever the hint says, a NormalPick only with the
    // router's hint; with another technique the note is plucked.
    if ((isLegato || technique == TechniqueCode::NormalPick) && (isLegato || event.legatoHint != 0))
    {
        sourceSlot = engine.findLegatoSource(note, c, event.string, 0, isLegato);
        // Outside free-voices mode a source voice that sits on no string cannot be moved, and the
        // note is dropped rather than plucked.
        if (sourceSlot >= 0 && engine.voice(sourceSlot).string < 0 && !freeVoices)
            return;
    }

    int32_t string = -1;
    if (sourceSlot < 0 && !freeVoices)
    {
        string = engine.chooseString(note, event.string);
        if (string < 0)
            return;
    }

    // The key is pressed only after the last early return, so a dropped note leaves no pressed key
    // behind.
    engine.pressKey(c, note, v);
    if (sourceSlot < 0)
        engine.startVoice(c, string, 0, technique, note, v);
    else
        engine.legatoMove(sourceSlot, c, note, technique, v);
}

// Registering a key twice takes one entry. Key 0 matches a free entry and so succeeds without
// storing anything; preparePluck refuses it later.
bool EventDispatch::registerGesture(uint64_t key)
{
    if (std::find(heldGestures.begin(), heldGestures.end(), key) != heldGestures.end())
        return true;
    const auto freeEntry = std::find(heldGestures.begin(), heldGestures.end(), uint64_t { 0 });
    if (freeEntry == heldGestures.end())
    {
        // Stays set for the rest of the block, even if a later release frees an entry.
        gestureTableOverflowed = true;
        return false;
    }
    *freeEntry = key;
    return true;
}

// The pitch of a fretboard or strum note on `string`: fret 0..24, whole frets on a fretted neck.
double EventDispatch::pitchOnString(int32_t string, float fret) const
{
    const EngineSettings& settings = engine.currentSettings();
    // The fret must be finite, as std::clamp lets NaN through; preparePluck checks that first. On
    // an open note of 40, fret 3.4 gives 43 with frets and 43.4 without.
    double position = std::clamp(static_cast<double>(fret), 0.0, static_cast<double>(maxFret));
    if (!settings.fretless)
        position = std::round(position);
    return openStringNote(settings, string) + position;
}

bool EventDispatch::preparePluck(const ScheduledEvent& event, uint64_t voiceKey, Pluck& pluck) const
{
    const int32_t string = event.string;
    // The test for 0 uses the event's own key, because a strum's voiceKey has strumBit set and is
    // never 0.
    if (event.sourceKey == 0 || string < 0 || !std::isfinite(event.fret)
        || string >= engine.currentSettings().stringCount || string >= maxStringSlots || engine.holdsVoiceFor(voiceKey))
        return false;
    pluck.velocity = playableVelocity(event.value);
    if (!(pluck.velocity > 0.0f))
        return false;

    pluck.pitch = pitchOnString(string, event.fret);
    // The automatic rule takes a whole note, so a fretless 43.4 is judged as 43 while the voice
    // keeps the exact pitch.
    pluck.technique = resolveTechnique(event.technique, static_cast<int32_t>(std::round(pluck.pitch)), pluck.velocity);
    return true;
}

void EventDispatch::fretboardPluck(const ScheduledEvent& event)
{
    Pluck pluck;
    if (preparePluck(event, event.sourceKey, pluck))
        engine.startGestureVoice(event.string, event.sourceKey, pluck.technique, pluck.pitch, pluck.velocity);
}

void EventDispatch::fretboardRelease(uint64_t key)
{
    engine.releaseGesture(key);
    std::replace(heldGestures.begin(), heldGestures.end(), key, uint64_t { 0 });
}

void EventDispatch::fretboardPickContact(const ScheduledEvent& event)
{
    const EngineSettings& settings = engine.currentSettings();
    const int32_t stringCount = std::clamp(settings.stringCount, 1, maxStringSlots);
    // NaN has to be refused before the clamp, which would pass it on to the integer conversion.
    if (event.string < 0 || event.string >= stringCount || !std::isfinite(event.fret))
        return;
    // The fret only picks the scrape's note; bounding it keeps the conversion defined.
    const double fret = std::nearbyint(std::clamp(static_cast<double>(event.fret), -128.0, 128.0));
    const int32_t note = openStringNote(settings, event.string) + static_cast<int32_t>(fret);
    engine.triggerPickContact(note, fretboardChannel, event.leadSamples, event.string, false, event.value,
                              event.sourceKey, true, event.technique);
}

void EventDispatch::strumPluck(const ScheduledEvent& event, int32_t c)
{
    const uint64_t key = event.sourceKey | SourceKey::strumBit;
    Pluck pluck;
    if (preparePluck(event, key, pluck))
        engine.playStrumNote(c, event.string, key, pluck.technique, pluck.pitch, pluck.velocity);
}

void EventDispatch::strumRelease(uint64_t key)
{
    const uint64_t strumKey = key | SourceKey::strumBit;
    engine.stopPickContact(key);
    // For key 0 the strum key would be the bare strumBit, which belongs to no particular source.
    if (key != 0)
        engine.stopPickContact(strumKey);
    engine.releaseStrumNote(strumKey);
}

void TavoProcessor::dispatchEvents(float* left, float* right, int numSamples)
{
    // A new dispatcher starts with the overflow flag clear, while the held keys carry over from
    // block to block.
    EventDispatch dispatch(engine, scheduler, gestures.held());
    if (dispatch.run(left, right, numSamples))
        return;
    // A gesture found every entry taken: cancel every gesture and the audition from the next block.
    stopUiSounds();
}

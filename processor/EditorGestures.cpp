#include "processor/EditorGestures.h"

#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"
#include "engine/StringEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float minimumGestureVelocity = 0.01f;
constexpr float maximumGestureFret = 24.0f;
constexpr int maximumStrings = maxStringSlots;

// The audition phrase: a slow down-strum of an E minor shape, each string held 1.3 s, then a
// faster, harder one held 0.9 s; the audition counts as over 4.5 s after the request.
struct AuditionStrum
{
    double firstSeconds;
    double stringSpacingSeconds;
    float velocity;
    double holdSeconds;
};
constexpr AuditionStrum auditionStrums[] = {
    { 0.06, 0.16, 0.66f, 1.3 },
    { 2.31, 0.12, 0.86f, 0.9 },
};
constexpr double auditionLengthSeconds = 4.5;

// Frets the open string into E minor: open notes on D or A go up a whole tone, F# a semitone.
float auditionFret(int32_t openNote)
{
    const int32_t pitchClass = ((openNote % 12) + 12) % 12;
    if (pitchClass == 2 || pitchClass == 9)
        return 2.0f;
    return pitchClass == 6 ? 1.0f : 0.0f;
}

// Audition offsets round halves to even, unlike note and strum offsets.
int32_t auditionSamples(double seconds, double sampleRate)
{
    return static_cast<int32_t>(std::nearbyint(seconds * sampleRate));
}

ScheduledEvent fretboardEvent(PerformanceEventKind kind, uint64_t key)
{
    ScheduledEvent event;
    event.kind = kind;
    event.channel = 1;
    event.note = 60;
    event.sourceKey = key;
    return event;
}
} // namespace

EditorGestures::EditorGestures(PublishedState& publishedToWrite, std::function<void()> resetPlaybackState)
    : published(publishedToWrite)
    , resetPlayback(std::move(resetPlaybackState))
{
}

// ---- Message thread --------------------------------------------------------------------------

bool EditorGestures::writeUiEvent(const ScheduledEvent& event)
{
    // The generation is read before the write: a stop issued later makes this slot stale.
    if (uiEventQueue.push(event, uiGeneration.load()))
        return true;
    stopUiSounds();
    return false;
}

bool EditorGestures::pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity, float countValue)
{
    const int stringCount = std::isfinite(countValue)
                                ? static_cast<int>(std::clamp(countValue, 1.0f, static_cast<float>(maximumStrings)))
                                : 1;
    if (gestureId == 0 || string < 0 || string >= stringCount || !std::isfinite(fret) || !std::isfinite(velocity))
        return false;

    auto event = fretboardEvent(PerformanceEventKind::FretboardPluck, SourceKey::forGesture(gestureId));
    event.string = string;
    event.value = std::clamp(velocity, minimumGestureVelocity, 1.0f);
    event.fret = std::clamp(fret, 0.0f, maximumGestureFret);
    return writeUiEvent(event);
}

// The drawn neck's drag handler: the held gesture's voice follows to the new fret.
bool EditorGestures::pushDragEvent(uint64_t gestureId, float fret)
{
    auto event = fretboardEvent(PerformanceEventKind::FretboardDrag, SourceKey::forGesture(gestureId));
    event.fret = std::isfinite(fret) ? std::clamp(fret, 0.0f, maximumGestureFret) : fret;
    return writeUiEvent(event);
}

bool EditorGestures::pushReleaseEvent(uint64_t gestureId)
{
    // An id of 0 still travels and releases nothing: the key must never match a MIDI voice.
    const uint64_t key = gestureId == 0 ? 0 : SourceKey::forGesture(gestureId);
    return writeUiEvent(fretboardEvent(PerformanceEventKind::FretboardRelease, key));
}

// Atomics only: the next block sees the new generation and cancels everything started before.
void EditorGestures::stopUiSounds()
{
    uiGeneration.fetch_add(1);
    auditionRequest.store(-1);
    published.auditionActive.store(false);
    published.auditionProgress.store(0.0f);
}

void EditorGestures::requestAudition()
{
    auditionRequest.store(1);
    published.auditionProgress.store(0.0f);
    published.auditionActive.store(true);
}

// ---- Audio thread ----------------------------------------------------------------------------

// Once per block before the MIDI: a new generation cancels what the editor started, an audition
// request cancels and (re)starts the phrase, then every waiting gesture of the current
// generation goes to the scheduler. Every waiting slot is consumed, scheduled or not.
void EditorGestures::takeUiEvents(PerformanceScheduler& scheduler, StringEngine& engine, double sampleRate)
{
    const int32_t generation = uiGeneration.load();
    if (generation != appliedUiGeneration)
    {
        cancelUiSounds(scheduler, engine);
        appliedUiGeneration = generation;
    }

    const int32_t request = auditionRequest.exchange(0);
    if (request != 0)
    {
        cancelUiSounds(scheduler, engine);
        if (request > 0 && !scheduleAuditionPhrase(scheduler, sampleRate))
            resetPlayback();
    }

    bool heapFull = false;
    uiEventQueue.drain([&](const UiEvent& slot) {
        if (heapFull || slot.generation != appliedUiGeneration)
            return;
        heapFull = !scheduler.scheduleEvent(0, slot.event);
    });
    if (heapFull)
        resetPlayback();
}

// Withdraws every pending gesture and lets go of every string a gesture or the audition holds,
// as their own release would.
void EditorGestures::cancelUiSounds(PerformanceScheduler& scheduler, StringEngine& engine)
{
    scheduler.dropFretboardEvents();

    EventDispatch dispatch(engine, scheduler, heldGestures);
    for (const uint64_t key : heldGestures)
    {
        if (key == 0)
            continue;
        dispatch.handle(fretboardEvent(PerformanceEventKind::StopPickContact, key));
        dispatch.handle(fretboardEvent(PerformanceEventKind::FretboardRelease, key));
    }

    auditionStartTime = auditionEndTime = 0;
    published.auditionActive.store(false);
    published.auditionProgress.store(0.0f);
}

// Both strums of the phrase, every pluck with its release. False when the event heap filled:
// the scheduler has emptied itself and the caller resets playback.
bool EditorGestures::scheduleAuditionPhrase(PerformanceScheduler& scheduler, double sampleRate)
{
    const int32_t stringCount = std::clamp(scheduler.currentStringCount(), 1, maximumStrings);

    for (const auto& strum : auditionStrums)
        for (int32_t i = 0; i < stringCount; ++i)
        {
            const uint64_t key = SourceKey::forAudition(++auditionSerial);
            auto pluck = fretboardEvent(PerformanceEventKind::FretboardPluck, key);
            pluck.string = i;
            pluck.value = strum.velocity;
            pluck.fret = auditionFret(scheduler.currentOpenNotes()[i]);

            const int32_t offset = auditionSamples(strum.firstSeconds + strum.stringSpacingSeconds * i, sampleRate);
            if (!scheduler.scheduleEvent(offset, pluck))
                return false;
            auto release = pluck;
            release.kind = PerformanceEventKind::FretboardRelease;
            if (!scheduler.scheduleEvent(offset + auditionSamples(strum.holdSeconds, sampleRate), release))
                return false;
        }

    auditionStartTime = scheduler.blockStart();
    auditionEndTime = auditionStartTime + static_cast<uint64_t>(auditionLengthSeconds * sampleRate)
                      + static_cast<uint64_t>(std::max(0, scheduler.currentLookahead()));
    published.auditionActive.store(true);
    return true;
}

// After the block's samples: the share of the phrase played so far, and its end.
void EditorGestures::updateAuditionProgress(const PerformanceScheduler& scheduler)
{
    if (!published.auditionActive.load() || auditionStartTime >= auditionEndTime)
        return;
    const uint64_t now = scheduler.blockStart();
    if (now >= auditionEndTime)
    {
        auditionStartTime = auditionEndTime = 0;
        published.auditionActive.store(false);
        published.auditionProgress.store(0.0f);
        return;
    }
    const double played = static_cast<double>(now - auditionStartTime);
    const double length = static_cast<double>(auditionEndTime - auditionStartTime);
    published.auditionProgress.store(static_cast<float>(std::min(1.0, played / length)));
}

// Part of every playback reset: queued gestures become stale, held ones are forgotten (their
// voices are gone with the engine's) and a running phrase is abandoned. A pending request stays.
void EditorGestures::forgetUiSounds()
{
    appliedUiGeneration = uiGeneration.fetch_add(1) + 1;
    heldGestures.fill(0);
    auditionStartTime = auditionEndTime = 0;
    published.auditionActive.store(false);
    published.auditionProgress.store(0.0f);
}

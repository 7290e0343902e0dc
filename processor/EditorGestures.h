#pragma once

#include "processor/EventDispatch.h"
#include "processor/PublishedState.h"
#include "processor/UiEventQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>

class PerformanceScheduler;
class StringEngine;

// The editor's own sounds: fretboard gestures on the drawn neck and the audition phrase. The
// message thread pushes gestures and start or stop requests; the audio thread takes them once
// per block, schedules them, and publishes the audition's progress.
class EditorGestures
{
public:
    // `resetPlayback` is the processor's playback reset, run on the audio thread when the event
    // heap fills.
    EditorGestures(PublishedState& published, std::function<void()> resetPlayback);

    // ---- Message thread. A push that finds the queue full stops every editor sound and returns
    // false, so the caller ends its gesture. `stringCountValue` is the current "stringCount".
    bool pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity, float stringCountValue);
    bool pushDragEvent(uint64_t gestureId, float fret);
    bool pushReleaseEvent(uint64_t gestureId);
    // Atomics only: the next block sees the new generation and cancels everything started before.
    void stopUiSounds();
    // Asks the next block to (re)start the phrase.
    void requestAudition();

    // ---- Audio thread.
    // Once per block before the MIDI: cancels, starts the phrase and schedules waiting gestures.
    void takeUiEvents(PerformanceScheduler& scheduler, StringEngine& engine, double sampleRate);
    // After the block's samples: the share of the phrase played so far, and its end.
    void updateAuditionProgress(const PerformanceScheduler& scheduler);
    // Part of every playback reset.
    void forgetUiSounds();
    // The gestures holding voices, which the event dispatch fills and empties.
    EventDispatch::HeldGestures& held() { return heldGestures; }

private:
    bool writeUiEvent(const ScheduledEvent& event);
    void cancelUiSounds(PerformanceScheduler& scheduler, StringEngine& engine);
    bool scheduleAuditionPhrase(PerformanceScheduler& scheduler, double sampleRate);

    PublishedState& published;
    std::function<void()> resetPlayback;

    // Message thread writes, audio thread reads (see UiEventQueue).
    UiEventQueue uiEventQueue;
    // Moved on by stopUiSounds (message thread) and by playback resets and a full gesture table
    // (audio thread); gestures queued under an older generation are dropped unheard.
    std::atomic<int32_t> uiGeneration { 0 };
    int32_t appliedUiGeneration = 0;             // audio thread only
    EventDispatch::HeldGestures heldGestures {}; // audio thread only: gestures holding voices

    // 1 start the audition phrase, -1 stop it, 0 nothing pending: the message thread stores, the
    // audio thread exchanges it with 0.
    std::atomic<int32_t> auditionRequest { 0 };

    // Audio thread only: scheduler sample times of the running phrase, and the serial that keys
    // its notes (never reset, so no two audition notes share a key).
    uint64_t auditionStartTime = 0;
    uint64_t auditionEndTime = 0;
    uint64_t auditionSerial = 0;

    friend struct ProcessorProbe;
};

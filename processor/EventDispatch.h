#pragma once

#include "engine/PerformanceScheduler.h"
#include "engine/ScheduledEvent.h"
#include "engine/StringEngine.h"

#include <array>
#include <cstdint>

// The stage of processBlock that turns the scheduler's timed events into engine calls at their
// exact sample: it pops every event due in the block in (time, sequence) order, renders the
// engine up to the event's sample and hands the event to its handler, then renders the rest of
// the block. The handlers hold the decisions between scheduler and engine: the technique a note
// finally uses, its string, which voices the controllers release, how a gesture or strum note
// becomes a voice. Audio thread; made afresh for every block and never allocates.
class EventDispatch
{
public:
    static constexpr int32_t heldGestureCount = 32;
    using HeldGestures = std::array<uint64_t, heldGestureCount>;

    // `heldGestures` holds the keys of editor gestures whose pluck or pick contact was
    // dispatched (0 = free entry).
    EventDispatch(StringEngine& engine, PerformanceScheduler& scheduler, HeldGestures& heldGestures);

    // Renders `numSamples` into left and right (either may be null) from the scheduler's sample
    // clock, handling every event due before its end. Returns false when a gesture found the
    // held-gesture table full: it was dropped, and the caller must cancel every gesture.
    bool run(float* left, float* right, int32_t numSamples);

    // Hands one event to the engine at once.
    void handle(const ScheduledEvent& event);

private:
    void noteOn(const ScheduledEvent& event, int32_t channelIndex);
    bool registerGesture(uint64_t key);
    void fretboardPluck(const ScheduledEvent& event);
    void fretboardRelease(uint64_t key);
    void fretboardPickContact(const ScheduledEvent& event);
    void strumPluck(const ScheduledEvent& event, int32_t channelIndex);
    void strumRelease(uint64_t key);
    double pitchOnString(int32_t string, float fret) const;

    // What a fretboard or strum pluck plays: its pitch, velocity and technique.
    struct Pluck
    {
        double pitch = 0.0;
        float velocity = 0.0f;
        TechniqueCode technique = TechniqueCode::NormalPick;
    };
    // False when the pluck plays nothing: no source key, a string the instrument lacks, a fret
    // that is no number, a voice that already holds `voiceKey`, or no usable velocity.
    bool preparePluck(const ScheduledEvent& event, uint64_t voiceKey, Pluck& pluck) const;

    // The event's technique, or the automatic rule's for an unresolved one.
    TechniqueCode resolveTechnique(TechniqueCode technique, int32_t note, float velocity) const;

    StringEngine& engine;
    PerformanceScheduler& scheduler;
    HeldGestures& heldGestures;
    bool gestureTableOverflowed = false;
};

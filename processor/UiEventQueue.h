#pragma once

#include "engine/ScheduledEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// One editor gesture on its way to the audio thread, stamped with the gesture generation that
// was current when it was written: a cancel moves the generation on, and the audio thread drops
// every slot written before it.
struct UiEvent
{
    ScheduledEvent event;
    int32_t generation = 0;
};

// Single-producer, single-consumer hand-over of editor gestures. The message thread is the only
// writer (it advances the write index), the audio thread the only reader (it advances the read
// index); both indices are atomics inside the FIFO, and a slot is complete before the write index
// moves past it. One slot always stays free, so at most 1023 gestures wait.
class UiEventQueue
{
public:
    static constexpr int slotCount = 1024;

    UiEventQueue() = default;
    UiEventQueue(const UiEventQueue&) = delete;
    UiEventQueue& operator=(const UiEventQueue&) = delete;

    // Message thread. False, writing nothing, when 1023 gestures already wait.
    bool push(const ScheduledEvent& event, int32_t generation)
    {
        if (fifo.getFreeSpace() < 1)
            return false;
        const auto scope = fifo.write(1);
        if (scope.blockSize1 < 1)
            return false;
        slots[static_cast<size_t>(scope.startIndex1)] = UiEvent { event, generation };
        return true; // the scope's end publishes the slot
    }

    // Audio thread. Hands every waiting gesture to `take` in order, then consumes them all.
    template <typename Take>
    int drain(Take&& take)
    {
        const auto scope = fifo.read(fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            take(static_cast<const UiEvent&>(slots[static_cast<size_t>(scope.startIndex1 + i)]));
        for (int i = 0; i < scope.blockSize2; ++i)
            take(static_cast<const UiEvent&>(slots[static_cast<size_t>(scope.startIndex2 + i)]));
        return scope.blockSize1 + scope.blockSize2;
    }

    // Either thread: a snapshot that may already be out of date.
    int waiting() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { slotCount };
    std::array<UiEvent, slotCount> slots {};
};

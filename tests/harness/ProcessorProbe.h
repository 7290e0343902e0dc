#pragma once

#include "processor/TavoProcessor.h"

#include <cstdint>

// Reads the processor state that no host-facing call shows: how many playback resets have run
// (each one moves the gesture generation on), the gain stage after the effect chain, the
// scheduler's clock, open strings and pending events, whether the effect chain is prepared, and
// the editor gestures waiting or holding voices.
struct ProcessorProbe
{
    // The published record, writable: drawing tests fake what the audio thread would publish.
    static PublishedState& published(TavoProcessor& processor) { return processor.publishedState; }
    // The message thread's request for a playback reset, which the next block takes.
    static std::atomic<bool>& resetRequested(TavoProcessor& processor) { return processor.resetRequested; }
    static int32_t resetCount(const TavoProcessor& processor) { return processor.gestures.uiGeneration.load(); }
    static float outputGain(const TavoProcessor& processor) { return processor.outputGain.getCurrentValue(); }
    static uint64_t sampleClock(const TavoProcessor& processor) { return processor.scheduler.blockStart(); }
    static const int32_t* openNotes(const TavoProcessor& processor) { return processor.scheduler.currentOpenNotes(); }
    static bool effectChainPrepared(const TavoProcessor& processor) { return processor.effectChain->isPrepared(); }
    // The length of the cabinet response the convolution plays now.
    static int cabinetResponseLength(const TavoProcessor& processor)
    {
        return processor.effectChain->impulseResponseLength();
    }
    static PerformanceScheduler& scheduler(TavoProcessor& processor) { return processor.scheduler; }
    static std::atomic<int32_t>& auditionRequest(TavoProcessor& processor)
    {
        return processor.gestures.auditionRequest;
    }
    static UiEventQueue& uiEvents(TavoProcessor& processor) { return processor.gestures.uiEventQueue; }
    static const std::array<uint64_t, 32>& heldGestures(const TavoProcessor& processor)
    {
        return processor.gestures.heldGestures;
    }
    // Pins the partial bank's kernel, so output compares bit for bit on any processor that has it.
    static void useModalKernel(TavoProcessor& processor, ModalKernelIsa isa) { processor.engine.useModalKernel(isa); }

    // As if the built-in cabinet had failed to load at construction.
    static void dropCabinet(TavoProcessor& processor)
    {
        const juce::ScopedLock lock(processor.stateMutex);
        processor.cabinet.clear();
    }
};

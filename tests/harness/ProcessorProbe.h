#pragma once

#include "processor/TavoProcessor.h"

#include <cstdint>

// Reads the processor state that no host-facing call shows: how many playback resets have run
// (each one moves the gesture generation on), the gain stage after the effect chain, the
// scheduler's clock and open strings, and whether the effect chain is prepared.
struct ProcessorProbe
{
    static int32_t resetCount(const TavoProcessor& processor) { return processor.uiGeneration.load(); }
    static float outputGain(const TavoProcessor& processor) { return processor.outputGain.getCurrentValue(); }
    static uint64_t sampleClock(const TavoProcessor& processor) { return processor.scheduler.sampleClock; }
    static const int32_t* openNotes(const TavoProcessor& processor) { return processor.scheduler.openNotes; }
    static bool effectChainPrepared(const TavoProcessor& processor) { return processor.effectChain->isPrepared(); }

    // As if the built-in cabinet had failed to load at construction.
    static void dropCabinet(TavoProcessor& processor)
    {
        const juce::ScopedLock lock(processor.stateMutex);
        processor.cabinetData.reset();
        processor.cabinetName.clear();
        processor.cabinetHash.clear();
    }
};

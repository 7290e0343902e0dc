#pragma once

#include "processor/TavoProcessor.h"

#include <cstdint>

// Reads the processor state that no host-facing call shows: how many playback resets have run
// (each one moves the gesture generation on) and the gain stage after the effect chain.
struct ProcessorProbe
{
    static int32_t resetCount(const TavoProcessor& processor) { return processor.uiGeneration.load(); }
    static float outputGain(const TavoProcessor& processor) { return processor.outputGain.getCurrentValue(); }
    static uint64_t sampleClock(const TavoProcessor& processor) { return processor.scheduler.sampleClock; }
    static const int32_t* openNotes(const TavoProcessor& processor) { return processor.scheduler.openNotes; }
};

#pragma once

#include "engine/InstrumentVocabulary.h"

#include <atomic>

class InstrumentServices;
class ParameterSettings;

// The instrument as a whole: its range (standard, baritone, bass), its profile (the six
// guitars and basses) and the drawn string gauges. Each change writes a consistent set of
// parameters, one host gesture each, then the profile's physical values through the engine
// settings record, and asks the audio thread for a reset. Message thread only; it takes no lock
// (a factory preset that calls it holds the state lock).
class InstrumentProfile
{
public:
    InstrumentProfile(InstrumentServices& instrument, std::atomic<bool>& resetRequested, ParameterSettings& parameters);

    void applyGuitarRange(GuitarRange range);
    // Also stops the editor's sounds and tells the host that state outside the parameters changed.
    void applyGuitarModel(int model);
    // The pickup types, passive contact and advanced physical values that belong to `model`.
    void writeProfileValues(int model);
    // Gauge in inches of string slot `index`, thickest first, whichever parameter holds it.
    float stringGaugeAt(int index) const;

private:
    InstrumentServices& instrument;
    std::atomic<bool>& resetRequested;
    ParameterSettings& parameters;
};

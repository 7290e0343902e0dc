/*
 * Puts voices into the pool without a real start. A TestVoice describes one through chained
 * setters, placeVoice writes it into a slot, and slotActive asks whether a slot is in use. The
 * setters return a reference to the same object, so a temporary can be built up and passed within
 * one expression, but that reference must not be kept beyond it.
 */
#pragma once

#include "EngineProbe.h"
#include "engine/StringEngine.h"

#include <cstdint>

// Voice start comes later in the engine's life than these tests: they put voices into the pool
// by setting a slot's fields and inserting it the way the start does.
struct TestVoice
{
    int32_t string = 0;
    bool held = true;
    bool releasing = false;
    uint64_t startSerial = 0;
    bool sounding = true; // has rendered at least one sample
    int32_t channel = 0;
    uint64_t sourceKey = 0;

    TestVoice& onString(int32_t s)
    {
        string = s;
        return *this;
    }
    TestVoice& released()
    {
        held = false;
        return *this;
    }
    TestVoice& inRelease()
    {
        held = false;
        releasing = true;
        return *this;
    }
    TestVoice& started(uint64_t serial)
    {
        startSerial = serial;
        return *this;
    }
    TestVoice& unrendered()
    {
        sounding = false;
        return *this;
    }
    TestVoice& onChannel(int32_t c)
    {
        channel = c;
        return *this;
    }
    TestVoice& withKey(uint64_t key)
    {
        sourceKey = key;
        return *this;
    }
};

inline StringVoice& placeVoice(StringEngine& engine, int32_t slot, const TestVoice& spec)
{
    StringVoice& voice = EngineProbe::voices(engine)[static_cast<size_t>(slot)];
    voice.resetToIdle();
    voice.string = spec.string;
    // A free voice, string -1, still needs a string to model and gets 0.
    voice.modelString = spec.string < 0 ? 0 : spec.string;
    voice.held = spec.held;
    voice.releasing = spec.releasing;
    voice.startSerial = spec.startSerial;
    voice.channel = spec.channel;
    voice.sourceKey = spec.sourceKey;
    // Non-zero gain and output stand for a voice already heard.
    voice.onsetGain = spec.sounding ? 0.5 : 0.0;
    voice.bridgeOut = spec.sounding ? 0.01 : 0.0;
    // Comes last, once the slot is filled in, because it makes the voice part of the active list.
    EngineProbe::insertActiveVoice(engine, slot);
    return voice;
}

// True when the slot is listed and its voice is flagged active as well.
inline bool slotActive(const StringEngine& engine, int32_t slot)
{
    for (int32_t i = 0; i < EngineProbe::activeCount(engine); ++i)
        if (EngineProbe::activeSlots(engine)[i] == slot)
            return EngineProbe::voices(engine)[static_cast<size_t>(slot)].active;
    return false;
}

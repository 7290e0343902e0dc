#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>

class EffectChain;

// Identity of a cabinet: the 64-bit FNV-1a hash of its file bytes in lower-case hex, ":", then
// its display name. Two cabinets are the same exactly when their identities are equal.
juce::String makeCabinetHash(const void* data, size_t size, const juce::String& name);

// Checks a WAV or AIFF file and reads every frame of it into `samples` (sized to the file's
// channels and length, reusing its memory when it is large enough) and its rate into
// `sampleRate`. An empty text on success, else the reason it was refused, `sampleRate` then
// untouched.
juce::String decodeImpulseResponse(const juce::MemoryBlock& fileBytes, juce::AudioBuffer<float>& samples,
                                   double& sampleRate);

// The cabinet impulse response the instrument plays through: it checks and decodes a WAV or
// AIFF file on the message thread, hands the finished response to the effect chain, and keeps
// the file's bytes, display name and identity for the saved state and the preset baseline.
// Message thread only. The fields change under the processor's state lock, which load takes
// itself; readers of the fields hold it.
class CabinetLoader
{
public:
    CabinetLoader(juce::CriticalSection& stateMutex, EffectChain& effectChain);

    // An empty text on success, else the reason it was refused; a refusal changes nothing.
    juce::String load(const juce::MemoryBlock& fileBytes, const juce::String& name);

    // Caller holds the state lock.
    const juce::MemoryBlock& data() const { return cabinetData; }
    const juce::String& name() const { return cabinetName; }
    const juce::String& hash() const { return cabinetHash; }

    // Forgets the cabinet, as if none had ever loaded (the saved state then writes the built-in
    // one). Caller holds the state lock.
    void clear()
    {
        cabinetData.reset();
        cabinetName.clear();
        cabinetHash.clear();
    }

private:
    juce::CriticalSection& stateMutex;
    EffectChain& effectChain;
    juce::MemoryBlock cabinetData;
    juce::String cabinetName;
    juce::String cabinetHash;
};

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A decoded cabinet impulse response on its way from the message thread to the effect chain.
// Made and deleted only on the message thread; the audio thread empties its buffer into the
// convolution and links it into the chain's retired list through `next`.
struct PendingImpulseResponse
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    PendingImpulseResponse* next = nullptr;
};

// The built-in cabinet: its display name and a copy of its file bytes (empty when the build
// embeds no resources).
inline constexpr const char* builtInCabinetName = "KLT / Peavey Basic 60 / E609";
juce::MemoryBlock builtInCabinetBytes();

inline constexpr size_t maxCabinetFileBytes = 8u * 1024u * 1024u;
inline constexpr int maxCabinetNameCharacters = 256;

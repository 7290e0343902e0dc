#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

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

// Decodes a cabinet's base-64 text (decimal byte count, ".", JUCE's six-bit alphabet) into
// `bytes`. JUCE's own decoder sizes its block from the count before it reads a character, so a
// hostile count would allocate gigabytes or throw ("-1.", "4294967295."): the count is checked
// first (digits only, at most maxCabinetFileBytes, matching the text that follows). False leaves
// `bytes` untouched.
bool decodeCabinetData(const juce::String& text, juce::MemoryBlock& bytes);

#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Identity of a cabinet: the 64-bit FNV-1a hash of its file bytes in lower-case hex, ":", then
// its display name. Two cabinets are the same exactly when their identities are equal.
juce::String makeCabinetHash(const void* data, size_t size, const juce::String& name);

#pragma once

#include <juce_core/juce_core.h>

// Reads a saved-state value as a finite number: an int, 64-bit int or double var, or a text
// holding exactly one number in the classic locale (blanks around it allowed). Anything else,
// and any non-finite result, gives false.
bool readFiniteNumber(const juce::var& value, double& result);

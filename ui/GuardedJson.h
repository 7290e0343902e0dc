#pragma once

#include <juce_core/juce_core.h>

namespace tg::ui
{
// Reads a whole file of 1 to `maxBytes` bytes into `bytes`. The limit holds for what is actually
// read, not for the size the file reported beforehand, so a file that grows meanwhile is refused
// too. False for a missing file, a folder, an empty file, a larger one or a read error.
bool readFileWithin(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

// Whether JUCE's JSON parser can be given `text` safely. The parser recurses once per bracket
// without a limit (100,000 brackets overflow the stack) and gathers an integer's digits in a
// signed 64-bit value without an overflow check (a 20-digit integer wraps into any value, even a
// valid version). So: brackets nest at most `maxNesting` deep, counted outside texts in either
// quote, and no number has more than 18 digits before its fraction or exponent.
bool isSafeToParseAsJson(const juce::String& text, int maxNesting);
} // namespace tg::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tg::ui
{
// A logo read from an embedded ZEPUI file: geometry only. Colours, opacity and sizes in the file
// are ignored; the About page fills every path in one colour and fits `bounds` into its box.
struct VectorLogo
{
    std::vector<juce::Path> paths; // one per visible element, in file order, with its fill rule
    juce::Rectangle<float> bounds; // union of the non-empty paths' bounds, handles included
};

// Fills `logo` from the embedded file whose name ends with `fileName`; a missing file, text that
// is not JSON or a file without elements leaves it empty.
void loadVectorLogo(VectorLogo& logo, const char* fileName);

// The same from the file's bytes.
void readVectorLogo(VectorLogo& logo, const char* data, int size);

// Appends the segment from `previous` to `current` (node objects): a cubic when the previous node
// has an outgoing or the current one an incoming handle, else a straight line.
void addLogoSegment(juce::Path& path, const juce::var& previous, const juce::var& current);
} // namespace tg::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Review pictures held against the references kept in tests/references.
//
// Every call writes the picture into the build tree's review folder for a person to look at. It
// then compares it with the reference of the same name: a pixel counts as different when one of
// its channels is more than `channelTolerance` away from the reference, and the picture fails when
// more than `differingPixelCap` pixels differ. The faintest line the panel draws (a card's
// separator) stands 7 to 8 levels off its card, so the tolerance sits below that; antialiasing
// that shifts by a hundredth of a pixel moves edge pixels by 2 or 3 levels and stays inside it. A
// line moved by a pixel, a swapped colour or a missing glyph changes dozens to thousands of pixels
// (ReferenceImageTest shows both sides on a small drawing).
//
// On a failure the difference picture is written beside the review picture and both are named in
// the message. TVG_RECORD_REFERENCES=1 in the environment writes the pictures as the new
// references instead (see README.md).
namespace reference_image
{
constexpr int channelTolerance = 4;
constexpr int differingPixelCap = 6;

struct Difference
{
    int differingPixels = 0;
    int largestChannelDifference = 0;
    juce::Rectangle<int> area; // bounds of the differing pixels
};

// Pixels of `actual` beyond the channel tolerance from `reference`; both the same size.
Difference compare(const juce::Image& actual, const juce::Image& reference);

// The reference dimmed to grey with every differing pixel in magenta.
juce::Image differenceImage(const juce::Image& actual, const juce::Image& reference);

// Whether TVG_RECORD_REFERENCES asks for the references to be written.
bool recording();

// The build tree's review folder, created when missing.
juce::File reviewFolder();

// Writes `image` as review/<name> and holds it against tests/references/<name>.
::testing::AssertionResult matchesReference(const juce::Image& image, const juce::String& name);
} // namespace reference_image

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tg::ui
{
// JUCE 7 wraps text only at whitespace, so Chinese and Japanese text, which has none, never
// wraps. These break it between characters, keeping closing punctuation, small kana and the
// long-vowel mark off the start of a line and opening brackets off its end; Latin words still
// break at spaces and a word wider than the line overflows as it would in JUCE.

// Whether a line may break between `before` and `after`.
bool canBreakBetween(juce::juce_wchar before, juce::juce_wchar after);

// `text` with a line break at each place a line must wrap to fit `maxWidth` (the spaces at a
// break are dropped). Attributes, justification and spacing are kept.
juce::AttributedString breakLinesToFit(const juce::AttributedString& text, float maxWidth);

// A layout of `text` at most `maxWidth` wide. With `balanced`, the lines are made as even as
// they can be without adding one (as tooltips lay out).
juce::TextLayout layoutWrappedText(const juce::AttributedString& text, float maxWidth, bool balanced = false);

// A paragraph in one font, wrapped to the area's width and drawn with `justification`.
void drawWrappedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Justification justification, juce::Rectangle<float> area, float lineSpacing = 0.0f);
} // namespace tg::ui

#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tg::ui
{
class Style;

// The address of a demonstration link: drawn like a link, never opened.
inline constexpr const char* demoAboutLink = "zep:demo";

// A link phrase inside a paragraph's text; `start` and `end` (exclusive) count characters.
struct AboutLink
{
    juce::String id;
    juce::String url;
    juce::String label;
    int start = 0;
    int end = 0;
};

// Where a laid-out link phrase can be clicked, in design units; a phrase wrapped over two lines
// has one area per line.
struct AboutLinkArea
{
    juce::Rectangle<float> area;
    juce::String url;
};

// One paragraph of the About page, laid out for one language.
struct AboutElement
{
    juce::String id;
    juce::String text;
    juce::Rectangle<float> bounds; // design units
    juce::TextLayout layout;       // relative to bounds
    std::vector<AboutLink> links;
    std::vector<AboutLinkArea> linkAreas;
    float fontSize = 0.0f; // the height the layout was finally built with
};

// Reading the layout file's elements. A missing number reads as 0, a missing text as empty.

// The element's text in `language`. Build and platform lines are always English; Chinese, and the
// hidden dedication in every language, prefer "zhText"; then "translations", "key" through the
// translation table, and the literal "text".
juce::String aboutElementText(const juce::var& element, UiLanguage language);

// "#rrggbb" (opaque) or "#aarrggbb"; a missing colour is fully transparent.
juce::Colour aboutElementColour(const juce::var& element);

juce::Rectangle<float> aboutElementBounds(const juce::var& element);

// False only when the element has a "visible" that is false.
bool isAboutElementShown(const juce::var& element);

// Lays out a "paragraph" element for the style's language: its text wrapped to its width (Chinese
// and Japanese between characters), shrunk in steps of 0.25 from its "fontSize" until it fits its
// height or reaches 10 or less, with its allowed (or demonstration) link phrases coloured and
// their hit areas taken from the laid-out glyphs.
void buildParagraph(AboutElement& paragraph, const juce::var& element, const Style& style);

// The paragraph inside its bounds, links underlined: the hovered one in the accent colour, the
// others dimmer, a demonstration link only while hovered.
void drawParagraph(juce::Graphics& g, const AboutElement& paragraph, const juce::String& hoverLink);
} // namespace tg::ui

#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tg::ui
{
class Style;

// Which of the style's typefaces a UI font uses.
enum class UiFontRole : int
{
    Text = 0,     // Noto Sans Medium
    Light = 1,    // Noto Sans Light
    Latin = 2,    // Arimo Regular
    LatinBold = 3 // Arimo Bold; Arimo Regular when the bold face is missing
};

// The panel's styled texts; drawStyledText takes role and point size from one table.
enum class PanelTextStyle : int
{
    Caption = 0,     // Light 11: the "Presets" caption above the preset name
    PresetName = 1,  // Text 16
    ModelName = 2,   // Text 19: the guitar model in its combo box
    PickupLabel = 3, // Latin 15: "Bridge", "Pickup blend", "Neck"
    PickupValue = 4  // Light 12: the pickup blend percentage
};

struct PanelTextStyleSpec
{
    UiFontRole role;
    float pointSize;
};

PanelTextStyleSpec panelTextStyleSpec(PanelTextStyle textStyle);

// A font of the role's typeface (the text typeface when the role's failed to load) at `height`
// (ascent plus descent, in pixels). Characters the typeface lacks come from the CJK typeface
// at the same point size; the font is plain, neither bold nor italic.
juce::Font makeUiFont(const Style& style, UiFontRole role, float height);

// The font with its height set so that its point height (height over the typeface's ascent plus
// descent per em) is `points`; unchanged when the typeface has no usable metrics.
juce::Font withUiPointHeight(const juce::Font& font, float points);

// The family names UI fonts fall back to, in order of preference: the CJK face's, the Latin
// face's, then the Windows families for Japanese and Chinese. The embedded faces already carry
// their fallback; the list is what a family lookup (Style::getTypefaceForFont) resolves.
juce::StringArray uiFallbackFamilies(const Style& style);

// The embedded typeface a family and style name stand for, or null when they name none. The
// substitutes' own family names and the names the fonts are known by elsewhere both resolve.
juce::Typeface::Ptr findUiTypeface(const Style& style, const juce::String& family, const juce::String& styleName);

// The width of `text` laid out on one line in `font`, whitespace included.
float measureTextWidth(const juce::Font& font, const juce::String& text);

// The font, shrunk (at most three passes) until `text` fits `maxWidth`. A text can still be a
// little wider than maxWidth after the third pass; a maxWidth of 0 or less gives a tiny font.
juce::Font fitFontToWidth(juce::Font font, const juce::String& text, float maxWidth);

// `text` (already translated) on one line, its font shrunk to fit the area's width.
void drawFittedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                    juce::Justification justification, juce::Rectangle<float> area);

// The translation of `englishText` in Latin at `height`, on one line; glyphs beyond the area's
// width are cut off, the font is not shrunk.
void drawCaptionText(juce::Graphics& g, const Style& style, const juce::String& englishText, juce::Colour colour,
                     juce::Justification justification, juce::Rectangle<float> area, float height);

// The translation of `englishText` in one of the panel's text styles. Each line's baseline lies
// size + i * 1.2 * size below the area's top; only the horizontal justification is used. With
// `withEditedMark` an asterisk follows the last line; with `fitToWidth` the font shrinks to the
// area's width less 20.
void drawStyledText(const Style& style, juce::Graphics& g, const juce::String& englishText, PanelTextStyle textStyle,
                    juce::Colour colour, juce::Justification justification, juce::Rectangle<float> area,
                    bool withEditedMark, bool fitToWidth);
} // namespace tg::ui

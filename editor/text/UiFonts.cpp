#include "editor/text/UiFonts.h"

#include "editor/look/Style.h"
#include "ui/language/Translations.h"

#include <cmath>

namespace tg::ui
{
namespace
{
enum class Face
{
    Text,
    Light,
    Latin,
    Cjk,
    NotoSans // Medium or Light, by the style name
};

// Every family name the editor's fonts go by, mapped to the embedded face that draws it. The
// CJK file is Droid Sans Fallback standing in for Noto Sans SC: fonts ask for either name.
struct FamilyName
{
    const char* family;
    Face face;
};

// Whole names are compared, ignoring case, so "Noto Sans" does not catch "Noto Sans Light" and the
// order of the entries does not matter.
constexpr FamilyName familyNames[] = {
    { "Noto Sans SC", Face::Cjk },      { "Droid Sans Fallback", Face::Cjk }, { "Noto Sans", Face::NotoSans },
    { "Noto Sans Medium", Face::Text }, { "Noto Sans Light", Face::Light },   { "Arimo", Face::Latin },
};

// Indexed by the value of PanelTextStyle: the rows must keep the enum's order, and a value without
// a row gets the Caption row.
constexpr PanelTextStyleSpec panelTextStyles[] = {
    { UiFontRole::Light, 11.0f }, // Caption
    { UiFontRole::Text, 16.0f },  // PresetName
    { UiFontRole::Text, 19.0f },  // ModelName
    { UiFontRole::Latin, 15.0f }, // PickupLabel
    { UiFontRole::Light, 12.0f }, // PickupValue
};

constexpr float styledLineSpacing = 1.2f;
constexpr float editedMarkGap = 4.0f;
constexpr float fittedStyledTextMargin = 20.0f;

juce::Typeface::Ptr faceOf(const Style& style, Face face, const juce::String& styleName)
{
    juce::Typeface::Ptr chosen;
    switch (face)
    {
        case Face::Text:
            chosen = style.textTypeface;
            break;
        case Face::Light:
            chosen = style.lightTypeface;
            break;
        case Face::Latin:
            chosen = style.latinTypeface;
            break;
        case Face::Cjk:
            chosen = style.cjkTypeface;
            break;
        case Face::NotoSans:
            // A style name such as "light italic" picks the light face; a name without that word,
            // or an empty one, picks the text face.
            chosen = styleName.containsIgnoreCase("Light") ? style.lightTypeface : style.textTypeface;
            break;
    }
    return chosen != nullptr ? chosen : style.textTypeface;
}
} // namespace

PanelTextStyleSpec panelTextStyleSpec(PanelTextStyle textStyle)
{
    // The cast turns a negative value into a huge index, so the one comparison guards both ends of
    // the table.
    const auto index = static_cast<size_t>(textStyle);
    return index < std::size(panelTextStyles) ? panelTextStyles[index] : panelTextStyles[0];
}

juce::Font makeUiFont(const Style& style, UiFontRole role, float height)
{
    auto typeface = role == UiFontRole::Light       ? style.lightTypeface
                    : role == UiFontRole::Latin     ? style.latinTypeface
                    : role == UiFontRole::LatinBold ? style.latinBoldTypeface
                                                    : style.textTypeface;
    if (typeface == nullptr && role == UiFontRole::LatinBold)
        typeface = style.latinTypeface;
    if (typeface == nullptr)
        typeface = style.textTypeface;
    if (typeface == nullptr)
        return juce::Font(height);
    // The embedded typefaces carry the CJK fallback and are plain, so nothing else to set.
    return juce::Font(typeface).withHeight(height);
}

juce::Font withUiPointHeight(const juce::Font& font, float points)
{
    const auto typeface = font.getTypefacePtr();
    const auto pointsPerHeight = typeface != nullptr ? typeface->getHeightToPointsFactor() : 0.0f;
    // The negated test also rejects NaN, and the second one a factor so small that its reciprocal
    // overflows.
    if (!(pointsPerHeight > 0.0f) || !std::isfinite(1.0f / pointsPerHeight))
        return font;
    // A face 1.362 high per em has a factor of about 0.734, so 16 points need a height of 16 *
    // 1.362, about 21.8.
    return font.withHeight(points / pointsPerHeight);
}

juce::StringArray uiFallbackFamilies(const Style& style)
{
    return { style.cjkTypeface != nullptr ? style.cjkTypeface->getName() : juce::String("Noto Sans SC"),
             style.latinTypeface != nullptr ? style.latinTypeface->getName() : juce::String("Arimo"),
             "Yu Gothic UI",
             "Meiryo",
             "Microsoft YaHei UI",
             "Microsoft YaHei" };
}

juce::Typeface::Ptr findUiTypeface(const Style& style, const juce::String& family, const juce::String& styleName)
{
    if (family == juce::Font::getDefaultSansSerifFontName())
        return style.textTypeface;
    for (const auto& name : familyNames)
        if (family.equalsIgnoreCase(name.family))
            return faceOf(style, name.face, styleName);
    return nullptr;
}

float measureTextWidth(const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;
    juce::GlyphArrangement line;
    line.addLineOfText(font, text, 0.0f, 0.0f);
    return line.getBoundingBox(0, -1, true).getWidth();
}

juce::Font fitFontToWidth(juce::Font font, const juce::String& text, float maxWidth)
{
    // Widths do not scale exactly with the height (kerning, rounding), so a few passes settle it.
    constexpr int passes = 3;
    constexpr float minimumWidth = 0.01f;
    constexpr float margin = 0.995f;
    for (int pass = 0; pass < passes; ++pass)
    {
        const auto width = measureTextWidth(font, text);
        if (width <= maxWidth || !(width > 0.0f))
            break;
        // For a maxWidth of 100, text 200 wide at height 20 goes to 20 * 100 / 200 * 0.995 = 9.95;
        // the margin aims just under the target so that the next pass can end the loop.
        // minimumWidth keeps the factor above zero when maxWidth is 0 or negative.
        font.setHeight(font.getHeight() * std::max(maxWidth, minimumWidth) / width * margin);
    }
    return font;
}

void drawFittedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                    juce::Justification justification, juce::Rectangle<float> area)
{
    g.setColour(colour);
    g.setFont(fitFontToWidth(font, text, area.getWidth()));
    g.drawText(text, area, justification, false);
}

void drawCaptionText(juce::Graphics& g, const Style& style, const juce::String& englishText, juce::Colour colour,
                     juce::Justification justification, juce::Rectangle<float> area, float height)
{
    g.setColour(colour);
    g.setFont(makeUiFont(style, UiFontRole::Latin, height));
    g.drawText(translateUi(englishText, style.language), area, justification, false);
}

void drawStyledText(const Style& style, juce::Graphics& g, const juce::String& englishText, PanelTextStyle textStyle,
                    juce::Colour colour, juce::Justification justification, juce::Rectangle<float> area,
                    bool withEditedMark, bool fitToWidth)
{
    const auto text = translateUi(englishText, style.language);
    if (text.isEmpty())
        return;

    const auto spec = panelTextStyleSpec(textStyle);
    // The point size also serves as the starting height, which remains in force when the typeface
    // has no usable metrics.
    auto font = withUiPointHeight(makeUiFont(style, spec.role, spec.pointSize), spec.pointSize);
    if (fitToWidth)
        font = fitFontToWidth(font, text, area.getWidth() - fittedStyledTextMargin);
    g.setColour(colour);

    const auto lines = juce::StringArray::fromLines(text);
    for (int i = 0; i < lines.size(); ++i)
    {
        // Baselines come from the style's point size, not from the shrunk font, so fitting does
        // not move them: with the area's top at 100 and size 16 they lie at 116 and 135.2.
        const auto baseline = area.getY() + spec.pointSize + float(i) * spec.pointSize * styledLineSpacing;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(font, lines[i], 0.0f, baseline);
        const auto box = glyphs.getBoundingBox(0, -1, true);

        auto left = area.getX();
        if (justification.testFlags(juce::Justification::horizontallyCentred))
            left = area.getCentreX() - box.getWidth() * 0.5f;
        else if (justification.testFlags(juce::Justification::right))
            left = area.getRight() - box.getWidth();
        // The line was laid out from x = 0, but its box need not start there, so the shift
        // subtracts the box's own left edge.
        glyphs.moveRangeOfGlyphs(0, -1, left - box.getX(), 0.0f);
        glyphs.draw(g);

        if (withEditedMark && i == lines.size() - 1)
        {
            // The mark is placed after the text has been aligned and is not part of its width, so
            // switching it on does not move centred or right-aligned text.
            juce::GlyphArrangement mark;
            mark.addLineOfText(font, "*", left + box.getWidth() + editedMarkGap, baseline);
            mark.draw(g);
        }
    }
}
} // namespace tg::ui

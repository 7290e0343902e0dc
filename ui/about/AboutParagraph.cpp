#include "ui/about/AboutParagraph.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/EmbeddedTypeface.h"
#include "editor/look/Style.h"
#include "editor/text/TextWrap.h"
#include "editor/text/UiFonts.h"
#include "ui/about/AboutLinks.h"
#include "ui/language/Translations.h"
#include "ui/language/UiSettings.h"

#include <algorithm>

namespace tg::ui
{
namespace
{
constexpr float shrinkStep = 0.25f;
constexpr float smallestShrunkSize = 10.0f;
constexpr float fitTolerance = 0.1f;

bool hasProperty(const juce::var& object, const char* name)
{
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr && dynamicObject->hasProperty(name);
}

// Whether the typeface draws `character` itself. Only the embedded faces know their coverage;
// any other face is taken at its word.
bool hasOwnGlyph(const juce::Typeface::Ptr& typeface, juce::juce_wchar character)
{
    const auto* embedded = dynamic_cast<const EmbeddedTypeface*>(typeface.get());
    return embedded == nullptr || embedded->fileInfo().covers(character);
}

// The paragraph font, or for a character it lacks the first of the Latin and CJK faces that has
// it, at the paragraph font's point height.
juce::Font fontForCharacter(const juce::Font& paragraphFont, const Style& style, juce::juce_wchar character)
{
    if (hasOwnGlyph(paragraphFont.getTypefacePtr(), character))
        return paragraphFont;
    for (const auto& face : { style.latinTypeface, style.cjkTypeface })
        if (face != nullptr && hasOwnGlyph(face, character))
            return withUiPointHeight(juce::Font(face), paragraphFont.getHeightInPoints());
    return paragraphFont;
}

// One hard line of the paragraph (starting at character `lineStart` of its text) in the paragraph
// font and colour, with per-character faces and the colours of the links wholly inside it.
juce::AttributedString attributedLine(const juce::String& line, int lineStart, const std::vector<AboutLink>& links,
                                      const juce::Font& font, juce::Colour colour, const Style& style, float lineGap)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::topLeft);
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setLineSpacing(lineGap);

    const auto lineEnd = lineStart + line.length();
    juce::String piece;
    juce::Font pieceFont = font;
    juce::Colour pieceColour = colour;
    int index = lineStart;
    for (auto p = line.getCharPointer(); !p.isEmpty(); ++index)
    {
        const auto character = p.getAndAdvance();
        auto characterColour = colour;
        for (const auto& link : links)
            if (link.start >= lineStart && link.end <= lineEnd && index >= link.start && index < link.end)
                characterColour = link.url == demoAboutLink ? PanelPalette::panelAccent : PanelPalette::aboutLink;
        const auto characterFont = fontForCharacter(font, style, character);
        if (piece.isNotEmpty() && (characterFont != pieceFont || characterColour != pieceColour))
        {
            attributed.append(piece, pieceFont, pieceColour);
            piece.clear();
        }
        pieceFont = characterFont;
        pieceColour = characterColour;
        piece += character;
    }
    if (piece.isNotEmpty())
        attributed.append(piece, pieceFont, pieceColour);
    return attributed;
}

// For each character of `wrapped` (the line with its wrap breaks: spaces before a break dropped,
// a line break inserted), its index in `source`, or -1 for an inserted break.
std::vector<int> sourceIndices(const juce::String& wrapped, const juce::String& source)
{
    std::vector<int> indices;
    auto s = source.getCharPointer();
    int sourceIndex = 0;
    for (auto w = wrapped.getCharPointer(); !w.isEmpty();)
    {
        const auto character = w.getAndAdvance();
        while (!s.isEmpty() && *s != character && juce::CharacterFunctions::isWhitespace(*s))
        {
            ++s;
            ++sourceIndex;
        }
        if (!s.isEmpty() && *s == character)
        {
            indices.push_back(sourceIndex++);
            ++s;
        }
        else
        {
            indices.push_back(-1);
        }
    }
    return indices;
}

// A range of the wrapped line's characters as a range of the paragraph's text.
juce::Range<int> toParagraphRange(juce::Range<int> wrappedRange, const std::vector<int>& indices, int lineStart)
{
    int first = -1;
    int last = -1;
    for (int i = std::max(0, wrappedRange.getStart()); i < std::min(wrappedRange.getEnd(), (int)indices.size()); ++i)
        if (indices[(size_t)i] >= 0)
        {
            first = first < 0 ? indices[(size_t)i] : first;
            last = indices[(size_t)i];
        }
    if (first < 0)
        return juce::Range<int>::emptyRange(lineStart);
    return { lineStart + first, lineStart + last + 1 };
}

// The paragraph at its current font size: each hard line wrapped on its own and stacked with the
// line gap, an empty line taking the font's height; character ranges count in the paragraph's text.
juce::TextLayout layoutParagraph(const AboutElement& paragraph, const Style& style, juce::Colour colour)
{
    const float lineGap = style.language == UiLanguage::English ? 1.0f : 0.0f;
    const auto font = makeUiFont(style, UiFontRole::Latin, paragraph.fontSize);
    const auto width = paragraph.bounds.getWidth();

    juce::TextLayout layout;
    float y = 0.0f;
    int lineStart = 0;
    for (const auto& line : juce::StringArray::fromLines(paragraph.text))
    {
        float height = font.getHeight();
        if (line.isNotEmpty())
        {
            const auto wrapped =
                breakLinesToFit(attributedLine(line, lineStart, paragraph.links, font, colour, style, lineGap), width);
            juce::TextLayout lineLayout;
            lineLayout.createLayout(wrapped, width);
            const auto indices = sourceIndices(wrapped.getText(), line);
            for (const auto& laidOut : lineLayout)
            {
                auto moved = std::make_unique<juce::TextLayout::Line>(laidOut);
                moved->lineOrigin.y += y;
                moved->stringRange = toParagraphRange(moved->stringRange, indices, lineStart);
                for (auto* run : moved->runs)
                    run->stringRange = toParagraphRange(run->stringRange, indices, lineStart);
                layout.addLine(std::move(moved));
            }
            height = lineLayout.getHeight();
        }
        y += height + lineGap;
        lineStart += line.length() + 1;
    }
    layout.recalculateSize();
    return layout;
}

std::vector<AboutLink> findLinks(const juce::var& element, const juce::String& text, UiLanguage language)
{
    std::vector<AboutLink> links;
    const auto code = uiLanguageCode(language);
    if (const auto* entries = element["links"].getArray())
        for (const auto& entry : *entries)
        {
            const auto label = entry["labels"][juce::Identifier(code)].toString();
            const auto url = entry["url"].toString();
            const auto start = label.isEmpty() ? -1 : text.indexOf(label);
            if (start >= 0 && (isAllowedAboutLink(url) || url == demoAboutLink))
                links.push_back({ entry["id"].toString(), url, label, start, start + label.length() });
        }
    return links;
}

// One hit area per laid-out run of a link phrase, from its leftmost glyph to the end of its
// rightmost, the line's full ascent and descent high.
std::vector<AboutLinkArea> findLinkAreas(const AboutElement& paragraph)
{
    std::vector<AboutLinkArea> areas;
    for (const auto& line : paragraph.layout)
        for (const auto* run : line.runs)
        {
            if (run->glyphs.isEmpty())
                continue;
            float left = run->glyphs.getReference(0).anchor.x;
            float right = left;
            for (const auto& glyph : run->glyphs)
            {
                left = std::min(left, glyph.anchor.x);
                right = std::max(right, glyph.anchor.x + glyph.width);
            }
            for (const auto& link : paragraph.links)
            {
                if (!(link.start < run->stringRange.getEnd() && run->stringRange.getStart() < link.end))
                    continue;
                const auto area = juce::Rectangle<float>(line.lineOrigin.x + left, line.lineOrigin.y - line.ascent,
                                                         right - left, line.ascent + line.descent)
                                      .translated(paragraph.bounds.getX(), paragraph.bounds.getY())
                                      .getIntersection(paragraph.bounds);
                if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
                    areas.push_back({ area, link.url });
            }
        }
    return areas;
}
} // namespace

juce::String aboutElementText(const juce::var& element, UiLanguage language)
{
    const auto id = element["id"].toString();
    if (id == "buildLabel" || id == "buildValue" || id == "platform")
    {
        language = UiLanguage::English;
    }
    else if (language == UiLanguage::SimplifiedChinese || id == "aboutSecret")
    {
        if (hasProperty(element, "zhText"))
            return element["zhText"].toString();
        language = UiLanguage::SimplifiedChinese;
    }

    const auto translations = element["translations"];
    const auto code = uiLanguageCode(language);
    if (hasProperty(translations, code.toRawUTF8()))
        return translations[juce::Identifier(code)].toString();

    const auto key = element["key"].toString();
    if (key.isNotEmpty())
        return translateUi(key, language);
    return element["text"].toString();
}

juce::Colour aboutElementColour(const juce::var& element)
{
    const auto digits = element["color"].toString().trimCharactersAtStart("#");
    return juce::Colour(static_cast<juce::uint32>(("ff" + digits).getHexValue32()));
}

juce::Rectangle<float> aboutElementBounds(const juce::var& element)
{
    return { static_cast<float>(element["x"]), static_cast<float>(element["y"]), static_cast<float>(element["width"]),
             static_cast<float>(element["height"]) };
}

bool isAboutElementShown(const juce::var& element)
{
    return !hasProperty(element, "visible") || static_cast<bool>(element["visible"]);
}

void buildParagraph(AboutElement& paragraph, const juce::var& element, const Style& style)
{
    paragraph.id = element["id"].toString();
    paragraph.text = aboutElementText(element, style.language);
    paragraph.bounds = aboutElementBounds(element);
    paragraph.links = findLinks(element, paragraph.text, style.language);
    paragraph.linkAreas.clear();

    // Shrink until the text fits its box, but not past the first size of 10 or less: a text that
    // long is cut off by the clip rather than made unreadable.
    const auto colour = aboutElementColour(element);
    paragraph.fontSize = static_cast<float>(element["fontSize"]);
    for (;;)
    {
        paragraph.layout = layoutParagraph(paragraph, style, colour);
        if (!(paragraph.layout.getHeight() > paragraph.bounds.getHeight() + fitTolerance
              && paragraph.fontSize > smallestShrunkSize))
            break;
        paragraph.fontSize -= shrinkStep;
    }
    paragraph.linkAreas = findLinkAreas(paragraph);
}

void drawParagraph(juce::Graphics& g, const AboutElement& paragraph, const juce::String& hoverLink)
{
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(paragraph.bounds.getSmallestIntegerContainer());
    paragraph.layout.draw(g, paragraph.bounds);
    for (const auto& link : paragraph.linkAreas)
    {
        const bool hovered = link.url == hoverLink;
        if (link.url == demoAboutLink && !hovered)
            continue;
        g.setColour(hovered ? PanelPalette::panelAccent : PanelPalette::aboutLinkUnderline);
        g.fillRect(link.area.getX(), link.area.getBottom() - 1.0f, link.area.getWidth(), 0.65f);
    }
}
} // namespace tg::ui

/*
 * Wraps attributed text for JUCE's TextLayout by writing line breaks into a copy of it before the
 * layout sees it. breakLinesToFit flattens the text into one vector of characters, findBreaks
 * picks the indices where wrapped lines start, and the copy is rebuilt over the same vector, so an
 * index means the same character in both steps. The layout functions then pass one width to both
 * the breaking and createLayout. Nothing is kept between calls apart from two constant character
 * sets.
 */
#include "editor/text/TextWrap.h"

#include <vector>

namespace tg::ui
{
namespace
{
// Hangul syllables (U+AC00 to U+D7A3) lie outside these ranges, so Korean text breaks at its
// spaces like Latin text.
bool isCjk(juce::juce_wchar c)
{
    return (c >= 0x2e80 && c <= 0x9fff)       // radicals, CJK punctuation, kana, ideographs
           || (c >= 0xf900 && c <= 0xfaff)    // compatibility ideographs
           || (c >= 0xfe30 && c <= 0xfe4f)    // compatibility forms
           || (c >= 0xff00 && c <= 0xffef)    // full-width and half-width forms
           || (c >= 0x20000 && c <= 0x3ffff); // supplementary ideographs
}

bool cannotStartLine(juce::juce_wchar c)
{
    // Built once, on the first call. The ASCII marks matter beside CJK text: an ideograph and a
    // comma after it are not separated.
    static const juce::String closing = juce::String::fromUTF8(
        "\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xef\xbc\x81\xef\xbc\x9f\xef\xbc\x9a\xef\xbc\x9b"
        "\xef\xbc\x89\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x91\xe3\x80\x95\xe3\x80\x89\xe3\x80\x8b\xe2\x80\x99"
        "\xe2\x80\x9d\xe3\x83\xbc\xe2\x80\xa6\xe3\x80\x85\xe3\x83\xbb\xef\xbc\xbd\xef\xbd\x9d\xef\xbd\x9e"
        "\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3\xe3\x82\x83\xe3\x82\x85"
        "\xe3\x82\x87\xe3\x82\x8e\xe3\x82\xa1\xe3\x82\xa3\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83"
        "\xe3\x83\xa3\xe3\x83\xa5\xe3\x83\xa7\xe3\x83\xae\xe3\x83\xb5\xe3\x83\xb6"
        ",.!?:;)]}%");
    return closing.containsChar(c);
}

bool cannotEndLine(juce::juce_wchar c)
{
    static const juce::String opening = juce::String::fromUTF8(
        "\xef\xbc\x88\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x90\xe3\x80\x94\xe3\x80\x88\xe3\x80\x8a\xe2\x80\x98"
        "\xe2\x80\x9c\xef\xbc\xbb\xef\xbd\x9b([{");
    return opening.containsChar(c);
}

// One character of the attributed text with the attribute it belongs to.
struct Character
{
    juce::juce_wchar c;
    int attribute;
};

// Width of characters [start, end) as JUCE's layout adds it up: per attribute, per stretch of
// whitespace or non-whitespace.
float measureRange(const juce::AttributedString& text, const std::vector<Character>& characters, size_t start,
                   size_t end)
{
    float width = 0.0f;
    juce::String piece;
    // -1 matches no attribute, so the first character starts a new piece, and flush skips the
    // piece that is still empty then instead of asking for attribute -1.
    int pieceAttribute = -1;
    bool pieceIsSpace = false;
    auto flush = [&] {
        if (piece.isNotEmpty())
            width += text.getAttribute(pieceAttribute).font.getStringWidthFloat(piece);
        piece.clear();
    };
    for (auto i = start; i < end; ++i)
    {
        const auto& ch = characters[i];
        const bool isSpace = juce::CharacterFunctions::isWhitespace(ch.c);
        if (ch.attribute != pieceAttribute || isSpace != pieceIsSpace)
        {
            flush();
            pieceAttribute = ch.attribute;
            pieceIsSpace = isSpace;
        }
        piece += ch.c;
    }
    flush();
    return width;
}

// Greedy line filling, one hard line at a time: each line runs to the last break opportunity
// that still fits. A stretch without an opportunity that is wider than the line gets a line of
// its own and overflows it. Returns the index of the first character of each wrapped line.
std::vector<size_t> findBreaks(const juce::AttributedString& text, const std::vector<Character>& characters,
                               float maxWidth)
{
    // Example, at one unit per character and a maxWidth of 5: "aa bb cc" has opportunities at 3
    // and 6 and ends at 8. 3 and 6 fit ("aa bb" is 5 wide), 8 does not, so 6 is recorded and "cc"
    // fits on the line that starts there. The result is { 6 }.
    std::vector<size_t> breaks;
    const auto isHardBreak = [&](size_t i) { return characters[i].c == '\n' || characters[i].c == '\r'; };

    for (size_t start = 0; start <= characters.size();)
    {
        auto end = start;
        while (end < characters.size() && !isHardBreak(end))
            ++end;

        size_t lineStart = start;
        size_t lastFit = start; // lastFit == lineStart: no opportunity fits yet
        // Trailing whitespace is left out of the width, so a word that just fits is not pushed
        // down by the space after it.
        const auto fits = [&](size_t to) {
            while (to > lineStart && juce::CharacterFunctions::isWhitespace(characters[to - 1].c))
                --to;
            return measureRange(text, characters, lineStart, to) <= maxWidth;
        };
        for (auto i = start + 1; i <= end; ++i)
        {
            // The end of the hard line is tested without being an opportunity, so that the last
            // stretch is measured too.
            if (i < end && !canBreakBetween(characters[i - 1].c, characters[i].c))
                continue;
            if (fits(i))
            {
                lastFit = i;
                continue;
            }
            // The stretch since lastFit moves to a new line and is measured again there. If it is
            // too wide even alone, it keeps that line and the next one starts at i; at the end of
            // the hard line there is nothing left to move, so no break is added.
            if (lastFit > lineStart)
            {
                breaks.push_back(lastFit);
                lineStart = lastFit;
                if (fits(i))
                {
                    lastFit = i;
                    continue;
                }
            }
            if (i < end)
            {
                breaks.push_back(i);
                lineStart = i;
            }
            lastFit = lineStart;
        }
        start = end + 1;
    }
    return breaks;
}

int countLines(const juce::AttributedString& text, float maxWidth)
{
    juce::TextLayout layout;
    layout.createLayout(breakLinesToFit(text, maxWidth), maxWidth);
    return layout.getNumLines();
}
} // namespace

bool canBreakBetween(juce::juce_wchar before, juce::juce_wchar after)
{
    // The whitespace tests come first and in this order: a run of spaces stays whole at the end of
    // its line, with the one opportunity after its last space. After a space even a closing mark
    // may start a line.
    if (juce::CharacterFunctions::isWhitespace(after))
        return false;
    if (juce::CharacterFunctions::isWhitespace(before))
        return true;
    return (isCjk(before) || isCjk(after)) && !cannotStartLine(after) && !cannotEndLine(before);
}

juce::AttributedString breakLinesToFit(const juce::AttributedString& text, float maxWidth)
{
    std::vector<Character> characters;
    for (int a = 0; a < text.getNumAttributes(); ++a)
    {
        const auto range = text.getAttribute(a).range;
        const auto piece = text.getText().substring(range.getStart(), range.getEnd());
        for (auto p = piece.getCharPointer(); !p.isEmpty();)
            characters.push_back({ p.getAndAdvance(), a });
    }

    const auto breaks = findBreaks(text, characters, maxWidth);

    juce::AttributedString result;
    result.setJustification(text.getJustification());
    result.setWordWrap(text.getWordWrap());
    result.setReadingDirection(text.getReadingDirection());
    result.setLineSpacing(text.getLineSpacing());

    // Rebuild attribute by attribute, dropping the spaces before each break and putting a line
    // break in their place.
    size_t nextBreak = 0;
    juce::String piece;
    int pieceAttribute = characters.empty() ? -1 : characters.front().attribute;
    auto flush = [&] {
        if (pieceAttribute >= 0 && piece.isNotEmpty())
        {
            const auto& attribute = text.getAttribute(pieceAttribute);
            result.append(piece, attribute.font, attribute.colour);
        }
        piece.clear();
    };
    for (size_t i = 0; i < characters.size(); ++i)
    {
        // The attribute switch comes before the break, so a line break that falls on an attribute
        // boundary is appended in the new attribute's font.
        if (characters[i].attribute != pieceAttribute)
        {
            flush();
            pieceAttribute = characters[i].attribute;
        }
        if (nextBreak < breaks.size() && breaks[nextBreak] == i)
        {
            piece = piece.trimEnd();
            piece += '\n';
            ++nextBreak;
        }
        piece += characters[i].c;
    }
    flush();
    return result;
}

juce::TextLayout layoutWrappedText(const juce::AttributedString& text, float maxWidth, bool balanced)
{
    auto width = maxWidth;
    if (balanced)
    {
        // The narrowest width that keeps the line count, found by bisection.
        const auto lines = countLines(text, maxWidth);
        if (lines > 1)
        {
            float low = 0.0f;
            float high = maxWidth;
            // high starts at a width known to give `lines` lines and moves only to widths that
            // were counted, so it is the one to use at the end. Twelve halvings narrow the gap to
            // maxWidth / 4096, about 0.1 for 400, at the cost of a full layout each.
            for (int step = 0; step < 12; ++step)
            {
                const auto middle = 0.5f * (low + high);
                (countLines(text, middle) <= lines ? high : low) = middle;
            }
            width = high;
        }
    }
    juce::TextLayout layout;
    layout.createLayout(breakLinesToFit(text, width), width);
    return layout;
}

void drawWrappedText(juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Justification justification, juce::Rectangle<float> area, float lineSpacing)
{
    juce::AttributedString attributed;
    attributed.setJustification(justification);
    attributed.setLineSpacing(lineSpacing);
    attributed.append(text, font, colour);
    // Only the area's width limits the lines; its height plays no part in the wrapping.
    layoutWrappedText(attributed, area.getWidth()).draw(g, area);
}
} // namespace tg::ui

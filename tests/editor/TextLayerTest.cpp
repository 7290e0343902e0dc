/*
 * Checks text handling from the embedded font bytes up to painted pixels: font metrics and
 * coverage, the choice of face for a role or family name, line breaking, and shrinking to a width.
 * Most cases build a live Style (or a KragLookAndFeel used as one), ask it for fonts, and compare
 * typeface pointers, measured widths or rendered images. The default look-and-feel is process-wide
 * state that a live style takes over, so fonts resolved by name must be looked up while the
 * intended style exists. Drawing is judged by counting ink or differing pixels, with limits
 * instead of stored pictures.
 */
#include "editor/text/EmbeddedTypeface.h"
#include "editor/look/Style.h"
#include "editor/text/TextWrap.h"
#include "editor/text/UiFonts.h"
#include "editor/look/KragLookAndFeel.h"
#include "editor/look/PanelPalette.h"
#include "ui/files/EmbeddedResources.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace tg::ui;

namespace
{
// Spelled as UTF-8 bytes so that the text does not depend on the character set the compiler
// assumes for the source.
const juce::String chinese = juce::String::fromUTF8("\xe9\xa2\x84\xe8\xae\xbe\xe6\x96\x87\xe4\xbb\xb6"); // 预设文件
const juce::String strumZh = juce::String::fromUTF8("\xe6\x89\xab\xe5\xbc\xa6");                         // 扫弦
const juce::String strumJa = juce::String::fromUTF8("\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xa9\xe3\x83\xa0"); // ストラム
const juce::String fullStop = juce::String::fromUTF8("\xe3\x80\x82");                                    // 。

// Indexing a juce::String yields a whole code point, not a byte, so a three-byte CJK character
// comes back as one value.
juce::juce_wchar firstChar(const juce::String& s) { return s[0]; }
} // namespace

TEST(EmbeddedTypeface, ReadsMetricsAndCoverageFromTheFontFiles)
{
    struct Row
    {
        const char* file;
        int unitsPerEm, ascender, descender;
        // The two flags are opposites in each row: the Latin faces lack the CJK samples, and the
        // CJK face lacks even a capital A. That split is why mixed text needs a second face.
        bool coversLatin, coversCjk;
    };
    // Ascender minus descender over units per em gives the height ratio used by the font tests
    // below: 1069 + 293 = 1362 over 1000 for the Noto Sans faces, 1854 + 434 = 2288 over 2048 for
    // Arimo.
    const Row rows[] = {
        { "ArimoRegular.ttf", 2048, 1854, -434, true, false },
        { "NotoSansMedium.ttf", 1000, 1069, -293, true, false },
        { "NotoSansLight.ttf", 1000, 1069, -293, true, false },
        { "NotoSansSCMedium.ttf", 256, 267, -68, false, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        int size = 0;
        const char* data = findResourceByFilename(row.file, size);
        ASSERT_NE(data, nullptr);
        const auto info = readFontFileInfo(data, size_t(size));
        EXPECT_EQ(info.unitsPerEm, row.unitsPerEm);
        EXPECT_EQ(info.ascender, row.ascender);
        EXPECT_EQ(info.descender, row.descender);
        EXPECT_EQ(info.covers('A'), row.coversLatin);
        // The samples are a Chinese character, a katakana, the ideographic full stop and the
        // fullwidth comma, so punctuation has to come from the CJK face as well.
        for (const auto& text : { strumZh, strumJa, fullStop, juce::String::fromUTF8("\xef\xbc\x8c") })
            EXPECT_EQ(info.covers(firstChar(text)), row.coversCjk) << text;
        // A code point near the very top of Unicode, in a private-use plane, must be reported as
        // absent; a lookup that answered yes past the end of its ranges would fail here.
        EXPECT_FALSE(info.covers(0x10fff0));
    }
}

// A damaged file reads as empty tables and makes no typeface; it never reads past its bytes.
TEST(EmbeddedTypeface, DamagedFontDataGivesNoTypeface)
{
    int size = 0;
    const char* data = findResourceByFilename("NotoSansMedium.ttf", size);
    ASSERT_NE(data, nullptr);
    // The noise is computed, not random, so a failure repeats on the next run. Each byte is the
    // low eight bits of i * 7919 / 8: i = 1 gives 989, stored as 221.
    juce::MemoryBlock noise(4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = char((i * 7919u) >> 3);

    struct Row
    {
        const char* name;
        const void* bytes;
        size_t size;
    };
    // Each row cuts the data at a different depth. Twelve bytes are just the font file's header;
    // 300 leave room for the header and 18 directory records of 16 bytes, which can then point at
    // tables beyond the cut. The last row passes a null pointer with size zero.
    const Row rows[] = { { "header only", data, 12 },
                         { "first 300 bytes", data, 300 },
                         { "noise", noise.getData(), noise.getSize() },
                         { "nothing", nullptr, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto info = readFontFileInfo(row.bytes, row.size);
        // Compared exactly: dividing zero metrics by a zero em would give NaN, which equals
        // nothing and would fail.
        EXPECT_EQ(info.heightPerEm(), 0.0f);
        EXPECT_EQ(EmbeddedTypeface::create(row.bytes, row.size), nullptr);
    }
}

// A font's height here spans ascender to descender, while its point height is the em alone. The
// two differ by the face's heightPerEm, so the conversion has to use the ratio of the face that
// the role picked.
TEST(UiFonts, RolesTakeTheirEmbeddedFaceAndPointHeightsFollowTheEm)
{
    Style style;
    struct Row
    {
        UiFontRole role;
        // Borrowed from the style, which is declared first and so outlives the table.
        juce::Typeface* face;
        const char* family;
        float heightPerEm;
    };
    const Row rows[] = {
        { UiFontRole::Text, style.textTypeface.get(), "Noto Sans", 1362.0f / 1000.0f },
        { UiFontRole::Light, style.lightTypeface.get(), "Noto Sans", 1362.0f / 1000.0f },
        { UiFontRole::Latin, style.latinTypeface.get(), "Arimo", 2288.0f / 2048.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.family);
        ASSERT_NE(row.face, nullptr);
        const auto font = makeUiFont(style, row.role, 20.0f);
        EXPECT_EQ(font.getTypefacePtr().get(), row.face);
        EXPECT_EQ(font.getTypefaceName(), row.family);
        EXPECT_FLOAT_EQ(font.getHeight(), 20.0f);
        EXPECT_FALSE(font.isBold());
        EXPECT_FALSE(font.isItalic());
        // For Noto Sans a height of 20 gives an em of 20 / 1.362 = 14.68; for Arimo it gives 20 /
        // 1.1172 = 17.90.
        EXPECT_NEAR(font.getHeightInPoints(), 20.0f / row.heightPerEm, 1e-4f);
        // The way back: an em of 19 needs a height of 25.88 in Noto Sans and 21.23 in Arimo.
        EXPECT_NEAR(withUiPointHeight(font, 19.0f).getHeight(), 19.0f * row.heightPerEm, 1e-4f);
    }
    // Text and Light share the family name Noto Sans, so only the style name tells them apart when
    // a face is looked up by name.
    EXPECT_EQ(style.lightTypeface->getStyle(), "Light");
    EXPECT_NE(style.textTypeface->getStyle(), "Light");
}

TEST(UiFonts, MissingRoleTypefaceFallsBackToTheTextFace)
{
    Style style;
    // Clearing the members imitates a style whose faces did not load; makeUiFont reads them at the
    // call, so this must come first.
    style.lightTypeface = nullptr;
    style.latinTypeface = nullptr;
    for (const auto role : { UiFontRole::Light, UiFontRole::Latin })
        EXPECT_EQ(makeUiFont(style, role, 12.0f).getTypefacePtr(), style.textTypeface);

    // The order is part of the check, since it is the order of preference. The names of the two
    // embedded families stay in the list even with their typefaces cleared, and the system
    // families follow.
    const juce::StringArray expected { "Noto Sans SC",       "Arimo",          "Yu Gothic UI", "Meiryo",
                                       "Microsoft YaHei UI", "Microsoft YaHei" };
    style.cjkTypeface = nullptr;
    EXPECT_EQ(uiFallbackFamilies(style), expected);
}

// The first two names must also be ones findUiTypeface can resolve. If the CJK face's own name and
// the listed name drifted apart, the fallback would skip the embedded face and depend on the fonts
// installed.
TEST(UiFonts, FallbackFamiliesNameTheEmbeddedFacesFirst)
{
    Style style;
    const auto families = uiFallbackFamilies(style);
    ASSERT_EQ(families.size(), 6);
    EXPECT_EQ(families[0], style.cjkTypeface->getName());
    EXPECT_EQ(families[1], "Arimo");
    for (const auto& family : { families[0], families[1] })
        EXPECT_NE(findUiTypeface(style, family, "Regular"), nullptr) << family;
}

// A font that names a family instead of holding a typeface (a bold or default font, a text
// editor's or tooltip's) resolves through the default look-and-feel, which a live style is.
TEST(UiFonts, FamilyNamesAndBoldFontsResolveToTheEmbeddedFaces)
{
    Style style;
    struct Row
    {
        const char* family;
        const char* styleName;
        // Null means the lookup must decline the family instead of substituting one of its own
        // faces.
        juce::Typeface* expected;
    };
    // The rows pin the matching rules: family names ignore case, a bold or italic request gets the
    // one face the family has, and only the style Light selects the light face. JUCE's sans-serif
    // placeholder leads to the text face, and Droid Sans Fallback to the CJK face.
    const Row rows[] = {
        { "Noto Sans SC", "Medium", style.cjkTypeface.get() },
        { "Droid Sans Fallback", "Regular", style.cjkTypeface.get() },
        { "Noto Sans", "Medium", style.textTypeface.get() },
        { "Noto Sans", "Bold", style.textTypeface.get() },
        { "Noto Sans", "Light", style.lightTypeface.get() },
        { "Arimo", "Bold", style.latinTypeface.get() },
        { "arimo", "Bold Italic", style.latinTypeface.get() },
        { "<Sans-Serif>", "Bold", style.textTypeface.get() },
        { "Some Other Family", "Regular", nullptr },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.family) + " " + row.styleName);
        EXPECT_EQ(findUiTypeface(style, row.family, row.styleName).get(), row.expected);
        // For a declined family the resulting face depends on the machine's fonts, so only the
        // lookup itself is checked.
        if (row.expected != nullptr)
        {
            EXPECT_EQ(juce::Font(row.family, row.styleName, 13.0f).getTypefacePtr().get(), row.expected);
        }
    }

    // The fonts built by name above and below receive no style argument, so they reach the
    // embedded faces only while this holds.
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &style);
    EXPECT_EQ(juce::Font(13.0f, juce::Font::bold).getTypefacePtr(), style.textTypeface);
    EXPECT_EQ(makeUiFont(style, UiFontRole::Latin, 13.0f).boldened().getTypefacePtr(), style.latinTypeface);
}

// The newest live style is the default look-and-feel; when it goes the one before takes over,
// and JUCE's own once none is left.
TEST(UiFonts, DefaultLookAndFeelFollowsTheLiveStyles)
{
    // Taken before any style of this test exists and compared by address at the end, so the test
    // does not assume what the default was.
    auto* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    {
        Style first;
        {
            // Held by pointer so that it can be destroyed while the first style is still alive.
            auto second = std::make_unique<Style>();
            EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), second.get());
            second.reset();
            EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first);
        }
        // Resolves a real font as well, because a restored look-and-feel pointer alone would not
        // show that lookups now reach the first style's faces.
        EXPECT_EQ(juce::Font(12.0f).getTypefacePtr(), first.textTypeface);
    }
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), before);
}

// Matching the em, not the height, keeps Chinese or Japanese characters the same size whichever
// role's font they appear in. The faces have different height ratios, so equal heights would give
// unequal glyph sizes.
TEST(TextLayer, CjkCharactersComeFromTheCjkFaceAtTheSameEm)
{
    Style style;
    // The cast is needed because fileInfo belongs to EmbeddedTypeface, not to juce::Typeface.
    auto* cjk = dynamic_cast<EmbeddedTypeface*>(style.cjkTypeface.get());
    ASSERT_NE(cjk, nullptr);
    constexpr float height = 40.0f;
    for (const auto role : { UiFontRole::Text, UiFontRole::Light, UiFontRole::Latin })
    {
        const auto font = makeUiFont(style, role, height);
        const auto emPixels = font.getHeightInPoints();
        // Builds the reference font. For the Text role, height 40 means an em of 40 / 1.362 =
        // 29.37 pixels, and the CJK face's ratio of 335 / 256 turns that into a height of 38.43.
        const auto cjkFont = juce::Font(style.cjkTypeface).withHeight(emPixels * cjk->fileInfo().heightPerEm());
        for (const auto& text : { strumZh, strumJa })
        {
            SCOPED_TRACE(text);
            EXPECT_NEAR(font.getStringWidthFloat(text), cjkFont.getStringWidthFloat(text), 0.01f);
            const auto drawn = render_probe::render(200, 60, [&](juce::Graphics& g) {
                g.setColour(juce::Colours::white);
                g.setFont(font);
                // The y value is the baseline, so two fonts of different heights still put their
                // glyphs in the same place and can be compared pixel by pixel.
                g.drawSingleLineText(text, 4, 45);
            });
            const auto direct = render_probe::render(200, 60, [&](juce::Graphics& g) {
                g.setColour(juce::Colours::white);
                g.setFont(cjkFont);
                g.drawSingleLineText(text, 4, 45);
            });
            // Without this floor two blank images would count as a perfect match.
            EXPECT_GT(render_probe::countInk(drawn), 200);
            EXPECT_LT(render_probe::countDifferentPixels(drawn, direct), 40);
        }
    }
}

// A character no embedded face has (or a Latin letter asked of the CJK face, which has none)
// comes back as the face's missing-glyph box: drawn, measured, never bounced between the faces.
TEST(TextLayer, CharactersNoFaceHasStillDraw)
{
    Style style;
    // This code point needs more than 16 bits, so it also exercises characters outside the basic
    // plane.
    const auto guitar = juce::String::charToString(juce::juce_wchar(0x1f3b8));
    for (const auto& [typeface, text] :
         { std::pair { style.textTypeface, guitar }, std::pair { style.latinTypeface, guitar },
           std::pair { style.cjkTypeface, juce::String("Strum") } })
    {
        SCOPED_TRACE(typeface->getName() + ": " + text);
        const auto font = juce::Font(typeface).withHeight(20.0f);
        EXPECT_TRUE(std::isfinite(font.getStringWidthFloat(text)));
        // The image is dropped: the check is that drawing returns at all. The text is copied into
        // a new capture name because a structured binding cannot be captured directly in C++17.
        render_probe::render(100, 30, [&font, line = text](juce::Graphics& g) {
            g.setFont(font);
            g.drawSingleLineText(line, 2, 22);
        });
    }
}

// Rendered labels: each language's glyphs are drawn (distinct characters, not one repeated box),
// and a bold caption is drawn in the same embedded face as a plain one.
TEST(TextLayer, LabelsShowEveryLanguageAndBoldKeepsTheEmbeddedFace)
{
    KragLookAndFeel lookAndFeel;
    // Paints a fresh label for each call. The snapshot has to be taken before the look-and-feel is
    // cleared, since painting goes through it.
    auto labelImage = [&](const juce::String& text, juce::Font font) {
        juce::Label label;
        label.setLookAndFeel(&lookAndFeel);
        label.setColour(juce::Label::textColourId, juce::Colours::white);
        label.setFont(font);
        label.setText(text, juce::dontSendNotification);
        label.setBounds(0, 0, 240, 40);
        auto image = render_probe::snapshot(label);
        label.setLookAndFeel(nullptr);
        return image;
    };

    for (const auto role : { UiFontRole::Text, UiFontRole::Latin })
    {
        const auto font = makeUiFont(lookAndFeel, role, 24.0f);
        for (const auto& text : { juce::String("Strum"), strumZh, strumJa, chinese })
        {
            SCOPED_TRACE(text);
            const auto plain = labelImage(text, font);
            EXPECT_GT(render_probe::countInk(plain), 150);
            const auto bold = labelImage(text, font.boldened());
            // No tolerance here: the same face at the same size gives identical pixels, while a
            // synthetic bold or a substituted face would change them.
            EXPECT_EQ(render_probe::countDifferentPixels(plain, bold), 0);
        }
        // Each half of the two-character word is drawn alone at the same spot. Two missing-glyph
        // boxes would look alike, so a clear difference shows that real glyphs were found.
        const auto first = labelImage(strumZh.substring(0, 1), font);
        const auto second = labelImage(strumZh.substring(1, 2), font);
        EXPECT_GT(render_probe::countDifferentPixels(first, second), 50);
    }
}

TEST(TextLayer, TextEditorsMenusAndTooltipsDrawChineseAndJapanese)
{
    KragLookAndFeel lookAndFeel;
    for (const auto& text : { strumZh, strumJa })
    {
        SCOPED_TRACE(text);
        juce::TextEditor editor;
        editor.setLookAndFeel(&lookAndFeel);
        editor.setBounds(0, 0, 200, 30);
        editor.setText(text, false);
        // The counted area starts four pixels in from the editor's edges, so an outline there does
        // not pass for text.
        EXPECT_GT(render_probe::countInk(render_probe::snapshot(editor), render_probe::paper, { 4, 4, 120, 22 }), 100);
        editor.setLookAndFeel(nullptr);

        const auto menuWidth = lookAndFeel.getPopupMenuFont().getStringWidthFloat(text);
        EXPECT_GT(menuWidth, 12.0f * 1.5f);

        const auto tooltip =
            render_probe::render(120, 30, [&](juce::Graphics& g) { lookAndFeel.drawTooltip(g, text, 120, 30); });
        // Ink is counted against the tooltip's own background colour, because the default paper
        // colour would make the filled box itself count as ink.
        EXPECT_GT(render_probe::countInk(tooltip, PanelPalette::panelField, { 10, 6, 100, 18 }), 100);
    }
}

// The answer depends on the order of the pair. A break is allowed when either side is CJK, unless
// the right side is a closing mark, a small kana or a long-vowel sign, or the left side is an
// opening bracket. Between Latin characters only a preceding space allows one.
TEST(TextWrap, BreaksBetweenCjkCharactersButNotBeforeClosingMarks)
{
    struct Row
    {
        const char* before;
        const char* after;
        bool canBreak;
    };
    const Row rows[] = {
        { "\xe6\x89\xab", "\xe5\xbc\xa6", true },  // 扫|弦
        { "a", "\xe5\xbc\xa6", true },             // a|弦
        { "\xe5\xbc\xa6", "a", true },             // 弦|a
        { "a", "b", false },                       // inside a word
        { " ", "b", true },                        // after a space
        { "a", " ", false },                       // before a space
        { "\xe5\xbc\xa6", "\xe3\x80\x82", false }, // 弦|。
        { "\xe5\xbc\xa6", "\xef\xbc\x8c", false }, // 弦|，
        { "\xe3\x83\xa9", "\xe3\x83\xbc", false }, // ラ|ー
        { "\xe3\x82\xb9", "\xe3\x83\x83", false }, // ス|ッ
        { "\xe3\x80\x8c", "\xe6\x89\xab", false }, // 「|扫
        { "\xe3\x80\x82", "\xe6\x89\xab", true },  // 。|扫
    };
    for (const auto& row : rows)
    {
        const auto before = juce::String::fromUTF8(row.before);
        const auto after = juce::String::fromUTF8(row.after);
        EXPECT_EQ(canBreakBetween(before[0], after[0]), row.canBreak) << before << "|" << after;
    }
}

TEST(TextWrap, ParagraphsWrapWithinTheWidthInEveryLanguage)
{
    Style style;
    const auto font = makeUiFont(style, UiFontRole::Text, 16.0f);
    // Chinese and Japanese without spaces, English with spaces, and a mixture with digits and a
    // slash, so both kinds of break opportunity occur alone and together.
    const juce::String texts[] = {
        juce::String::fromUTF8("\xe6\x8b\xa8\xe5\xbc\xa6\xe5\x92\x8c\xe6\x89\xab\xe5\xbc\xa6\xe9\x83\xbd\xe7\x94\xb1"
                               "\xe7\x89\xa9\xe7\x90\x86\xe6\xa8\xa1\xe5\x9e\x8b\xe5\xae\x9e\xe6\x97\xb6\xe7\x94\x9f"
                               "\xe6\x88\x90\xe3\x80\x82\xe9\xa2\x84\xe8\xae\xbe\xe6\x96\x87\xe4\xbb\xb6\xe4\xbf\x9d"
                               "\xe5\xad\x98\xe5\x85\xa8\xe9\x83\xa8\xe5\x8f\x82\xe6\x95\xb0\xe3\x80\x82"),
        juce::String::fromUTF8("\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xa9\xe3\x83\xa0\xe3\x81\xae\xe9\x80\x9f\xe3\x81\x95"
                               "\xe3\x81\xa8\xe3\x83\x94\xe3\x83\x83\xe3\x82\xaf\xe3\x81\xae\xe5\xbc\xb7\xe3\x81\x95"
                               "\xe3\x82\x92\xe8\xaa\xbf\xe6\x95\xb4\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82"
                               "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe3\x81\xaf\xe3\x81\x84"
                               "\xe3\x81\xa4\xe3\x81\xa7\xe3\x82\x82\xe5\x85\x83\xe3\x81\xab\xe6\x88\xbb\xe3\x81\x9b"
                               "\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82"),
        "Strings are modelled in real time; every preset file keeps the whole instrument.",
        juce::String::fromUTF8("CPU \xe8\xb4\x9f\xe8\xbd\xbd 50% \xe2\x80\x94 \xe9\x9f\xb3\xe8\x89\xb2 Neck/Bridge "
                               "\xe6\x8b\xbe\xe9\x9f\xb3\xe5\x99\xa8\xe6\xb7\xb7\xe5\x90\x88\xe3\x80\x82"),
    };
    for (const auto maxWidth : { 90.0f, 160.0f })
        for (const auto& text : texts)
        {
            SCOPED_TRACE(text + " @ " + juce::String(maxWidth));
            juce::AttributedString attributed;
            attributed.append(text, font, juce::Colours::white);
            const auto broken = breakLinesToFit(attributed, maxWidth).getText();
            const auto lines = juce::StringArray::fromLines(broken);
            // Guards the checks below: with a single line nothing would have been wrapped.
            EXPECT_GT(lines.size(), 1);
            for (const auto& line : lines)
            {
                EXPECT_LE(font.getStringWidthFloat(line), maxWidth + 0.01f) << line;
                EXPECT_FALSE(line.startsWith(fullStop)) << line;
            }
            // Breaking may only insert newlines or put them in place of spaces. With both removed,
            // the text must be unchanged, so no character is lost, repeated or reordered.
            EXPECT_EQ(broken.removeCharacters(" \n"), text.removeCharacters(" "));
            // The layout step must keep exactly these breaks; a second wrap of its own would raise
            // the line count.
            EXPECT_EQ(layoutWrappedText(attributed, maxWidth).getNumLines(), lines.size());
        }
}

// A word wider than the line keeps its own line and overflows it; a text that fits is untouched.
TEST(TextWrap, UnbreakableWordsOverflowAndShortTextsStay)
{
    Style style;
    const auto font = makeUiFont(style, UiFontRole::Latin, 14.0f);
    juce::AttributedString attributed;
    attributed.append("a Superlongunbreakableword b", font, juce::Colours::white);
    // The spaces around the long word become newlines, so no line starts or ends with a blank, and
    // the short words do not share the overflowing line.
    EXPECT_EQ(breakLinesToFit(attributed, 40.0f).getText(), "a\nSuperlongunbreakableword\nb");
    EXPECT_EQ(breakLinesToFit(attributed, 1000.0f).getText(), attributed.getText());
}

TEST(TextWrap, LongChineseTooltipWrapsAtTheTooltipWidth)
{
    Style style;
    juce::String tip;
    for (int i = 0; i < 40; ++i)
        tip += chinese;
    // The tip is 40 copies of a four-character word, 160 characters with no space to break at. The
    // 2000-pixel screen area is large enough not to limit the result itself.
    const auto bounds = style.getTooltipBounds(tip, { 10, 10 }, { 0, 0, 2000, 2000 });
    EXPECT_LE(bounds.getWidth(), 400 + 14);
    // The width limit alone would also accept text cut off after one line; a height of at least 4
    // * 13 = 52 pixels requires the lines to be stacked.
    EXPECT_GE(bounds.getHeight(), 4 * 13);
}

TEST(UiFonts, FitFontToWidthShrinksOnlyWhatIsTooWide)
{
    Style style;
    const auto font = makeUiFont(style, UiFontRole::Text, 20.0f);
    // Mixes Latin and Chinese, so the measured width includes glyphs that come from the fallback
    // face.
    const auto wide = "Clean Stratocaster Neck Pickup " + chinese;
    struct Row
    {
        const char* name;
        juce::String text;
        float maxWidth;
    };
    // clang-format off
    const Row rows[] = {
        { "fits", "Strum", 200.0f },   { "too wide", wide, 120.0f },   { "far too wide", wide, 25.0f },
        { "empty", {}, 10.0f },        { "zero width", wide, 0.0f },   { "negative width", wide, -5.0f },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto fitted = fitFontToWidth(font, row.text, row.maxWidth);
        const auto natural = measureTextWidth(font, row.text);
        // The expected outcome follows from the measured width, not from a flag in the row. A text
        // that already fits must return the font unchanged, not merely one close to it.
        if (natural <= row.maxWidth || row.text.isEmpty())
        {
            EXPECT_EQ(fitted, font);
            continue;
        }
        EXPECT_LT(fitted.getHeight(), font.getHeight());
        EXPECT_EQ(fitted.getTypefacePtr(), font.getTypefacePtr());
        // One percent of slack allows 121.2 pixels for a limit of 120. With a limit of zero or
        // less no visible text can fit, so only a nearly vanished height is required.
        if (row.maxWidth > 0.0f)
            EXPECT_LE(measureTextWidth(fitted, row.text), row.maxWidth * 1.01f);
        else
            EXPECT_LT(fitted.getHeight(), 0.2f); // a tiny font, never a division by zero
    }
}

// Styled texts: an empty text draws nothing, lines sit 1.2 sizes apart, the edited mark follows
// the last line, and fitting keeps a long name inside its area.
TEST(UiFonts, StyledTextPlacesLinesMarkAndFit)
{
    Style style;
    // The image is 400 pixels wide while the area ends at x = 170, which leaves room for
    // overflowing text to show up as ink.
    const juce::Rectangle<float> area(10.0f, 10.0f, 160.0f, 60.0f);
    auto draw = [&](const juce::String& text, PanelTextStyle textStyle, bool mark, bool fit) {
        return render_probe::render(400, 80, [&](juce::Graphics& g) {
            drawStyledText(style, g, text, textStyle, juce::Colours::white, juce::Justification::centredLeft, area,
                           mark, fit);
        });
    };

    // Mark and fitting are both on, so this also shows that an empty text gets no edited mark.
    EXPECT_EQ(render_probe::countInk(draw({}, PanelTextStyle::PresetName, true, true)), 0);

    // Two lines of one capital: their ink tops lie exactly one line spacing apart.
    const auto twoLines = draw("H\nH", PanelTextStyle::PickupLabel, false, false);
    const auto firstTop = render_probe::inkBounds(twoLines).getY();
    // Cuts 12 rows below the first capital's top: past the foot of a capital at size 15, yet above
    // the second line, which is due 18 rows down. The cropped image counts from zero, so the
    // offset is added back below.
    const auto secondLine = twoLines.getClippedImage({ 0, firstTop + 12, 400, 80 - firstTop - 12 });
    const auto secondTop = firstTop + 12 + render_probe::inkBounds(secondLine).getY();
    EXPECT_NEAR(secondTop - firstTop, 1.2f * 15.0f, 1.0f);
    // The first baseline, where the capital's foot stands, lies one size below the area's top.
    const auto firstLine = twoLines.getClippedImage({ 0, 0, 400, firstTop + 12 });
    // The bottom of the bounds is the row just after the last ink, so the expected 10 + 15 = 25
    // means that the capital's last row is 24.
    EXPECT_NEAR(float(render_probe::inkBounds(firstLine).getBottom()), area.getY() + 15.0f, 1.0f);

    const auto plain = render_probe::inkBounds(draw("Preset", PanelTextStyle::PresetName, false, false));
    const auto marked = render_probe::inkBounds(draw("Preset", PanelTextStyle::PresetName, true, false));
    // Both texts start at the same left edge, so the extra reach on the right comes from the mark
    // alone.
    EXPECT_GE(marked.getRight(), plain.getRight() + 5);

    const juce::String longName = "Clean Stratocaster Neck Pickup Blend";
    const auto overflowing = render_probe::inkBounds(draw(longName, PanelTextStyle::PresetName, false, false));
    const auto fitted = render_probe::inkBounds(draw(longName, PanelTextStyle::PresetName, false, true));
    // Proves first that the name is too long without fitting; otherwise the check on the fitted
    // one would pass for any text.
    EXPECT_GT(float(overflowing.getRight()), area.getRight());
    // Fitting keeps 20 pixels of the area's width free even when no mark is drawn: 160 - 20 leaves
    // 140, plus 2 for soft glyph edges.
    EXPECT_LE(float(fitted.getWidth()), area.getWidth() - 20.0f + 2.0f);
}

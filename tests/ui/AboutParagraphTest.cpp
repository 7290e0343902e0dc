#include "AboutTestSupport.h"

#include "editor/look/Style.h"
#include "editor/text/UiFonts.h"
#include "ui/about/AboutLinks.h"
#include "ui/about/AboutParagraph.h"
#include "ui/files/EmbeddedResources.h"

#include <gtest/gtest.h>

namespace
{
using tg::ui::AboutElement;
using tg::ui::UiLanguage;

const juce::String supportUrl = "https://korvex-tonemarch.example.com/support/torvale-guitar";

juce::var embeddedLayout()
{
    int size = 0;
    const char* data = findResourceByFilename("KragAboutLayout.json", size);
    return juce::JSON::parse(juce::String::fromUTF8(data, size));
}

struct LanguageCase
{
    UiLanguage language;
    const char* supportPhrase; // UTF-8
};

// clang-format off
const LanguageCase languages[] = {
    { UiLanguage::English, "official support page" },
    { UiLanguage::SimplifiedChinese, "\xe5\xae\x98\xe6\x96\xb9\xe7\xbd\x91\xe7\xab\x99\xe6\x94\xaf\xe6\x8c\x81" },
    { UiLanguage::Japanese,
      "\xe5\x85\xac\xe5\xbc\x8f\xe3\x82\xb5\xe3\x83\x9d\xe3\x83\xbc\xe3\x83\x88\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8" },
};
// clang-format on

AboutElement build(const juce::var& element, const tg::ui::Style& style)
{
    AboutElement paragraph;
    tg::ui::buildParagraph(paragraph, element, style);
    return paragraph;
}

// A paragraph element of one text (the same in every language) with one link.
juce::var fixtureParagraph(const juce::String& text, const juce::String& phrase, float width, float height,
                           float fontSize, const juce::String& url = supportUrl)
{
    auto* labels = new juce::DynamicObject();
    for (const char* code : { "en", "zh-CN", "ja" })
        labels->setProperty(code, phrase);
    auto* link = new juce::DynamicObject();
    link->setProperty("id", "support");
    link->setProperty("labels", juce::var(labels));
    link->setProperty("url", url);

    auto* element = new juce::DynamicObject();
    element->setProperty("id", "fixture");
    element->setProperty("kind", "paragraph");
    element->setProperty("x", 390);
    element->setProperty("y", 133);
    element->setProperty("width", width);
    element->setProperty("height", height);
    element->setProperty("fontSize", fontSize);
    element->setProperty("color", "#cbd0d5");
    element->setProperty("text", text);
    element->setProperty("links", juce::Array<juce::var> { juce::var(link) });
    return juce::var(element);
}
} // namespace

// In each language the support phrase is found where its text has it and becomes the one link,
// with hit areas inside the paragraph that lie on the phrase's glyphs.
TEST(AboutParagraph, SupportLinkSitsOnItsPhraseInEachLanguage)
{
    tg::ui::Style style;
    const auto element = about_test::layoutElement(embeddedLayout(), "use");
    for (const auto& row : languages)
    {
        SCOPED_TRACE(static_cast<int>(row.language));
        style.language = row.language;
        const auto paragraph = build(element, style);
        const auto phrase = juce::String::fromUTF8(row.supportPhrase);

        ASSERT_EQ(paragraph.links.size(), 1u);
        const auto& link = paragraph.links.front();
        EXPECT_EQ(link.url, supportUrl);
        EXPECT_EQ(link.start, paragraph.text.indexOf(phrase));
        EXPECT_EQ(paragraph.text.substring(link.start, link.end), phrase);

        ASSERT_EQ(paragraph.linkAreas.size(), 1u);
        const auto area = paragraph.linkAreas.front().area;
        EXPECT_TRUE(paragraph.bounds.contains(area));
        const auto phraseWidth =
            tg::ui::measureTextWidth(tg::ui::makeUiFont(style, tg::ui::UiFontRole::Latin, paragraph.fontSize), phrase);
        EXPECT_NEAR(area.getWidth(), phraseWidth, 1.0f);
        // The line's full height: the Chinese and Japanese face stands a little taller at one point size.
        EXPECT_GE(area.getHeight(), paragraph.fontSize - 0.01f);
        EXPECT_LE(area.getHeight(), paragraph.fontSize * 1.2f);
    }
}

// Only the first occurrence of a phrase is a link; an address off the allow-list (a letter-case
// variant, a trailing slash) makes none, while the demonstration address does.
TEST(AboutParagraph, LinksNeedTheirPhraseAndAnAllowedAddress)
{
    tg::ui::Style style;
    const juce::String text = "Visit the page. Then visit the page again.";
    const struct
    {
        juce::String url;
        size_t links;
    } rows[] = {
        { supportUrl, 1 },
        { "zep:demo", 1 },
        { supportUrl.toUpperCase(), 0 },
        { supportUrl + "/", 0 },
        { "javascript:alert(1)", 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.url);
        const auto paragraph = build(fixtureParagraph(text, "the page", 548, 166, 14, row.url), style);
        ASSERT_EQ(paragraph.links.size(), row.links);
        ASSERT_EQ(paragraph.linkAreas.size(), row.links);
        if (row.links == 1)
        {
            EXPECT_EQ(paragraph.links.front().start, text.indexOf("the page"));
        }
    }
    EXPECT_TRUE(build(fixtureParagraph(text, "no such phrase", 548, 166, 14), style).links.empty());
    EXPECT_TRUE(build(fixtureParagraph(text, "", 548, 166, 14), style).links.empty());
}

// Narrowed until the support phrase wraps, each language gives two hit areas on consecutive lines
// that together span the phrase, both opening the same address.
TEST(AboutParagraph, WrappedPhraseGetsOneAreaPerLine)
{
    tg::ui::Style style;
    const auto element = about_test::layoutElement(embeddedLayout(), "use");
    for (const auto& row : languages)
    {
        SCOPED_TRACE(static_cast<int>(row.language));
        style.language = row.language;
        const auto text = tg::ui::aboutElementText(element, row.language);
        const auto phrase = juce::String::fromUTF8(row.supportPhrase);

        AboutElement wrapped;
        for (float width = 548.0f; width > 40.0f && wrapped.linkAreas.size() < 2; width -= 2.0f)
            wrapped = build(fixtureParagraph(text, phrase, width, 1000, 14), style);
        ASSERT_EQ(wrapped.linkAreas.size(), 2u);

        const auto first = wrapped.linkAreas[0].area;
        const auto second = wrapped.linkAreas[1].area;
        EXPECT_EQ(wrapped.linkAreas[0].url, supportUrl);
        EXPECT_EQ(wrapped.linkAreas[1].url, supportUrl);
        EXPECT_GE(second.getY(), first.getBottom() - 0.5f) << "second part on the next line";
        EXPECT_NEAR(second.getX(), wrapped.bounds.getX(), 1.0f) << "the next line starts with the phrase's rest";

        const auto font = tg::ui::makeUiFont(style, tg::ui::UiFontRole::Latin, 14);
        const auto spaceWidth = phrase.containsChar(' ') ? tg::ui::measureTextWidth(font, " ") : 0.0f;
        EXPECT_NEAR(first.getWidth() + second.getWidth(), tg::ui::measureTextWidth(font, phrase) - spaceWidth, 1.5f);
    }
}

// A text that fits keeps its size; one that does not shrinks in steps of 0.25 to the first size
// that fits, and never past the first size of 10 or less.
TEST(AboutParagraph, ShrinksInQuarterStepsToTheFirstSizeThatFits)
{
    tg::ui::Style style;
    const juce::String text = "Torvale Guitar is a physical-modeling electric guitar and bass instrument. "
                              "Provided free by KORVEX Tonemarch. For assistance, visit our official support page.";

    const auto roomy = build(fixtureParagraph(text, "support", 548, 166, 14), style);
    EXPECT_EQ(roomy.fontSize, 14.0f);

    const auto shrunk = build(fixtureParagraph(text, "support", 300, 60, 18), style);
    EXPECT_LT(shrunk.fontSize, 18.0f);
    EXPECT_GT(shrunk.fontSize, 10.0f);
    EXPECT_EQ(std::fmod(18.0f - shrunk.fontSize, 0.25f), 0.0f);
    EXPECT_LE(shrunk.layout.getHeight(), 60.1f);
    const auto oneStepLarger = build(fixtureParagraph(text, "support", 300, 60, shrunk.fontSize + 0.25f), style);
    EXPECT_EQ(oneStepLarger.fontSize, shrunk.fontSize) << "the first fitting size is the one kept";
    EXPECT_GT(build(fixtureParagraph(text, "support", 300, 1000, shrunk.fontSize + 0.25f), style).layout.getHeight(),
              60.1f);

    const struct
    {
        float start;
        float floor;
    } tooLong[] = { { 12.0f, 10.0f }, { 10.6f, 9.85f }, { 10.0f, 10.0f }, { 8.0f, 8.0f } };
    for (const auto& row : tooLong)
    {
        SCOPED_TRACE(row.start);
        EXPECT_FLOAT_EQ(build(fixtureParagraph(text, "support", 300, 5, row.start), style).fontSize, row.floor);
    }
}

// The blank line of the "use" text adds the font's height plus the one-unit English line gap.
TEST(AboutParagraph, EmptyLineAddsFontHeightAndGap)
{
    tg::ui::Style style;
    const auto paragraph = build(about_test::layoutElement(embeddedLayout(), "use"), style);
    const auto secondStart = paragraph.text.indexOf("Provided");
    ASSERT_GT(secondStart, 0);

    float firstBottom = 0.0f;
    float secondTop = -1.0f;
    for (const auto& line : paragraph.layout)
    {
        if (line.stringRange.getStart() < secondStart)
            firstBottom = line.getLineBoundsY().getEnd();
        else if (secondTop < 0.0f)
            secondTop = line.getLineBoundsY().getStart();
    }
    const auto fontHeight = tg::ui::makeUiFont(style, tg::ui::UiFontRole::Latin, paragraph.fontSize).getHeight();
    EXPECT_NEAR(secondTop - firstBottom, 1.0f + fontHeight + 1.0f, 0.01f);
}

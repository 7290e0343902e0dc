/*
 * Checks the About page's embedded artwork and data without opening the page itself. One group of
 * tests holds the link list and the layout JSON to each other: the layout's link addresses must be
 * on the list, and its link phrases must occur in the translated texts. Another checks the raw
 * bytes of the JSON resources. The last loads both logos and the wordmark, fits them into boxes
 * read from the layout and compares two rendered images with stored references.
 */
#include "editor/ReferenceImage.h"
#include "ui/about/AboutLinks.h"
#include "ui/files/EmbeddedResources.h"
#include "ui/about/VectorLogo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// A missing resource gives an empty string, which does not parse to an object, so the callers'
// checks fail instead of reading through a null pointer.
juce::String resourceText(const char* fileName)
{
    int size = 0;
    const char* data = findResourceByFilename(fileName, size);
    return data != nullptr ? juce::String::fromUTF8(data, size) : juce::String();
}

juce::var aboutLayout() { return juce::JSON::parse(resourceText("KragAboutLayout.json")); }

// A property missing from the element reads as 0, so an incomplete element gives an empty or
// misplaced box, not an error.
juce::Rectangle<float> elementBox(const juce::var& element)
{
    return { static_cast<float>(element["x"]), static_cast<float>(element["y"]), static_cast<float>(element["width"]),
             static_cast<float>(element["height"]) };
}

// The About page's fit: scaled to the box keeping proportions, centred in it.
juce::AffineTransform fitLogo(const juce::Rectangle<float>& logoBounds, const juce::Rectangle<float>& box)
{
    // The smaller ratio wins, so neither side overflows. A 200 x 50 logo in a 400 x 76 box gets
    // min(2, 1.52) = 1.52 and becomes 304 x 76.
    const auto s = juce::jmin(box.getWidth() / logoBounds.getWidth(), box.getHeight() / logoBounds.getHeight());
    // Half the spare room centres the logo, and subtracting the scaled origin cancels bounds that
    // don't start at zero. In that example the spare width is 96, so the logo starts 48 units
    // inside the box.
    return juce::AffineTransform::scale(s).translated(
        box.getX() + (box.getWidth() - logoBounds.getWidth() * s) / 2 - logoBounds.getX() * s,
        box.getY() + (box.getHeight() - logoBounds.getHeight() * s) / 2 - logoBounds.getY() * s);
}

void fillLogo(juce::Graphics& g, const tg::ui::VectorLogo& logo, const juce::Rectangle<float>& box)
{
    g.setColour(juce::Colour(0xfff3f1ec));
    const auto transform = fitLogo(logo.bounds, box);
    // One transform, taken from the bounds of the whole logo, serves every path; fitting paths one
    // by one would lose their places relative to each other.
    for (const auto& path : logo.paths)
        g.fillPath(path, transform);
}
} // namespace

TEST(AboutArtwork, AllowListHoldsPlainAddressesOnReservedDomains)
{
    std::set<juce::String> seen;
    for (const char* entry : tg::ui::allowedAboutLinks)
    {
        const juce::String address(entry);
        SCOPED_TRACE(address);
        EXPECT_TRUE(address.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789:/.-")) << "nothing the shell reads";
        // The host ends at the first slash, so a reserved name further along the path cannot
        // satisfy the check below. The leading dot in the suffixes also demands a subdomain.
        const auto host =
            address.fromFirstOccurrenceOf("https://", false, false).upToFirstOccurrenceOf("/", false, false);
        EXPECT_TRUE(address.startsWith("https://") && (host.endsWith(".example.com") || host.endsWith(".example.org")));
        EXPECT_TRUE(seen.insert(address).second) << "listed twice";
        EXPECT_TRUE(tg::ui::isAllowedAboutLink(address));
    }

    // Mostly near misses of a listed address: other letter case, no final slash, extra characters
    // at the end. They show that matching is exact, with no normalising and no prefix rule.
    const char* const refused[] = { "https://KORVEX-tonemarch.example.com/",
                                    "https://korvex-tonemarch.example.com",
                                    "https://video.example.org/channel/mira-holt/",
                                    "zep:demo",
                                    "",
                                    "https://korvex-tonemarch.example.com/;reboot" };
    for (const char* address : refused)
        EXPECT_FALSE(tg::ui::isAllowedAboutLink(address)) << address;
}

TEST(AboutArtwork, LayoutHoldsItsElementsAndOnlyAllowedLinks)
{
    // This local keeps the parsed tree alive while the array pointer below points into it.
    const auto layout = aboutLayout();
    EXPECT_EQ(layout["format"].toString(), "ZEP About Layout");
    const auto* elements = layout["elements"].getArray();
    ASSERT_NE(elements, nullptr);

    juce::StringArray ids;
    for (const auto& element : *elements)
        ids.add(element["id"].toString());
    // Joining the ids checks their order as well as their presence, so adding, removing or moving
    // an element in the layout means changing this list.
    EXPECT_EQ(ids.joinIntoString(" "),
              "title companyLogo divider version buildLabel buildValue platform useHeading use "
              "noticeHeading illustrations aboutSecret studioLogo");

    for (const auto& element : *elements)
    {
        SCOPED_TRACE(element["id"].toString());
        if (element["kind"] == "logo")
        {
            EXPECT_TRUE(tg::ui::isAllowedAboutLink(element["url"].toString()));
            int size = 0;
            EXPECT_NE(findResourceByFilename(element["asset"].toString().toRawUTF8(), size), nullptr);
        }
        if (element["kind"] != "paragraph")
            continue;

        // Each link phrase stands in its language's text, and its address may be opened.
        const auto* links = element["links"].getArray();
        // A paragraph without links still needs a "links" array, if only an empty one.
        ASSERT_NE(links, nullptr);
        for (const auto& link : *links)
        {
            EXPECT_TRUE(tg::ui::isAllowedAboutLink(link["url"].toString()));
            const auto labels = link["labels"];
            EXPECT_TRUE(element["translations"]["en"].toString().contains(labels["en"].toString()));
            EXPECT_TRUE(element["translations"]["ja"].toString().contains(labels["ja"].toString()));
            // Chinese is checked against "zhText" because the page prefers that text to the
            // translations.
            EXPECT_TRUE(element["zhText"].toString().contains(labels["zh-CN"].toString()));
        }
    }
}

TEST(AboutArtwork, JsonResourcesUseCrLfWithoutByteOrderMark)
{
    for (const char* fileName :
         { "KragAboutLayout.json", "KragUiTranslations.json", "KorvexLogo.zepui", "TorvaleLabsLogo.zepui" })
    {
        SCOPED_TRACE(fileName);
        int size = 0;
        const char* data = findResourceByFilename(fileName, size);
        ASSERT_NE(data, nullptr);
        const std::string bytes(data, static_cast<size_t>(size));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the file begins with the mark.
        EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
        size_t lineEnds = 0;
        // Visits each line feed and needs a carriage return right before it; the test i > 0 keeps
        // a leading line feed from reading before the string.
        for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1), ++lineEnds)
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "line end without CR at byte " << i;
        EXPECT_GT(lineEnds, 10u);
        EXPECT_NE(bytes.find("\r\n  \""), std::string::npos) << "two-space indentation";
        EXPECT_TRUE(juce::JSON::parse(juce::String::fromUTF8(data, size)).isObject());
    }
}

// Both logos fill their About-page boxes edge to edge, and the wordmark is outlines only, inside
// the 260 x 58 header corner. The pictures are held against their references about-artwork.png
// and, four times larger, about-artwork-large.png.
TEST(AboutArtwork, LogosAndWordmarkMatchTheirReferences)
{
    // Declared first so that it is destroyed last, after the drawables and images that rely on
    // JUCE's GUI setup.
    juce::ScopedJuceInitialiser_GUI gui;

    tg::ui::VectorLogo company;
    tg::ui::VectorLogo studio;
    tg::ui::loadVectorLogo(company, "KorvexLogo.zepui");
    tg::ui::loadVectorLogo(studio, "TorvaleLabsLogo.zepui");

    const auto layout = aboutLayout();
    juce::Rectangle<float> companyBox;
    juce::Rectangle<float> studioBox;
    for (const auto& element : *layout["elements"].getArray())
    {
        if (element["id"] == "companyLogo")
            companyBox = elementBox(element);
        if (element["id"] == "studioLogo")
            studioBox = elementBox(element);
    }
    // Must come before any fitting, since fitLogo divides by the width and height of these bounds.
    for (const auto* logo : { &company, &studio })
    {
        ASSERT_FALSE(logo->paths.empty());
        ASSERT_FALSE(logo->bounds.isEmpty());
    }
    const auto fitted = [](const tg::ui::VectorLogo& logo, const juce::Rectangle<float>& box) {
        return logo.bounds.transformedBy(fitLogo(logo.bounds, box));
    };
    // The fit never exceeds the box, so a width within 2 units of it shows that the proportions
    // agree. If height were the limit, the logo would fall short here.
    EXPECT_NEAR(fitted(company, companyBox).getWidth(), companyBox.getWidth(), 2.0f);
    EXPECT_NEAR(fitted(studio, studioBox).getWidth(), studioBox.getWidth(), 2.0f);

    const auto svg = resourceText("TorvaleGuitarWordmark.svg");
    // Text elements would be drawn in whatever font the machine has, and the picture would then
    // differ between machines.
    EXPECT_FALSE(svg.contains("<text"));
    auto wordmark = juce::Drawable::createFromImageData(svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    ASSERT_NE(wordmark, nullptr);
    const auto wordmarkBounds = wordmark->getDrawableBounds();
    EXPECT_TRUE(juce::Rectangle<float>(0.0f, 0.0f, 260.0f, 58.0f).contains(wordmarkBounds));
    // An empty or tiny drawable would also lie inside the corner, so a least width is needed too.
    EXPECT_GT(wordmarkBounds.getWidth(), 150.0f);

    // The page's artwork at 1.5 times the design size, then each piece four times larger.
    constexpr float pageScale = 1.5f;
    // The 1000 x 660 design page times 1.5; a change of pageScale needs a new image size and a new
    // reference.
    juce::Image page(juce::Image::ARGB, 1500, 990, true);
    {
        juce::Graphics g(page);
        g.addTransform(juce::AffineTransform::scale(pageScale));
        g.fillAll(juce::Colour(0xff242831));
        g.setColour(juce::Colour(0xff1f1f23));
        g.fillRect(0.0f, 0.0f, 1000.0f, 58.0f);
        wordmark->draw(g, 1.0f);
        fillLogo(g, company, companyBox);
        fillLogo(g, studio, studioBox);
    }
    EXPECT_TRUE(reference_image::matchesReference(page, "about-artwork.png"));

    constexpr float zoom = 4.0f;
    juce::Image large(juce::Image::ARGB, 1700, 840, true);
    {
        juce::Graphics g(large);
        g.fillAll(juce::Colour(0xff242831));
        g.addTransform(juce::AffineTransform::scale(zoom));
        g.setColour(juce::Colour(0xff1f1f23));
        // Bar and wordmark are both moved by (10, 8), so the wordmark keeps its place in the
        // header corner. At zoom 4 the image shows 425 x 210 units, which holds all three pieces.
        g.fillRect(10.0f, 8.0f, 260.0f, 58.0f);
        wordmark->draw(g, 1.0f, juce::AffineTransform::translation(10.0f, 8.0f));
        fillLogo(g, company, { 10.0f, 80.0f, 400.0f, 76.0f });
        fillLogo(g, studio, { 10.0f, 170.0f, 390.0f, 32.77f });
    }
    EXPECT_TRUE(reference_image::matchesReference(large, "about-artwork-large.png"));
}

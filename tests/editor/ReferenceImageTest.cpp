#include "editor/look/PanelPalette.h"
#include "editor/look/Style.h"
#include "editor/text/UiFonts.h"
#include "ReferenceImage.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

namespace
{
// A strip of panel drawing: a divider as faint as the panel's, two pickup-coloured dots and a
// caption, each of which a fault can move, recolour or cut.
struct Scene
{
    float shift = 0.0f; // sub-pixel offset of the whole drawing
    float dividerY = 12.0f;
    bool coloursSwapped = false;
    const char* caption = "String keys";
};

juce::Image draw(const tg::ui::Style& style, const Scene& scene)
{
    return render_probe::render(170, 48, [&](juce::Graphics& g) {
        g.fillAll(juce::Colour(0xff202429));
        g.addTransform(juce::AffineTransform::translation(scene.shift, scene.shift));
        g.setColour(PanelPalette::panelOutline);
        g.fillRect(10.0f, scene.dividerY, 150.0f, 1.0f);
        g.setColour(scene.coloursSwapped ? PanelPalette::panelAccent : PanelPalette::panelAccentYellow);
        g.fillEllipse(10.0f, 22.0f, 12.0f, 12.0f);
        g.setColour(scene.coloursSwapped ? PanelPalette::panelAccentYellow : PanelPalette::panelAccent);
        g.fillEllipse(28.0f, 22.0f, 12.0f, 12.0f);
        g.setColour(PanelPalette::panelMutedText);
        g.setFont(tg::ui::makeUiFont(style, tg::ui::UiFontRole::Latin, 12.0f));
        g.drawText(scene.caption, 48, 19, 110, 18, juce::Justification::centredLeft, false);
    });
}
} // namespace

// The tolerance takes antialiasing jitter (the drawing a hundredth of a pixel off) and
// refuses a divider moved by one pixel, swapped colours and one glyph missing from a caption.
TEST(ReferenceImage, ToleranceTakesJitterAndRefusesVisibleFaults)
{
    tg::ui::Style style;
    const auto reference = draw(style, {});
    const struct
    {
        const char* name;
        Scene scene;
        bool passes;
    } cases[] = {
        { "the same drawing", {}, true },
        { "0.01 pixel off", { 0.01f }, true },
        { "0.01 pixel the other way", { -0.01f }, true },
        { "divider a pixel lower", { 0.0f, 13.0f }, false },
        { "colours swapped", { 0.0f, 12.0f, true }, false },
        { "last glyph missing", { 0.0f, 12.0f, false, "String key" }, false },
    };
    for (const auto& c : cases)
    {
        const auto difference = reference_image::compare(draw(style, c.scene), reference);
        EXPECT_EQ(difference.differingPixels <= reference_image::differingPixelCap, c.passes)
            << c.name << ": " << difference.differingPixels << " pixels, up to " << difference.largestChannelDifference
            << " levels";
    }
}

// A picture that does not match names itself, its difference picture and the reference, and
// both pictures are on disk.
TEST(ReferenceImage, FailureWritesAndNamesThePictureAndItsDifference)
{
    tg::ui::Style style;
    if (!reference_image::recording())
    {
        const auto result = reference_image::matchesReference(draw(style, { 0.0f, 13.0f }), "reference-image.png");
        ASSERT_FALSE(result);
        const auto picture = reference_image::reviewFolder().getChildFile("reference-image.png");
        const auto difference = reference_image::reviewFolder().getChildFile("reference-image-diff.png");
        const juce::String message(result.message());
        EXPECT_TRUE(message.contains(picture.getFullPathName())) << message;
        EXPECT_TRUE(message.contains(difference.getFullPathName())) << message;
        EXPECT_TRUE(message.contains("tests/references/reference-image.png")) << message;
        const auto written = juce::ImageFileFormat::loadFrom(picture);
        EXPECT_EQ(reference_image::compare(written, draw(style, { 0.0f, 13.0f })).differingPixels, 0);
        const auto marked = juce::ImageFileFormat::loadFrom(difference);
        ASSERT_TRUE(marked.isValid());
        EXPECT_EQ(marked.getPixelAt(80, 12), juce::Colour(0xffff00ff));
        EXPECT_NE(marked.getPixelAt(80, 5), juce::Colour(0xffff00ff));
    }
    EXPECT_TRUE(reference_image::matchesReference(draw(style, {}), "reference-image.png"));
}

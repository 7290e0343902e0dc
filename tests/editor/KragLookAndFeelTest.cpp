/*
 * Drives the panel's look-and-feel straight through its drawing and layout calls and judges the
 * result by pixels, fonts and bounds, with no editor or window open. Each test builds its own
 * look-and-feel, walks a small table of sizes and hands a bare JUCE widget to one or two calls.
 * Drawing goes into an offscreen image, which is then sampled at fixed points or counted for ink
 * against the paper colour. SCOPED_TRACE or a streamed width names the failing row.
 */
#include "editor/look/KragLookAndFeel.h"
#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour pixelAt(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }
} // namespace

// A toggle only 24 pixels wide or less shows its mark alone; a wider one adds its caption.
TEST(KragLookAndFeel, ToggleCaptionOnlyWhenWiderThanTheMark)
{
    KragLookAndFeel lookAndFeel;
    for (const int width : { 20, 24, 25, 160 })
    {
        SCOPED_TRACE(width);
        juce::ToggleButton toggle("Strum");
        toggle.setBounds(0, 0, width, 22);
        // The image stays 200 pixels wide whatever the toggle's width, so a caption spilling past
        // the toggle's right edge would be counted too.
        const auto image = render_probe::render(
            200, 22, [&](juce::Graphics& g) { lookAndFeel.drawToggleButton(g, toggle, false, false); });
        EXPECT_GT(render_probe::countInk(image, render_probe::paper, { 0, 0, 21, 21 }), 100);
        // Looks from x = 21, just right of the mark, to the image's edge. Of the four widths only
        // 160 must leave ink there; at 25 the area must still be blank.
        EXPECT_EQ(render_probe::countInk(image, render_probe::paper, { 21, 0, 179, 22 }) > 0, width >= 40);
    }
}

// The guitar model box is a translucent black face from 41 pixels up and an ordinary field below.
TEST(KragLookAndFeel, GuitarModelBoxFaceDependsOnItsHeight)
{
    KragLookAndFeel lookAndFeel;
    const auto paper = juce::Colours::grey;
    // Alpha 0x66 is 102 of 255, or 40 percent black, so the grey paper's 128 comes out near 77.
    // Rounding in the blend is why the channels below are compared within 1.
    const auto translucentFace = paper.overlaidWith(juce::Colour(0x66000000));
    struct Row
    {
        const char* name;
        int height;
        bool translucent;
    };
    // 41 and 40 pin the height limit from both sides; the 60-pixel pickup box shows that height
    // alone isn't enough, the name must match as well.
    const Row rows[] = { { "Guitar model", 41, true },
                         { "Guitar model", 60, true },
                         { "Guitar model", 40, false },
                         { "Pickup type", 60, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name) + " " + juce::String(row.height));
        juce::ComboBox box(row.name);
        box.setBounds(0, 0, 200, row.height);
        juce::Image image(juce::Image::RGB, 200, row.height, true);
        {
            // The graphics context ends with this block, so drawing is complete before the pixels
            // are read.
            juce::Graphics g(image);
            g.fillAll(paper);
            lookAndFeel.drawComboBox(g, 200, row.height, false, 0, 0, 0, 0, box);
        }
        const auto face = pixelAt(image, 60, row.height / 2);
        const auto expected = row.translucent ? translucentFace : PanelPalette::panelField;
        EXPECT_NEAR(face.getRed(), expected.getRed(), 1);
        EXPECT_NEAR(face.getBlue(), expected.getBlue(), 1);
        // Only the ordinary field has its arrow.
        EXPECT_EQ(pixelAt(image, 200 - 12, row.height / 2) != face, !row.translucent);
    }
}

// A slider position outside the track puts the thumb at the track's end with an empty or full
// value part.
TEST(KragLookAndFeel, SliderThumbStaysOnTheTrack)
{
    KragLookAndFeel lookAndFeel;
    juce::Slider slider;
    struct Row
    {
        // A pixel coordinate along the track, as JUCE passes it to the drawing call, not a slider
        // value.
        float position;
        int thumbX;
        juce::Colour valueNearRightEnd;
    };
    // The thumb's centre stops 8 pixels from either end: x = 8 on the left, 200 - 8 = 192 on the
    // right.
    const Row rows[] = { { -500.0f, 8, juce::Colour(0xff11151b) }, { 5000.0f, 192, PanelPalette::panelAccentYellow } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.position);
        const auto image = render_probe::render(200, 20, [&](juce::Graphics& g) {
            lookAndFeel.drawLinearSlider(g, 0, 0, 200, 20, row.position, 0.0f, 0.0f, juce::Slider::LinearHorizontal,
                                         slider);
        });
        EXPECT_EQ(pixelAt(image, row.thumbX, 10), juce::Colours::white);
        EXPECT_EQ(pixelAt(image, 100, 10),
                  row.position < 0.0f ? juce::Colour(0xff11151b) : PanelPalette::panelAccentYellow);
        // Sampled at x = 170, because at 192 the white thumb would hide the value part.
        EXPECT_EQ(pixelAt(image, 200 - 30, 10), row.valueNearRightEnd);
    }
}

TEST(KragLookAndFeel, ComboBoxFontsAndTextPlacement)
{
    KragLookAndFeel lookAndFeel;
    struct Row
    {
        const char* name;
        int height;
        // Follows the box height for the pickup rows, but stays 19 * 1.362 = 25.878 for the guitar
        // model at both heights.
        float fontHeight;
    };
    // clang-format off
    const Row rows[] = {
        { "Pickup type", 20, 11.0f },   { "Pickup type", 30, 11.4f },          { "Pickup type", 40, 14.0f },
        { "Guitar model", 30, 19.0f * 1.362f }, { "Guitar model", 60, 19.0f * 1.362f },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name) + " " + juce::String(row.height));
        juce::ComboBox box(row.name);
        box.setLookAndFeel(&lookAndFeel);
        box.setBounds(0, 0, 180, row.height);
        const auto font = lookAndFeel.getComboBoxFont(box);
        EXPECT_NEAR(font.getHeight(), row.fontHeight, 1e-3f);

        juce::Label label;
        lookAndFeel.positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), box.getLocalBounds());
        EXPECT_EQ(label.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ(label.getFont(), font);
        // JUCE expects no component to still refer to a look-and-feel when that is destroyed.
        box.setLookAndFeel(nullptr);
    }
}

// A button narrower than its 2-pixel margins draws nothing outside itself.
TEST(KragLookAndFeel, TinyButtonsDrawNoNegativeArea)
{
    KragLookAndFeel lookAndFeel;
    for (const int width : { 0, 3 })
    {
        juce::TextButton button("Save");
        button.setBounds(0, 0, width, 20);
        const auto image = render_probe::render(40, 20, [&](juce::Graphics& g) {
            // Moves the button to x = 10, so ink left of it lands on paper instead of being cut
            // off at the image's edge.
            g.setOrigin(10, 0);
            lookAndFeel.drawButtonBackground(g, button, juce::Colours::red, false, false);
            lookAndFeel.drawButtonText(g, button, false, false);
        });
        // Covers x = 0 to 10. Column 10 lies inside the 2-pixel left margin, so it must stay blank
        // even for the 3-pixel button, which spans 10 to 12.
        EXPECT_EQ(render_probe::countInk(image, render_probe::paper, { 0, 0, 11, 20 }), 0) << width;
        EXPECT_EQ(render_probe::countInk(image, render_probe::paper, { 14, 0, 26, 20 }), 0) << width;
    }
}

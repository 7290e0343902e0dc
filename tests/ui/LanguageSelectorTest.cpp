/*
 * Drives a LanguageSelector through its layout, its clicks and its drawn pixels. Clicking and
 * lighting are separate: a click only reports through onLanguageChange, and the lit button changes
 * when setLanguageInForce is called, so whoever owns the selector has to make that call. A new
 * selector has English lit, which the click and drawing tests rely on. Buttons are reached by
 * component id, with 0 for English, 1 for Chinese and 2 for Japanese.
 */
#include "AboutTestSupport.h"

#include "editor/EditorDriver.h"
#include "editor/RenderProbe.h"
#include "editor/look/Style.h"
#include "ui/language/LanguageSelector.h"

#include <gtest/gtest.h>

namespace
{
using tg::ui::LanguageSelector;
using tg::ui::UiLanguage;

// Looks among direct children only, so the buttons must not be nested deeper. The index must be 0
// to 2, because the result is dereferenced at once.
juce::Button& choice(LanguageSelector& selector, int index)
{
    return *dynamic_cast<juce::Button*>(selector.findChildWithID("tg-language-" + juce::String(index)));
}
} // namespace

// Integer thirds that always add up to the width, each button the full height.
TEST(LanguageSelector, ButtonsSplitTheWidthInIntegerThirds)
{
    tg::ui::Style style;
    LanguageSelector selector(style);
    const juce::String captions[] = { "EN", juce::String::fromUTF8("\xe4\xb8\xad"),
                                      juce::String::fromUTF8("\xe6\x97\xa5") };
    // Left edges are i * width / 3 rounded down, and each button runs to the next edge. For 116
    // the edges are 0, 38 and 77, giving widths 38, 39 and 39; for 2 the first button gets no
    // width at all.
    const struct
    {
        int width;
        int xs[3];
        int widths[3];
    } rows[] = {
        { 116, { 0, 38, 77 }, { 38, 39, 39 } }, { 174, { 0, 58, 116 }, { 58, 58, 58 } },
        { 100, { 0, 33, 66 }, { 33, 33, 34 } }, { 2, { 0, 0, 1 }, { 0, 1, 1 } },
        { 0, { 0, 0, 0 }, { 0, 0, 0 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        selector.setSize(row.width, 25);
        for (int i = 0; i < 3; ++i)
        {
            auto& button = choice(selector, i);
            EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(row.xs[i], 0, row.widths[i], 25)) << i;
            EXPECT_EQ(button.getName(), captions[i]);
        }
    }
}

// A click reports its language, also on the lit button, and lights nothing by itself.
TEST(LanguageSelector, ClicksReportWithoutLighting)
{
    tg::ui::Style style;
    LanguageSelector selector(style);
    selector.setSize(116, 25);
    juce::Array<UiLanguage> reported;
    selector.onLanguageChange = [&](UiLanguage language) { reported.add(language); };
    editor_driver::Window window(selector);
    // A failed ASSERT inside a lambda leaves only the lambda, so the checks after the call still
    // run.
    const auto clickChoice = [&](int index) {
        auto& button = choice(selector, index);
        ASSERT_EQ(window.clickOn(button), &button);
    };

    clickChoice(1);
    EXPECT_EQ(reported, juce::Array<UiLanguage>(UiLanguage::SimplifiedChinese));
    // Chinese was clicked, but English stays lit until the selector is told otherwise.
    EXPECT_TRUE(choice(selector, 0).getToggleState());
    EXPECT_FALSE(choice(selector, 1).getToggleState());

    clickChoice(0);
    EXPECT_EQ(reported.getLast(), UiLanguage::English) << "the lit button still calls back";
    EXPECT_EQ(reported.size(), 2);

    selector.setLanguageInForce(UiLanguage::SimplifiedChinese);
    EXPECT_EQ(reported.size(), 2) << "lighting does not call back";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(choice(selector, i).getToggleState(), i == 1);
}

// The captions draw at any size, the lit one in the accent colour; Chinese and Japanese captions
// come from the CJK face.
TEST(LanguageSelector, CaptionsDrawAtEachSize)
{
    tg::ui::Style style;
    LanguageSelector selector(style);
    for (const int height : { 25, 50 })
    {
        SCOPED_TRACE(height);
        // Keeps the 116 by 25 proportions: height 50 gives width 232.
        selector.setSize(116 * height / 25, height);
        const auto image = render_probe::snapshot(selector);
        for (int i = 0; i < 3; ++i)
        {
            // The lit first button has a lighter background than the other two, and ink is counted
            // against each button's own.
            const juce::Colour background(i == 0 ? 0xff343a40 : 0xff202327);
            // Trimming a fifth of the height from each side, 5 pixels at height 25, keeps the
            // button's edges out of the count. The minimum grows with the height.
            EXPECT_GT(render_probe::countInk(image, background, choice(selector, i).getBounds().reduced(height / 5)),
                      height)
                << i;
        }
        bool accent = false;
        // High green with low red rules out greys, so neither the backgrounds nor a white or grey
        // caption can pass for the accent. Only the first third, the English button, is searched.
        for (int y = 0; y < height && !accent; ++y)
            for (int x = 0; x < selector.getWidth() / 3 && !accent; ++x)
                accent = image.getPixelAt(x, y).getGreen() > 0xc0 && image.getPixelAt(x, y).getRed() < 0x90;
        EXPECT_TRUE(accent) << "English, in force, lit in the accent colour";
    }
}

#include "editor/widgets/AboutButton.h"
#include "editor/look/KragLookAndFeel.h"
#include "editor/widgets/ModelArrow.h"
#include "editor/widgets/NavigationButton.h"
#include "editor/look/PanelPalette.h"
#include "editor/widgets/SectionTab.h"
#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "EditorDriver.h"
#include "RenderProbe.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using widget_driver::mouseEvent;

// Only a plain left press released inside, without moving 6 pixels or leaving, clicks; a
// disabled parent blocks the click.
TEST(AboutButton, ClicksOnlyOnAStillLeftPress)
{
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    struct Row
    {
        const char* gesture;
        juce::ModifierKeys mods;
        std::vector<juce::Point<float>> drags;
        bool exitsAndReturns;
        juce::Point<float> release;
        bool juceSawDrag;
        bool parentEnabled;
        bool clicks;
    };
    const Row rows[] = {
        { "click", left, {}, false, { 10, 10 }, false, true, true },
        { "small wobble", left, { { 13, 13 } }, false, { 13, 13 }, false, true, true },
        { "six pixels", left, { { 16, 10 } }, false, { 16, 10 }, false, true, false },
        { "out and back", left, { { 10, -5 }, { 10, 10 } }, false, { 10, 10 }, false, true, false },
        { "exit and return", left, {}, true, { 10, 10 }, false, true, false },
        { "JUCE saw a drag", left, {}, false, { 10, 10 }, true, true, false },
        { "release outside", left, {}, false, { 10, 50 }, false, true, false },
        { "right button", juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), {}, false, { 10, 10 }, false, true, false },
        { "middle button", juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), {}, false, { 10, 10 }, false, true, false },
        { "parent disabled", left, {}, false, { 10, 10 }, false, false, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gesture);
        juce::Component panel;
        AboutButton button;
        makeAboutButton(button, "About");
        EXPECT_EQ(button.getName(), "About");
        EXPECT_EQ(button.getButtonText(), "About");
        panel.addAndMakeVisible(button);
        button.setBounds(0, 0, 100, 40);
        panel.setEnabled(row.parentEnabled);
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };

        const juce::Point<float> press(10, 10);
        button.mouseEnter(mouseEvent(button, press, {}));
        EXPECT_TRUE(button.isHovered());
        button.mouseDown(mouseEvent(button, press, row.mods, press));
        for (const auto p : row.drags)
            button.mouseDrag(mouseEvent(button, p, row.mods, press));
        if (row.exitsAndReturns)
        {
            button.mouseExit(mouseEvent(button, { 10, 60 }, row.mods, press));
            EXPECT_FALSE(button.isHovered());
            button.mouseEnter(mouseEvent(button, press, row.mods, press));
        }
        button.mouseUp(mouseEvent(button, row.release, row.mods, press, row.juceSawDrag));
        EXPECT_EQ(clicks, row.clicks ? 1 : 0);
        EXPECT_EQ(button.isHovered(), row.release.y < 40.0f);
    }
}

// The same rules for gestures played through a window: JUCE's own dispatch decides what
// reaches the button and reports a press that moved 4 pixels as dragged.
TEST(AboutButton, ClicksOnlyOnAStillLeftPressThroughTheWindow)
{
    struct Row
    {
        const char* gesture;
        juce::ModifierKeys button;
        std::vector<juce::Point<float>> drags;
        bool parentEnabled;
        bool clicks;
    };
    const auto left = editor_driver::leftButton;
    const Row rows[] = {
        { "click", left, {}, true, true },
        { "small wobble", left, { { 12, 11 } }, true, true },
        { "JUCE saw a drag", left, { { 15, 10 } }, true, false },
        { "six pixels", left, { { 16, 10 } }, true, false },
        { "out and back", left, { { 10, -5 }, { 10, 10 } }, true, false },
        { "release outside", left, { { 10, 50 } }, true, false },
        { "right button", editor_driver::rightButton, {}, true, false },
        { "middle button", juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), {}, true, false },
        { "parent disabled", left, {}, false, false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gesture);
        juce::Component panel;
        panel.setSize(200, 100);
        juce::Component holder;
        holder.setBounds(0, 20, 200, 80);
        panel.addAndMakeVisible(holder);
        AboutButton button;
        makeAboutButton(button, "About");
        holder.addAndMakeVisible(button);
        button.setBounds(0, 0, 100, 40);
        holder.setEnabled(row.parentEnabled);
        int clicks = 0;
        button.onClick = [&clicks] { ++clicks; };

        editor_driver::Window window(panel);
        const juce::Point<float> offset(0, 20);
        window.move(offset + juce::Point<float>(10, 10));
        EXPECT_TRUE(button.isHovered());
        window.press(offset + juce::Point<float>(10, 10), row.button);
        for (const auto p : row.drags)
            window.move(offset + p);
        window.release();
        EXPECT_EQ(clicks, row.clicks ? 1 : 0);
    }
}

// Tabs scale caption and underline with their height; the page button of the current page carries
// an accent bar along its top.
TEST(SectionTabAndNavigationButton, MarkTheSelectedOne)
{
    KragLookAndFeel lookAndFeel;
    struct Row
    {
        int height;
        bool on;
        int underline;
    };
    for (const auto& row : { Row{ 37, true, 2 }, Row{ 37, false, 2 }, Row{ 18, true, 1 } })
    {
        SCOPED_TRACE(juce::String(row.height) + (row.on ? " on" : " off"));
        std::unique_ptr<SectionTab> tab;
        makeSectionTab(tab, "Performance", &lookAndFeel);
        tab->setBounds(0, 0, 157, row.height);
        tab->setToggleState(row.on, juce::dontSendNotification);
        const auto image = render_probe::snapshot(*tab);
        const auto line = row.on ? PanelPalette::panelAccent : PanelPalette::panelOutline;
        for (int y = 0; y < row.height; ++y)
            EXPECT_EQ(image.getPixelAt(2, y) == line, y >= row.height - row.underline) << y;
        EXPECT_GT(render_probe::countInk(image, render_probe::paper, { 0, 0, 157, row.height - row.underline }), 30);
    }

    for (const bool on : { true, false })
    {
        NavigationButton button("BASIC", lookAndFeel);
        button.setBounds(0, 0, 200, 30);
        button.setToggleState(on, juce::dontSendNotification);
        const auto image = render_probe::snapshot(button);
        EXPECT_EQ(image.getPixelAt(100, 1) == PanelPalette::panelAccent, on);
        EXPECT_EQ(image.getPixelAt(100, 2), juce::Colour(0xff181c21));
    }
}

TEST(ModelArrow, PointsItsWay)
{
    for (const bool forward : { true, false })
    {
        ModelArrow arrow(forward);
        arrow.setBounds(0, 0, 40, 45);
        const auto image = render_probe::snapshot(arrow);
        // The base is the tall side: ink reaches higher near the base than near the tip.
        const int baseX = forward ? 15 : 25;
        const int tipX = forward ? 25 : 15;
        EXPECT_GT(render_probe::countInk(image, render_probe::paper, { baseX, 0, 1, 45 }),
                  render_probe::countInk(image, render_probe::paper, { tipX, 0, 1, 45 }) + 6);
    }
}

namespace
{
// How much of `area` a text in `textColour` covers over `background`, in whole pixels: each pixel
// counts by how far antialiasing moved it from the background toward the text colour, so texts
// of different colours compare by the weight of their strokes.
float textCoverage(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                   juce::Colour textColour)
{
    const auto full = textColour.getPerceivedBrightness() - background.getPerceivedBrightness();
    float covered = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            covered += juce::jlimit(0.0f, 1.0f,
                                    (image.getPixelAt(x, y).getPerceivedBrightness() - background.getPerceivedBrightness())
                                        / full);
    return covered;
}

juce::Image paintEditor(juce::AudioProcessorEditor& editor)
{
    return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
}
} // namespace

// The current page's button writes its caption in the bold face: in the painted editor, "BASIC"
// carries clearly heavier strokes on its own page than on another.
TEST(NavigationButton, CurrentPageCaptionIsBoldInThePaintedEditor)
{
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    auto& basicButton = *panel.navigationButtons[0];

    const auto captionCoverage = [&](PanelPage page) {
        panel.showPage(page);
        const auto image = paintEditor(*editor);
        const auto bounds = editor->getLocalArea(&basicButton, basicButton.getLocalBounds());
        const auto caption = bounds.withTrimmedTop(4).reduced(5, 2);
        const bool on = basicButton.getToggleState();
        return textCoverage(image, caption, juce::Colour(0xff181c21),
                            on ? PanelPalette::panelText : PanelPalette::panelMutedText);
    };
    const auto selected = captionCoverage(PanelPage::Basic);
    const auto unselected = captionCoverage(PanelPage::String);
    EXPECT_GT(unselected, 20.0f);
    EXPECT_GT(selected, unselected * 1.25f);
}

// A section tab centres its caption in the whole tab while its enable switch sits at its left
// end, so a caption must stay short enough to keep clear of the switch. Checked in the painted
// editor, in every language, by the first column of caption ink right of each switch.
TEST(SectionTab, FxCaptionsKeepClearOfTheirEnableSwitchInEveryLanguage)
{
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    panel.showPage(PanelPage::FxAndCab);

    constexpr int minimumGap = 4;
    for (const auto language : { tg::ui::UiLanguage::English, tg::ui::UiLanguage::SimplifiedChinese,
                                 tg::ui::UiLanguage::Japanese })
    {
        panel.lookAndFeel.language = language;
        panel.refreshLanguage();
        const auto image = paintEditor(*editor);
        for (size_t s = 0; s < panel.fxEnableToggles.size(); ++s)
        {
            auto& tab = *panel.fxTabs[s];
            auto& toggle = panel.fxEnableToggles[s];
            SCOPED_TRACE(tab.getName() + " in language " + juce::String(static_cast<int>(language)));
            ASSERT_TRUE(tab.isVisible() && toggle.isVisible());
            const auto tabArea = editor->getLocalArea(&tab, tab.getLocalBounds());
            const auto toggleArea = editor->getLocalArea(&toggle, toggle.getLocalBounds());
            const auto background = image.getPixelAt(tabArea.getX() + 2, tabArea.getY() + 2);
            // The caption band above the underline, from the switch's right edge to the tab's end.
            const juce::Rectangle<int> band(toggleArea.getRight(), tabArea.getY() + 1,
                                            tabArea.getRight() - toggleArea.getRight(), tabArea.getHeight() - 8);
            int firstInk = -1;
            for (int x = band.getX(); x < band.getRight() && firstInk < 0; ++x)
                for (int y = band.getY(); y < band.getBottom(); ++y)
                    if (image.getPixelAt(x, y) != background)
                    {
                        firstInk = x;
                        break;
                    }
            ASSERT_GE(firstInk, 0) << "no caption drawn";
            EXPECT_GE(firstInk - toggleArea.getRight(), minimumGap);
        }
    }
}

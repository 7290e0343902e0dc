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
#include "PanelFixture.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The About button of the real editor, played through its window: only a plain left press
// released inside, without moving 6 pixels or leaving, opens the About page; a disabled panel
// blocks the click. JUCE's own dispatch already reports a press that moved 4 screen pixels as
// dragged; with the editor at half size a 3-pixel move is 6 of the panel's pixels and JUCE's
// rule stays silent, so the button's own rules show.
TEST(AboutButton, ClicksOnlyOnAStillLeftPress)
{
    const auto left = editor_driver::leftButton;
    struct Row
    {
        const char* gesture;
        bool halfSize;
        juce::ModifierKeys button;
        juce::Point<float> press;              // panel coordinates; the button covers (0, 0, 259, 58)
        std::vector<juce::Point<float>> moves; // the release comes where the last move ends
        bool panelEnabled;
        bool clicks;
    };
    // clang-format off
    const Row rows[] = {
        { "click", false, left, { 10, 10 }, {}, true, true },
        { "small wobble", false, left, { 10, 10 }, { { 12, 11 } }, true, true },
        { "JUCE saw a drag", false, left, { 10, 10 }, { { 15, 10 } }, true, false },
        { "six pixels", true, left, { 10, 10 }, { { 16, 10 } }, true, false },
        { "four pixels at half size", true, left, { 10, 10 }, { { 14, 10 } }, true, true },
        { "out and back", false, left, { 10, 10 }, { { 10, -5 }, { 10, 10 } }, true, false },
        { "exit and return", false, left, { 10, 56 }, { { 10, 59 }, { 10, 56 } }, true, false },
        { "release just outside", false, left, { 10, 56 }, { { 10, 59 } }, true, false },
        { "right button", false, editor_driver::rightButton, { 10, 10 }, {}, true, false },
        { "middle button", false, juce::ModifierKeys(juce::ModifierKeys::middleButtonModifier), { 10, 10 }, {}, true, false },
        { "panel disabled", false, left, { 10, 10 }, {}, false, false },
    };
    // clang-format on
    panel_test::PanelFixture f;
    const auto designSize = f.editor->getBounds();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gesture);
        if (row.halfSize)
            f.editor->setSize(designSize.getWidth() / 2, designSize.getHeight() / 2);
        else
            f.editor->setBounds(designSize);
        f.panel.setEnabled(row.panelEnabled);
        const auto inWindow = [&](juce::Point<float> p) { return f.window.top().getLocalPoint(&f.panel, p); };
        ASSERT_EQ(f.window.componentAt(inWindow(row.press)), &f.find("About"));
        EXPECT_EQ(f.widget<AboutButton>("About").getButtonText(), "About");

        f.window.move(inWindow(row.press));
        EXPECT_TRUE(f.widget<AboutButton>("About").isHovered());
        f.window.press(inWindow(row.press), row.button);
        auto last = row.press;
        for (const auto p : row.moves)
            f.window.move(inWindow(last = p));
        f.window.release();
        f.window.settle();
        EXPECT_EQ(f.aboutPanel().isVisible(), row.clicks);
        EXPECT_EQ(f.widget<AboutButton>("About").isHovered(),
                  !row.clicks && f.widget<AboutButton>("About").getBounds().toFloat().contains(last));
        if (f.aboutPanel().isVisible())
            f.window.click(inWindow(panel_test::aboutCloseButton));
        ASSERT_FALSE(f.aboutPanel().isVisible());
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
    for (const auto& row : { Row { 37, true, 2 }, Row { 37, false, 2 }, Row { 18, true, 1 } })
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
            covered += juce::jlimit(
                0.0f, 1.0f,
                (image.getPixelAt(x, y).getPerceivedBrightness() - background.getPerceivedBrightness()) / full);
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
    auto& basicButton = panel_test::widget<NavigationButton>(panel, "BASIC");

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
    for (const auto language :
         { tg::ui::UiLanguage::English, tg::ui::UiLanguage::SimplifiedChinese, tg::ui::UiLanguage::Japanese })
    {
        PanelProbe::showLanguage(panel, language);
        const auto image = paintEditor(*editor);
        const char* const enableIds[] = { "driveEnabled", "modEnabled", "delayEnabled", "reverbEnabled", "cabEnabled" };
        for (int s = 0; s < static_cast<int>(std::size(enableIds)); ++s)
        {
            auto& tab = panel_test::widget(panel, "tg-fx-section-" + juce::String(s));
            auto& toggle = panel_test::widget(panel, "tg-" + juce::String(enableIds[s]) + "-control");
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

#include "editor/widgets/StringArtwork.h"
#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/RealtimePlaying.h"
#include "harness/ScopedSettingsHome.h"
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// The editor played while notes sound (see harness/RealtimePlaying.h).
using namespace realtime_playing;
using panel_test::browserAudition;
using panel_test::browserCancel;
using panel_test::browserConfirm;
using panel_test::factoryPresetButton;

// The editor played through its window while notes sound: a string pressed, dragged and let go on
// the drawn instrument, quick presses across the strings, a pickup dragged, the browser opened,
// highlighting, auditioning, cancelling and choosing, and the editor closed mid-gesture, with a
// parameter automated by the host among them. Each action runs between blocks, where the message
// thread would run it; the blocks that take what it sent are the real-time sections.
TEST(RealtimePlaying, EditorActionsWhileNotesSound)
{
    ScopedSettingsHome home;
    Harness harness(rate, blockSize);
    auto& processor = harness.processor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    // A tooltip is a window of its own on the display; none is wanted here.
    PanelProbe::tooltipWindow(panel).setMillisecondsBeforeTipAppears(1 << 30);
    auto window = std::make_unique<editor_driver::Window>(*editor);
    auto& artwork = panel_test::widget<StringArtwork>(panel, "tg-fretboard");
    ASSERT_GT(artwork.getWidth(), 0);

    // Design units of the drawn instrument to the window's.
    const auto at = [&](float x, float y) {
        return window->top().getLocalPoint(
            &artwork, juce::Point<float>(x * static_cast<float>(artwork.getWidth()) / StringArtwork::designWidth,
                                         y * static_cast<float>(artwork.getHeight()) / StringArtwork::designHeight));
    };
    const auto onString = [&](int string, float fret) {
        return at(StringArtwork::fretX(fret) - 3.0f, StringArtwork::stringY(string, 6));
    };
    const auto press = [&](juce::Point<float> p) {
        window->press(p);
        EXPECT_TRUE(artwork.isGestureRunning());
    };
    const auto release = [&] {
        window->release();
        window->settle();
        EXPECT_FALSE(artwork.isGestureRunning());
    };
    const auto bridgePickup = window->top().getLocalPoint(&artwork, artwork.pickupBounds(0).getBounds().getCentre());
    const auto click = [&](juce::Point<float> p) { window->click(p); };
    const auto highlightNext = [&] { window->key(juce::KeyPress(juce::KeyPress::downKey)); };

    auto& browser = panel_test::widget<tg::ui::PresetBrowserComponent>(panel, "tg-preset-browser");
    auto& published = processor.published();
    int chosen = -1;
    const std::map<int, std::function<void()>> actions {
        { 8, [&] { press(onString(2, 5.0f)); } },
        { 20, [&] { window->dragTo(onString(2, 7.0f), 4); } },
        { 26, [&] { window->dragTo(at(StringArtwork::fretX(9.0f), 150.0f), 4); } }, // off the string, still held
        { 40, [&] { release(); } },
        // Quick presses across every string, each let go before the next.
        { 44,
          [&] {
              for (int string = 0; string < 6; ++string)
              {
                  press(onString(string, 3.0f));
                  release();
              }
          } },
        { 52, [&] { press(bridgePickup); } },
        { 54, [&] { window->dragTo(bridgePickup.translated(-20.0f, 0.0f), 2); } },
        { 58, [&] { window->dragTo(bridgePickup.translated(-45.0f, 0.0f), 2); } },
        { 62, [&] { release(); } },
        { 66, [&] { harness.set("decay", 2.5f); } },
        { 70,
          [&] {
              click(factoryPresetButton); // the browser opens on the current preset
              ASSERT_TRUE(browser.isShowing());
          } },
        { 74, highlightNext }, // the highlighted preset is previewed
        { 80,
          [&] {
              click(browserAudition); // its phrase plays
              EXPECT_TRUE(published.auditionActive.load());
          } },
        { 160, [&] { click(browserAudition); } },
        { 180, highlightNext },
        { 196, highlightNext },
        { 212, [&] { click(browserAudition); } },
        { 220, highlightNext }, // stops the audition
        { 260,
          [&] {
              click(browserCancel); // back to the state from before it opened
              EXPECT_FALSE(browser.isShowing());
          } },
        { 280, [&] { click(factoryPresetButton); } },
        { 290,
          [&] {
              highlightNext();
              chosen = browser.selectedIndex();
          } },
        { 300, [&] { click(browserConfirm); } },
        { 310, [&] { press(onString(4, 12.0f)); } },
        { 330,
          [&] {
              editor.reset(); // closing mid-gesture lets the string go
              window.reset();
          } },
    };
    constexpr int64_t total = 360 * 83;
    const auto out = play(harness, total, busyPhrase(total), [&](int block) {
        if (const auto action = actions.find(block); action != actions.end())
            action->second();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    });
    EXPECT_EQ(processor.getActiveEditor(), nullptr);
    EXPECT_GE(chosen, 0);
    EXPECT_EQ(published.presetIndex.load(), chosen);
    expectFiniteAndSounding(out);
}

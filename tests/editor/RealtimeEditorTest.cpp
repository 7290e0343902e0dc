#include "editor/widgets/StringArtwork.h"
#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/RealtimePlaying.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// The editor played while notes sound (see harness/RealtimePlaying.h).
using namespace realtime_playing;

// The editor played while notes sound: a string pressed, dragged and let go on the drawn
// instrument, chords of presses, a pickup dragged, a knob turned, a preset auditioned, and the
// browser highlighting, auditioning, cancelling and choosing. Each action runs between blocks,
// where the message thread would run it; the blocks that take what it sent are the real-time
// sections.
TEST(RealtimePlaying, EditorActionsWhileNotesSound)
{
    Harness harness(rate, blockSize);
    auto& processor = harness.processor();
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    auto& artwork = panel.artwork;
    ASSERT_GT(artwork.getWidth(), 0);

    // Design units of the drawn instrument to the artwork's own, and the mouse on it.
    const auto at = [&](float x, float y) {
        return juce::Point<float>(x * static_cast<float>(artwork.getWidth()) / StringArtwork::designWidth,
                                  y * static_cast<float>(artwork.getHeight()) / StringArtwork::designHeight);
    };
    juce::Point<float> pressedAt;
    const auto mouse = [&](juce::Point<float> position, bool down) {
        const juce::ModifierKeys buttons = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &artwork, &artwork, now, pressedAt, now, 1,
                                position != pressedAt);
    };
    const auto press = [&](juce::Point<float> p) {
        pressedAt = p;
        artwork.mouseMove(mouse(p, false));
        artwork.mouseDown(mouse(p, true));
    };
    const auto drag = [&](juce::Point<float> p) { artwork.mouseDrag(mouse(p, true)); };
    const auto release = [&](juce::Point<float> p) { artwork.mouseUp(mouse(p, false)); };
    const auto onString = [&](int string, float fret) {
        return at(StringArtwork::fretX(fret) - 3.0f, StringArtwork::stringY(string, 6));
    };
    const auto bridgePickup = artwork.pickupBounds(0).getBounds().getCentre();

    auto& browser = panel.presetBrowser;
    const std::map<int, std::function<void()>> actions {
        { 8, [&] { press(onString(2, 5.0f)); } },
        { 20, [&] { drag(onString(2, 7.0f)); } },
        { 26, [&] { drag(at(StringArtwork::fretX(9.0f), 150.0f)); } }, // off the string, still held
        { 40, [&] { release(at(StringArtwork::fretX(9.0f), 150.0f)); } },
        // Quick presses across every string, each let go before the next.
        { 44,
          [&] {
              for (int string = 0; string < 6; ++string)
              {
                  press(onString(string, 3.0f));
                  release(onString(string, 3.0f));
              }
          } },
        { 52, [&] { press(at(bridgePickup.x, bridgePickup.y)); } },
        { 54, [&] { drag(at(bridgePickup.x - 20.0f, bridgePickup.y)); } },
        { 58, [&] { drag(at(bridgePickup.x - 45.0f, bridgePickup.y)); } },
        { 62, [&] { release(at(bridgePickup.x - 45.0f, bridgePickup.y)); } },
        { 66, [&] { harness.set("decay", 2.5f); } },
        { 70, [&] { browser.onAuditionToggled(4); } }, // loads preset 4, then plays its phrase
        { 160, [&] { browser.onAuditionToggled(4); } },
        { 170, [&] { panel.factoryPresetButton.onClick(); } }, // the browser opens and previews
        { 180, [&] { browser.onPresetHighlighted(3); } },
        { 196, [&] { browser.onPresetHighlighted(7); } },
        { 200, [&] { press(onString(1, 2.0f)); } },
        { 212, [&] { browser.onPresetHighlighted(12); } },
        { 216, [&] { release(onString(1, 2.0f)); } },
        { 220, [&] { browser.onAuditionToggled(12); } },
        { 260, [&] { browser.onCancel(); } }, // back to the state from before it opened
        { 280, [&] { panel.factoryPresetButton.onClick(); } },
        { 290, [&] { browser.onPresetHighlighted(5); } },
        { 300, [&] { browser.onPresetChosen(5); } },
        { 310, [&] { press(onString(4, 12.0f)); } },
        { 330, [&] { editor.reset(); } }, // closing mid-gesture lets the string go
    };
    constexpr int64_t total = 360 * 83;
    const auto out = play(harness, total, busyPhrase(total), [&](int block) {
        if (const auto action = actions.find(block); action != actions.end())
            action->second();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    });
    EXPECT_EQ(processor.getActiveEditor(), nullptr);
    EXPECT_EQ(processor.published().presetIndex.load(), 5);
    expectFiniteAndSounding(out);
}

#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "PanelProbe.h"
#include "ReferenceImage.h"
#include "X11Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The editor in a real window of its own on the X display, as the standalone shows it, while
// another program's window passes over it and closes again. The display has no compositor: what a
// window uncovers stays as the covering window left it until the editor paints it again, and the
// editor idles, so only the window's expose can make it paint. Each time, the window must come
// back to what a fresh paint of the editor shows.
//
// The covering window closes at one of two moments for the editor's connection to the display:
// while nothing reads it, and just before the editor's side asks the server where the pointer is,
// as JUCE's tooltip and desktop timers do several times a second. The reply then comes after the
// expose events, so reading it takes those events off the connection too.
namespace uncovered_window_test
{
// A part repainted alone can differ from a whole paint by a few levels on a handful of edge pixels
// (a shape's antialiasing depends a little on where the repainted area starts); a part left
// unpainted differs on tens of thousands.
constexpr int jitterCap = 64;

// Waits (a few seconds at most, for a loaded machine) until the window shows what `fresh` does.
static reference_image::Difference waitUntilShown(X11Screen& screen, juce::Component& window, const juce::Image& fresh)
{
    reference_image::Difference difference;
    for (int i = 0; i < 100; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(i == 0 ? 30 : 50);
        const auto shot = screen.grab(window.getPeer()->getNativeHandle());
        if (shot.getBounds() != fresh.getBounds())
        {
            difference = { fresh.getWidth() * fresh.getHeight(), 255, fresh.getBounds() };
            continue;
        }
        difference = reference_image::compare(shot, fresh);
        if (difference.differingPixels <= jitterCap)
            break;
    }
    return difference;
}

TEST(UncoveredWindow, PaintsWhatAnotherWindowUncoveredEveryTime)
{
    X11Screen screen;
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    PanelProbe::tooltipWindow(dynamic_cast<TavoEditor&>(*editor).getPanel()).setMillisecondsBeforeTipAppears(1 << 30);
    const auto desk = screen.bounds();
    const auto place = editor->getBounds().withPosition(40, 40);
    ASSERT_TRUE(desk.contains(place));
    screen.movePointer(desk.getBottomRight() - juce::Point<int>(1, 1)); // nothing drawn hovered

    // An opaque window, as the standalone's is: the server keeps a translucent one, whose visual
    // differs from the screen's, whole off screen and never exposes it.
    juce::Component window;
    window.setOpaque(true);
    window.addAndMakeVisible(*editor);
    window.setBounds(place);
    window.addToDesktop(0);
    window.setVisible(true);
    const auto fresh = window.createComponentSnapshot(window.getLocalBounds());
    auto shown = waitUntilShown(screen, window, fresh);
    ASSERT_LE(shown.differingPixels, jitterCap) << "the window never showed the editor";

    constexpr int trials = 24;
    for (int trial = 0; trial < trials; ++trial)
    {
        // A window over part of the editor, at a new place each time, or over the whole screen.
        const bool wholeScreen = trial % 4 >= 2;
        const auto over =
            wholeScreen ? desk : juce::Rectangle<int>(140 + (trial * 37) % 300, 120 + (trial * 53) % 250, 520, 360);
        const bool pointerAsked = trial % 2 == 1;
        SCOPED_TRACE("trial " + std::to_string(trial) + (wholeScreen ? ", whole screen" : ", part")
                     + (pointerAsked ? ", pointer asked as it closed" : ""));
        screen.cover(over);
        screen.uncover();
        if (pointerAsked)
            juce::Desktop::getMousePosition();
        shown = waitUntilShown(screen, window, fresh);
        ASSERT_LE(shown.differingPixels, jitterCap) << "the uncovered part stayed unpainted: " << shown.differingPixels
                                                    << " pixels within " << shown.area.toString();
    }
    window.removeChildComponent(editor.get());
}
} // namespace uncovered_window_test

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

// Plays an editor the way a person at its window does. Every mouse, wheel and key event enters
// through the window's ComponentPeer, as the platform's own events do, so JUCE hit-tests it down
// to the component under the point (visibility, z-order, hitTest and click interception all
// count), counts double-clicks, tracks drags, hands out keyboard focus and moves it with Tab. A
// control that is hidden, covered or wired to the wrong action fails the test that clicks it.
//
// The window stands in for the host's: a desktop component whose peer draws nowhere. JUCE's
// buttons ask the display where the pointer is before they click, so the X pointer is moved along
// with every event; the editor tests therefore need an X display (ctest starts Xvfb for them).
namespace editor_driver
{
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// A window peer without a native window: it is always focused and shows nothing.
class HeadlessPeer final : public juce::ComponentPeer
{
public:
    HeadlessPeer(juce::Component& owner, int flags)
        : juce::ComponentPeer(owner, flags)
    {
    }

    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;

    // JUCE sets the mouse cursor on the peer's native window; the screen's root window takes it
    // harmlessly.
    void* getNativeHandle() const override { return rootWindow(); }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override
    {
        bounds = newBounds;
        handleMovedOrResized();
    }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal(juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains(p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint(const juce::Rectangle<int>& area) override { dirty.add(area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software" }; }

    juce::RectangleList<int> dirty; // what the window was asked to redraw since it last painted

private:
    static void* rootWindow()
    {
        // A connection of its own, open until the program ends.
        struct Root
        {
            Root()
            {
                if (!x11.open("libX11.so.6"))
                    return;
                auto open = reinterpret_cast<void* (*)(const char*)>(x11.getFunction("XOpenDisplay"));
                auto rootOf = reinterpret_cast<unsigned long (*)(void*)>(x11.getFunction("XDefaultRootWindow"));
                display = open != nullptr ? open(nullptr) : nullptr;
                if (display != nullptr && rootOf != nullptr)
                    window = reinterpret_cast<void*>(rootOf(display));
            }
            ~Root()
            {
                if (auto close = reinterpret_cast<int (*)(void*)>(x11.getFunction("XCloseDisplay"));
                    display != nullptr && close != nullptr)
                    close(display);
            }
            juce::DynamicLibrary x11;
            void* display = nullptr;
            void* window = nullptr;
        };
        static Root root;
        return root.window;
    }

    juce::Rectangle<int> bounds;
};

// The host's window around `content`, at the top left of the screen, sized to the content.
// Positions are in the content's (the editor's) own coordinates.
class Window
{
public:
    explicit Window(juce::Component& contentToShow)
        : content(&contentToShow)
    {
        if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
            throw std::runtime_error("the editor window tests need an X display; run them through ctest, which "
                                     "starts Xvfb");
        host.setOpaque(true);
        host.addAndMakeVisible(contentToShow);
        host.setBounds(contentToShow.getBounds().withZeroOrigin());
        contentToShow.setTopLeftPosition(0, 0);
        host.addToDesktop(0);
        host.setVisible(true);
        peer = host.getPeer();
        clock() = std::max(clock(), juce::Time::currentTimeMillis());
        settle();
    }

    ~Window()
    {
        if (buttons.isAnyMouseButtonDown())
            release();
        move({ -100.0f, -100.0f });
        juce::ModifierKeys::currentModifiers = {};
        host.removeFromDesktop();
        host.removeChildComponent(content.getComponent()); // unless a host closed it first
    }

    juce::Component& top() { return host; }

    // What a click at `p` reaches: the deepest visible component there that takes clicks.
    juce::Component* componentAt(juce::Point<float> p) { return host.getComponentAt(p); }

    // The centre of `c` in window coordinates (a point a person would aim at).
    juce::Point<float> centreOf(juce::Component& c)
    {
        return host.getLocalPoint(&c, c.getLocalBounds().toFloat().getCentre()).roundToInt().toFloat();
    }

    // The pointer moves to `p`, dragging when a button is held.
    void move(juce::Point<float> p)
    {
        position = p;
        juce::Desktop::setMousePosition(host.localPointToGlobal(p).roundToInt());
        dispatch();
    }

    void press(juce::Point<float> p, juce::ModifierKeys button = leftButton)
    {
        if (p != position || buttons.isAnyMouseButtonDown())
            move(p);
        buttons = button; // with any keyboard modifiers held during the press
        dispatch();
    }

    // Drags in `steps` even steps from where the pointer is to `p`.
    void dragTo(juce::Point<float> p, int steps = 8)
    {
        const auto from = position;
        for (int i = 1; i <= steps; ++i)
            move(from + (p - from) * (static_cast<float>(i) / static_cast<float>(steps)));
    }

    void release()
    {
        buttons = {};
        dispatch();
    }

    // One click. Returns what the click reached. The next click counts as a separate one.
    juce::Component* click(juce::Point<float> p, juce::ModifierKeys button = leftButton)
    {
        auto* hit = componentAt(p);
        press(p, button);
        release();
        settle();
        return hit;
    }

    juce::Component* clickOn(juce::Component& c) { return click(centreOf(c)); }

    juce::Component* doubleClick(juce::Point<float> p)
    {
        auto* hit = componentAt(p);
        press(p);
        release();
        press(p);
        release();
        settle();
        return hit;
    }

    // Presses at `from`, drags to `to`, releases there.
    void drag(juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        press(from);
        dragTo(to, steps);
        release();
        settle();
    }

    // One wheel notch is a delta of about 0.1 on most systems.
    void wheel(juce::Point<float> p, float deltaY)
    {
        if (p != position)
            move(p);
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, position, tick(), details);
        runPending();
    }

    void key(const juce::KeyPress& k)
    {
        juce::ModifierKeys::currentModifiers = k.getModifiers().withFlags(buttons.getRawFlags());
        peer->handleKeyPress(k);
        juce::ModifierKeys::currentModifiers = buttons;
        runPending();
    }

    void type(const juce::String& text)
    {
        for (auto c : text)
            key(juce::KeyPress(static_cast<int>(c), {}, c));
    }

    void tab() { key(juce::KeyPress(juce::KeyPress::tabKey)); }
    void pressReturn() { key(juce::KeyPress(juce::KeyPress::returnKey)); }
    void escape() { key(juce::KeyPress(juce::KeyPress::escapeKey)); }

    // Lets time pass for the message loop: timers tick, posted messages arrive.
    static void pump(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

    // Runs the message loop until `done` holds, for up to ten seconds: a loaded machine may take
    // long, but a test waits on what it needs, never on a fixed time. Returns whether it holds.
    static bool waitUntil(const std::function<bool()>& done)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
                return done();
            pump(1);
        }
        return true;
    }

    // Everything posted so far (focus-loss notices, async updates) is delivered before the next
    // event, as the platform's queue delivers it before later input: a marker posted last is
    // awaited.
    static void runPending()
    {
        auto delivered = std::make_shared<bool>(false);
        juce::MessageManager::callAsync([delivered] { *delivered = true; });
        for (int i = 0; i < 5000 && !*delivered; ++i)
            pump(1);
        if (!*delivered)
            throw std::runtime_error("posted messages were not delivered within 5 s");
    }

    // Paints what the window was asked to redraw since it last painted into `screen` (the
    // window's pixels, its size), clipped to that region, as the platform's paint message does.
    void paintRepaints(juce::Image& screen)
    {
        auto& headless = static_cast<HeadlessPeer&>(*peer);
        if (headless.dirty.isEmpty())
            return;
        juce::LowLevelGraphicsSoftwareRenderer context(screen);
        context.clipToRectangleList(headless.dirty);
        headless.dirty.clear();
        peer->handlePaint(context);
    }

    // Time between gestures: past the double-click time, so the next press starts a new click.
    void settle() { clock() += 1000; }

private:
    static juce::int64& clock()
    {
        static juce::int64 now = 0;
        return now;
    }

    juce::int64 tick() { return clock() += 15; }

    void dispatch()
    {
        juce::ModifierKeys::currentModifiers = buttons;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, buttons,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               tick());
        runPending();
    }

    struct Host : juce::Component
    {
        juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
        {
            return new HeadlessPeer(*this, styleFlags);
        }
    };

    juce::Component::SafePointer<juce::Component> content;
    Host host;
    juce::ComponentPeer* peer = nullptr;
    juce::Point<float> position { -100.0f, -100.0f };
    juce::ModifierKeys buttons;
};
} // namespace editor_driver

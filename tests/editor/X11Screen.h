#pragma once

#include <juce_graphics/juce_graphics.h>

// Another program on the test's X display, with a connection of its own: it passes plain windows
// over the screen, as a user's other windows do, and reads back what the screen shows.
class X11Screen
{
public:
    X11Screen(); // throws without a display
    ~X11Screen();

    juce::Rectangle<int> bounds() const;
    void movePointer(juce::Point<int> screenPosition);

    // Maps a plain white window over `area` (screen pixels), above every other, and returns once
    // the server has drawn it.
    void cover(juce::Rectangle<int> area);
    // Destroys that window and returns once the server has handled it: the windows beneath have
    // had their expose events sent.
    void uncover();

    // What the screen shows of a window (a native window handle), as RGB; nothing while the window
    // is not on screen.
    juce::Image grab(void* nativeWindow) const;

private:
    void* display = nullptr;
    unsigned long coverWindow = 0;

    JUCE_DECLARE_NON_COPYABLE(X11Screen)
};

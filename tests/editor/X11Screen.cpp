// Compiled outside the unity batches: Xlib's macros (None, Status, Bool, ...) would reach the files
// after it.
#include "X11Screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace
{
Display* x(void* display) { return static_cast<Display*>(display); }

// A JUCE window asks for window-manager properties that a server without a window manager
// refuses. JUCE ignores such errors in an application of its own (the standalone) from start to
// end; here Xlib's default handler would end the test program, now or whenever the error arrives.
int ignoreError(Display*, XErrorEvent*) { return 0; }
} // namespace

X11Screen::X11Screen()
    : display(XOpenDisplay(nullptr))
{
    if (display == nullptr)
        throw std::runtime_error("no X display to open");
    XSetErrorHandler(ignoreError);
}

X11Screen::~X11Screen()
{
    uncover();
    XCloseDisplay(x(display));
}

juce::Rectangle<int> X11Screen::bounds() const
{
    const int screen = DefaultScreen(x(display));
    return { DisplayWidth(x(display), screen), DisplayHeight(x(display), screen) };
}

void X11Screen::movePointer(juce::Point<int> screenPosition)
{
    XWarpPointer(x(display), 0, DefaultRootWindow(x(display)), 0, 0, 0, 0, screenPosition.x, screenPosition.y);
    XSync(x(display), False);
}

void X11Screen::cover(juce::Rectangle<int> area)
{
    uncover();
    const int screen = DefaultScreen(x(display));
    XSetWindowAttributes attributes {};
    attributes.background_pixel = WhitePixel(x(display), screen);
    attributes.override_redirect = True; // placed exactly there, with or without a window manager
    coverWindow =
        XCreateWindow(x(display), DefaultRootWindow(x(display)), area.getX(), area.getY(),
                      static_cast<unsigned>(area.getWidth()), static_cast<unsigned>(area.getHeight()), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(x(display), coverWindow);
    XSync(x(display), False);
}

void X11Screen::uncover()
{
    if (coverWindow == 0)
        return;
    XDestroyWindow(x(display), coverWindow);
    coverWindow = 0;
    XSync(x(display), False);
}

juce::Image X11Screen::grab(void* nativeWindow) const
{
    const auto window = reinterpret_cast<Window>(nativeWindow);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(x(display), window, &attributes) == 0)
        throw std::runtime_error("no such window to grab");
    if (attributes.map_state != IsViewable)
        return {};
    XImage* shot = XGetImage(x(display), window, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        throw std::runtime_error("the window could not be read");
    if (shot->bits_per_pixel != 32 || shot->byte_order != LSBFirst || shot->red_mask != 0xff0000
        || shot->green_mask != 0xff00 || shot->blue_mask != 0xff)
    {
        XDestroyImage(shot);
        throw std::runtime_error("the display is not 24-bit true colour");
    }
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false);
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
    for (int py = 0; py < attributes.height; ++py)
    {
        // Blue, green, red, unused: byte for byte the order of JUCE's own RGB pixels.
        const auto* row = reinterpret_cast<const juce::uint8*>(shot->data) + py * shot->bytes_per_line;
        for (int px = 0; px < attributes.width; ++px)
            pixels.setPixelColour(px, py, juce::Colour(row[4 * px + 2], row[4 * px + 1], row[4 * px]));
    }
    XDestroyImage(shot);
    return image;
}

/*
 * Paints a callback or a whole component into an off-screen image filled with one background
 * colour, then measures what was drawn by comparing pixels with that colour. The measuring
 * functions use exact colour equality, so the faintest antialiased edge counts as ink. They
 * default to the same colour the renderer fills with; a painter that lays its own background has
 * to pass that colour instead.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws into an opaque image and reports where ink landed.
namespace render_probe
{
inline const juce::Colour paper { 0xff000000 };

template <typename Paint>
juce::Image render(int width, int height, Paint&& paint)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(paper);
    paint(g);
    return image;
}

// The component needs its size beforehand, as the image takes it; wherever the component paints
// nothing, the paper colour remains.
inline juce::Image snapshot(juce::Component& component)
{
    return render(component.getWidth(), component.getHeight(),
                  [&](juce::Graphics& g) { component.paintEntireComponent(g, false); });
}

// Pixels differing from `background` inside `area` (the whole image when empty).
inline int countInk(const juce::Image& image, juce::Colour background = paper, juce::Rectangle<int> area = {})
{
    // Tested before clipping, so only an area passed in empty means the whole image; one lying
    // wholly outside the image counts 0.
    if (area.isEmpty())
        area = image.getBounds();
    area = area.getIntersection(image.getBounds());
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) != background)
                ++ink;
    return ink;
}

// The smallest rectangle holding every pixel that differs from `background`.
inline juce::Rectangle<int> inkBounds(const juce::Image& image, juce::Colour background = paper)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) != background)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    // Still the empty rectangle when no pixel differs.
    return bounds;
}

// Walks the size of `a`: pixels of `b` beyond it are not counted, and where `b` is smaller its
// missing pixels read as transparent black.
inline int countDifferentPixels(const juce::Image& a, const juce::Image& b)
{
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++different;
    return different;
}
} // namespace render_probe

/*
 * Decides for itself what counts as a click: the mouse overrides do not call the base class, and
 * mouseUp runs onClick from the state that mouseDown, mouseDrag and mouseExit leave in pressed and
 * dragged.
 */
#include "editor/widgets/AboutButton.h"

bool AboutButton::contains(juce::Point<float> p) const
{
    return p.x >= 0.0f && p.y >= 0.0f && p.x < float(getWidth()) && p.y < float(getHeight());
}

void AboutButton::setHovered(bool isOver)
{
    // Each mouse move ends up here; only a change of state repaints.
    if (isOver == hovered)
        return;
    hovered = isOver;
    repaint();
    if (auto* parent = getParentComponent())
        parent->repaint(); // the highlight is the panel's
}

void AboutButton::updateHover(const juce::MouseEvent& e) { setHovered(contains(e.getEventRelativeTo(this).position)); }

void AboutButton::mouseMove(const juce::MouseEvent& e) { updateHover(e); }

void AboutButton::mouseEnter(const juce::MouseEvent& e) { updateHover(e); }

void AboutButton::mouseExit(const juce::MouseEvent&)
{
    if (pressed)
        dragged = true;
    setHovered(false);
}

void AboutButton::mouseDown(const juce::MouseEvent& e)
{
    pressPosition = e.getEventRelativeTo(this).position;
    dragged = false;
    updateHover(e);
    // isEnabled() is false inside a disabled parent too.
    pressed = isEnabled() && contains(pressPosition) && e.mods.isLeftButtonDown() && !e.mods.isRightButtonDown()
              && !e.mods.isMiddleButtonDown();
}

void AboutButton::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(this).position;
    // Once set, dragged stays set until the next press: moving from (10, 10) to (16, 10) is 6
    // pixels and cancels the click even if the pointer comes back.
    if (e.mouseWasDraggedSinceMouseDown() || p.getDistanceFrom(pressPosition) >= dragCancelPixels || !contains(p))
        dragged = true;
    updateHover(e);
}

void AboutButton::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo(this).position;
    const bool click = pressed && !dragged && !e.mouseWasDraggedSinceMouseDown()
                       && p.getDistanceFrom(pressPosition) < dragCancelPixels && contains(p);
    pressed = false;
    updateHover(e);
    // The state is reset before the callback, so an event loop run inside onClick finds the button
    // released. isEnabled() is asked again because the button may have been disabled during the
    // press.
    if (click && isEnabled() && onClick != nullptr)
        onClick();
}

void makeAboutButton(AboutButton& button, const char* caption)
{
    button.setButtonText(caption);
    button.setName(caption);
    button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

/*
 * Draws a cross button from the size it has at paint time, so resizing needs no extra step.
 */
#include "ui/about/AboutCloseButton.h"

#include "editor/look/PanelPalette.h"

namespace tg::ui
{
namespace
{
constexpr float halfArm = 7.0f;
constexpr float strokeThickness = 1.6f;
} // namespace

AboutCloseButton::AboutCloseButton()
    : juce::Button("Close About")
{
    setComponentID("tg-close-about");
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void AboutCloseButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour(PanelPalette::aboutCloseHover);
        g.fillRect(getLocalBounds());
    }
    // At 132 x 58 the ratios are 2 and 1, so s is 1 and the arms keep their 7 units both ways: the
    // cross stays square.
    const auto s = std::min(w / designWidth, h / designHeight);
    const juce::Point<float> centre(w / 2.0f, h / 2.0f);
    const auto d = halfArm * s;
    // A press without hover fills the background but leaves the cross in its normal colour.
    g.setColour(shouldDrawButtonAsHighlighted ? PanelPalette::panelAccent : PanelPalette::aboutCloseCross);
    g.drawLine(centre.x - d, centre.y - d, centre.x + d, centre.y + d, strokeThickness * s);
    g.drawLine(centre.x - d, centre.y + d, centre.x + d, centre.y - d, strokeThickness * s);
}
} // namespace tg::ui

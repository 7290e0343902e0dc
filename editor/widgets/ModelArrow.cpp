/*
 * Paints a button as a plain triangle of fixed size, centred in its bounds, that points right or
 * left and changes colour under the mouse.
 */
#include "editor/widgets/ModelArrow.h"

#include "editor/look/PanelPalette.h"

ModelArrow::ModelArrow(bool forward)
    : pointsForward(forward)
{
}

void ModelArrow::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    constexpr float halfWidth = 6.0f;
    constexpr float halfHeight = 7.0f;
    const float cx = float(getWidth()) * 0.5f;
    const float cy = float(getHeight()) * 0.5f;
    // At a width of 30 the forward tip is at x 21 and its base at 9; backward swaps the two.
    const float tipX = pointsForward ? cx + halfWidth : cx - halfWidth;
    const float baseX = pointsForward ? cx - halfWidth : cx + halfWidth;
    juce::Path triangle;
    triangle.addTriangle(tipX, cy, baseX, cy - halfHeight, baseX, cy + halfHeight);
    g.setColour(highlighted ? PanelPalette::panelAccent : PanelPalette::panelText);
    g.fillPath(triangle);
}

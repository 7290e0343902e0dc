/*
 * Draws a page button in flat panel colours, with an accent bar and bold text while toggled on;
 * the caption is translated at paint time, so a language change shows at the next repaint.
 */
#include "editor/widgets/NavigationButton.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "ui/language/Translations.h"

#include <algorithm>

using namespace PanelPalette;

// Only a pointer to the style is kept, so the style must outlive the button.
NavigationButton::NavigationButton(const juce::String& caption, const tg::ui::Style& styleToUse)
    : juce::TextButton(caption)
    , style(&styleToUse)
{
}

void NavigationButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    g.fillAll(down ? panelNavigationDown : highlighted ? panelNavigationHover : panelNavigationFace);
    g.setColour(panelOutline);
    g.drawRect(getLocalBounds(), 1);

    const bool on = getToggleState();
    if (on)
    {
        g.setColour(panelAccent);
        g.fillRect(0, 0, getWidth(), std::max(2, getHeight() / 14));
    }

    // The font is 0.39 of the height within limits: 28 pixels give 10.9, and from 36 up it stays
    // at 14.
    g.setFont(tg::ui::makeUiFont(*style, on ? tg::ui::UiFontRole::LatinBold : tg::ui::UiFontRole::Latin,
                                 juce::jlimit(9.0f, 14.0f, float(getHeight()) * 0.39f)));
    g.setColour(on ? panelText : panelMutedText);
    g.drawFittedText(tg::ui::translateUi(getName(), style->language),
                     { 5, 3, std::max(getWidth() - 10, 0), std::max(getHeight() - 6, 0) }, juce::Justification::centred,
                     1, 0.75f);
}

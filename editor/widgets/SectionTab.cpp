/*
 * Paints a flat tab whose caption and underline scale with its height relative to designHeight,
 * and offers a helper that builds one into a unique_ptr.
 */
#include "editor/widgets/SectionTab.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "ui/language/Translations.h"

#include <algorithm>
#include <cmath>

using namespace PanelPalette;

SectionTab::SectionTab(const juce::String& caption, const tg::ui::Style* styleToUse)
    : juce::Button(caption)
    , style(styleToUse)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void SectionTab::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const float s = float(getHeight()) / designHeight;
    if (highlighted)
        g.fillAll(panelTabHighlight);

    const bool on = getToggleState();
    // Without a style there is no font or language to use, so only the highlight and the underline
    // are drawn.
    if (style != nullptr)
    {
        g.setColour(on ? panelText : panelMutedText);
        g.setFont(tg::ui::makeUiFont(*style, tg::ui::UiFontRole::Latin, 13.0f * s));
        g.drawText(tg::ui::translateUi(getName(), style->language),
                   juce::Rectangle<int>(0, 0, getWidth(), std::max(getHeight(), 6) - 6), juce::Justification::centred,
                   true);
    }

    // At height 37 the line is 2 pixels and at 74 it is 4; the floor of 1 keeps it visible on very
    // low tabs.
    const int t = std::max(1, static_cast<int>(std::lround(2.0f * s)));
    g.setColour(on ? panelAccent : panelOutline);
    g.fillRect(0, getHeight() - t, getWidth(), t);
}

void makeSectionTab(std::unique_ptr<SectionTab>& out, const char* caption, const tg::ui::Style* style)
{
    // Any tab that out already held is destroyed.
    out = std::make_unique<SectionTab>(caption, style);
}

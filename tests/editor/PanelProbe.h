#pragma once

#include "editor/panel/TavoPanel.h"

// Reaches the panel's own state, which no caller sees: its language, the stand-ins for the file
// dialogs and the warning box, the tooltip window, the knobs and the choices it translates.
// Widgets are found by their ids or names instead (PanelFixture's widget).
struct PanelProbe
{
    static tg::ui::UiLanguage language(const TavoPanel& panel) { return panel.lookAndFeel.language; }
    // Relabels the panel in `language` without the About page's selector (which also saves it).
    static void showLanguage(TavoPanel& panel, tg::ui::UiLanguage language)
    {
        panel.lookAndFeel.language = language;
        panel.refreshLanguage();
    }
    static auto& chooserAnswer(TavoPanel& panel) { return panel.chooserAnswer; }
    static auto& fileMessageSink(TavoPanel& panel) { return panel.fileMessageSink; }
    static juce::TooltipWindow& tooltipWindow(TavoPanel& panel) { return panel.tooltipWindow; }
    static const auto& knobs(const TavoPanel& panel) { return panel.knobs; }
    static const auto& localizedChoices(const TavoPanel& panel) { return panel.localizedChoices; }
};

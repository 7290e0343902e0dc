#pragma once

#include "editor/PanelPalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TavoProcessor;
namespace tg::ui
{
class Style;
}

// Placeholders for the drawn instrument and the factory preset browser: each has the id, the
// size (its parent lays it out) and the operations the panel calls, so the panel is complete
// and each is replaced by its real component alone.
class StringArtworkStandIn : public juce::Component
{
public:
    explicit StringArtworkStandIn(TavoProcessor&) {}

    // Releases a string held with the mouse and ends a pickup drag; nothing is held here.
    void cancelGesture() { repaint(); }
    bool holdsGesture() const { return false; }

    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xff1a1e24));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
        g.setColour(PanelPalette::panelOutline);
        g.drawRoundedRectangle(getLocalBounds().toFloat().reduced(0.5f), 4.0f, 1.0f);
    }
};

namespace tg::ui
{
class PresetBrowserStandIn : public juce::Component
{
public:
    explicit PresetBrowserStandIn(Style&) {}

    std::function<void(int)> onPresetHighlighted;
    std::function<void(int)> onPresetChosen;
    std::function<void()> onCancel;
    std::function<bool(int)> isPresetAvailable;
    std::function<void(int)> onAuditionToggled;
    std::function<void()> onSavePreset;
    std::function<void()> onOpenPreset;

    bool currentPresetEdited = false;
    bool auditionActive = false;
    float auditionProgress = 0.0f;
    int currentPresetIndex = -1;

    void paint(juce::Graphics& g) override { g.fillAll(PanelPalette::panelBackground.withAlpha(0.96f)); }
};
} // namespace tg::ui

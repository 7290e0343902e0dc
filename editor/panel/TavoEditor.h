#pragma once

#include "editor/look/PanelDesignSize.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class TavoProcessor;
class TavoPanel;

// The instrument's window: the panel's fixed 1000 x 660 design, scaled uniformly to the window
// with a locked aspect ratio.
class TavoEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavoEditor(TavoProcessor& instrument);
    ~TavoEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    TavoPanel& getPanel() { return *panel; }

    static constexpr int designWidth = panelDesignWidth;
    static constexpr int designHeight = panelDesignHeight;

private:
    std::unique_ptr<TavoPanel> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoEditor)
};

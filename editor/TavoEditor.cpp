#include "editor/TavoEditor.h"

#include "processor/TavoProcessor.h"

TavoEditor::TavoEditor(TavoProcessor& instrument) : juce::AudioProcessorEditor(instrument), panel(instrument)
{
    addAndMakeVisible(panel);
    setResizable(true, true);
    // The design is drawn at one fixed aspect, so the window only scales.
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio(static_cast<double>(designWidth) / designHeight);
    setResizeLimits(designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize(designWidth, designHeight);
}

void TavoEditor::resized() { panel.setBounds(getLocalBounds()); }

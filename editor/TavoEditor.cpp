#include "editor/TavoEditor.h"

#include "processor/TavoProcessor.h"

TavoEditor::TavoEditor(TavoProcessor& processor) : juce::AudioProcessorEditor(processor), panel(processor)
{
    addAndMakeVisible(panel);
    setResizable(true, true);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio(static_cast<double>(designWidth) / designHeight);
    setResizeLimits(designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize(designWidth, designHeight);
}

void TavoEditor::resized() { panel.setBounds(getLocalBounds()); }

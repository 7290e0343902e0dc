#include "editor/panel/TavoEditor.h"

#include "editor/look/PanelPalette.h"
#include "editor/panel/TavoPanel.h"
#include "processor/TavoProcessor.h"

#include <algorithm>

TavoEditor::TavoEditor(TavoProcessor& instrument)
    : juce::AudioProcessorEditor(instrument)
    , panel(std::make_unique<TavoPanel>(instrument))
{
    addAndMakeVisible(*panel);
    setResizable(true, true);
    // The design is drawn at one fixed aspect, so the window only scales.
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio(static_cast<double>(designWidth) / designHeight);
    setResizeLimits(designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setSize(designWidth, designHeight);
}

TavoEditor::~TavoEditor() { panel.reset(); }

void TavoEditor::paint(juce::Graphics& g) { g.fillAll(PanelPalette::panelBackground); }

void TavoEditor::resized()
{
    const float scale =
        std::min(static_cast<float>(getWidth()) / designWidth, static_cast<float>(getHeight()) / designHeight);
    // A window collapsed to nothing (a host may ask for 0 x 0) would make the transform singular.
    if (scale > 0.0f)
        panel->setTransform(juce::AffineTransform::scale(scale));
    panel->setBounds(0, 0, designWidth, designHeight);
}

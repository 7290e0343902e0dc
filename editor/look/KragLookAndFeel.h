#pragma once

#include "editor/look/Style.h"

// The panel's look-and-feel: its colour scheme and the drawing of the standard widgets it uses
// (text and toggle buttons, combo boxes, labels, the pickup-blend slider, popup menus, text
// editors, tooltips). The panel owns it as its first member, so it outlives every widget.
class KragLookAndFeel : public tg::ui::Style
{
public:
    KragLookAndFeel();

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool highlighted, bool down) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& comboBox) override;
    juce::Font getComboBoxFont(juce::ComboBox& comboBox) override;
    void positionComboBoxText(juce::ComboBox& comboBox, juce::Label& label) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont(juce::Label& label) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // The combo box whose face is the large translucent model box.
    static constexpr const char* guitarModelBoxName = "Guitar model";
    static constexpr int guitarModelBoxMinimumHeight = 41;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KragLookAndFeel)
};

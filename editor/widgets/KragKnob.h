#pragma once

#include "editor/look/KragLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InstrumentServices;

// A drawn rotary knob bound to one parameter: an arc for the value, a caption and a value text
// under it. The mouse turns it through an invisible slider; a double-click on the value text
// takes a typed value with or without a unit. Message thread only.
class KragKnob : public juce::Component
{
public:
    KragKnob(InstrumentServices& processor, KragLookAndFeel& lookAndFeel, const char* parameterId, const char* label,
             const char* unit, juce::Colour accent, juce::String tooltip);

    // Caption in the current language and, unless the value is being typed, the value text.
    void updateValueText();

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Set by the panel's layout: the card presentation hides the caption label and the knob paints
    // its caption across its whole width instead.
    bool paintsCaption = false;

    // The mouse input layer: a slider that paints nothing.
    class InvisibleRotary : public juce::Slider
    {
    public:
        void paint(juce::Graphics&) override {}
    };

private:
    void handleKnobValueChanged();
    void commitKnobText();
    void showValue(double value);

    InvisibleRotary rotary;
    InstrumentServices& processor;
    KragLookAndFeel& lookAndFeel;
    juce::String parameterId;
    juce::String label;
    juce::String unit;
    juce::Colour accent;
    juce::Label valueLabel;
    juce::Label captionLabel;
    // Last, so it lets go of the rotary before anything else goes.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KragKnob)
};

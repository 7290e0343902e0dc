#pragma once

#include "editor/look/KragLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InstrumentServices;

// A caption and a large number bound to one parameter, edited only by typing (MIDI velocities,
// the split note, the strum settings). With `allowOff`, the value 128 is shown and typed as
// "Off". Message thread only.
class KragReadout : public juce::Component
{
public:
    KragReadout(InstrumentServices& processor, KragLookAndFeel& lookAndFeel, const char* parameterId, const char* label,
                bool allowOff, juce::String unit, juce::String tooltip);

    // The value text, unless it is being typed.
    void updateValueText();

    void paint(juce::Graphics& g) override;
    void resized() override;

    static constexpr int offValue = 128;

private:
    static constexpr float valueFontHeight = 18.0f;
    static constexpr float captionFontHeight = 12.0f;

    void handleReadoutParameterChanged(float value);
    void commitReadoutText();
    void showValue(double value);

    InstrumentServices& processor;
    KragLookAndFeel& lookAndFeel;
    juce::String parameterId;
    juce::String label;
    juce::String unit;
    bool allowOff;
    juce::Label valueLabel;
    // Last, so it stops calling back before the label goes.
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KragReadout)
};

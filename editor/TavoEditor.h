#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TavoProcessor;

// The instrument's window: a fixed 1000 x 660 design that scales with a locked aspect ratio.
// Until the panel lands it shows JUCE's generic parameter editor.
class TavoEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavoEditor(TavoProcessor& instrument);

    void resized() override;

    static constexpr int designWidth = 1000;
    static constexpr int designHeight = 660;

private:
    juce::GenericAudioProcessorEditor panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoEditor)
};

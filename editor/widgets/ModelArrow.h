#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small triangle beside the guitar model box that steps to the previous or next model.
class ModelArrow : public juce::TextButton
{
public:
    explicit ModelArrow(bool pointsForward);

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    bool pointsForward;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModelArrow)
};

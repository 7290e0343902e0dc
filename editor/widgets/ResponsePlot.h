#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InstrumentServices;
namespace tg::ui
{
class Style;
}

// How a plucked note dies away: the held decay and the release after key-up, each to -60 dB,
// on one shared linear time axis, with a one-line caption under the graph. Message thread only.
class ResponsePlot : public juce::Component
{
public:
    ResponsePlot(InstrumentServices& processor, tg::ui::Style& style);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // "Decay  <time>     /     Release  <time>" in the style's language.
    void updateCaption();

    juce::Label caption;

private:
    InstrumentServices& processor;
    tg::ui::Style& style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResponsePlot)
};

#pragma once

#include "editor/look/Style.h"

#include <memory>

// A tab of a section switcher: its caption over an underline that marks the selected tab. JUCE's
// own mouse handling and toggling apply. Message thread only.
class SectionTab : public juce::Button
{
public:
    SectionTab(const juce::String& caption, const tg::ui::Style* style);

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    static constexpr float designHeight = 37.0f; // the height at which the caption is 13 pixels high

    const tg::ui::Style* style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SectionTab)
};

void makeSectionTab(std::unique_ptr<SectionTab>& out, const char* caption, const tg::ui::Style* style);

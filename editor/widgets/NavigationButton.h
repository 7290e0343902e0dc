#pragma once

#include "editor/look/Style.h"

// One of the page buttons of the bottom bar; the current page's button carries an accent bar
// along its top. Message thread only.
class NavigationButton : public juce::TextButton
{
public:
    NavigationButton(const juce::String& caption, const tg::ui::Style& style);

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    const tg::ui::Style* style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NavigationButton)
};

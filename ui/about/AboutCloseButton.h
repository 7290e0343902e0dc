#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tg::ui
{
// The cross at the right end of the About page's header. Its text (the translated "Close") names
// it for accessibility and is not drawn.
class AboutCloseButton : public juce::Button
{
public:
    AboutCloseButton();

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    // The cross is drawn for a 66 x 58 button and scales with the smaller ratio.
    static constexpr float designWidth = 66.0f;
    static constexpr float designHeight = 58.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutCloseButton)
};
} // namespace tg::ui

#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace tg::ui
{
class Style;

// The About page's three-way language switch: "EN", "中", "日" side by side, with the component
// ids "tg-language-0" to "tg-language-2". A click reports its language, also on the lit button;
// the switch never lights a button by itself: the page stores the choice and then shows the
// language in force through setLanguageInForce.
class LanguageSelector : public juce::Component
{
public:
    class Choice;

    explicit LanguageSelector(Style& style);
    ~LanguageSelector() override;

    void resized() override;

    // Lights the button of `language` and darkens the others, without calling back.
    void setLanguageInForce(UiLanguage language);

    std::function<void(UiLanguage)> onLanguageChange;

private:
    std::array<std::unique_ptr<Choice>, 3> choices; // index i is the language with value i

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LanguageSelector)
};

// One button of the switch; its caption is its name.
class LanguageSelector::Choice : public juce::Button
{
public:
    Choice(const juce::String& caption, const Style& style);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    // Drawn at 25 pixels high on the 1000 x 660 page; everything scales with the height.
    static constexpr float designHeight = 25.0f;

    const Style& style;
};
} // namespace tg::ui

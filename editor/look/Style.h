#pragma once

#include "ui/language/UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tg::ui
{
// The look-and-feel base every part of the editor draws text through: the UI language and the
// embedded typefaces, loaded once per process and shared by every style. The text, light and
// Latin typefaces draw the characters they lack from the CJK typeface (see EmbeddedTypeface), so
// any font made from them shows Chinese and Japanese text.
//
// JUCE 7 resolves a font that names a family instead of holding a typeface (a default font, a
// bold font, a tooltip's or text editor's font) through the default look-and-feel. So that these
// also come out in the embedded faces, the most recently built live Style is the default
// look-and-feel; when it dies the one built before it takes over, and when none is left the
// default from before the first style comes back. Message thread only.
class Style : public juce::LookAndFeel_V4
{
public:
    Style();
    ~Style() override;

    // Maps the embedded families, in any style, to the embedded typefaces (a bold caption keeps
    // its face instead of falling to a system font) and the default sans-serif to the text face.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // Tooltips wrap Chinese and Japanese text between characters.
    juce::Rectangle<int> getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Message boxes wrap Chinese and Japanese messages between characters as well.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons,
                                         juce::Component* associatedComponent) override;

    UiLanguage language = UiLanguage::English;
    juce::Typeface::Ptr textTypeface;      // "NotoSansMedium.ttf"; also the default sans-serif
    juce::Typeface::Ptr lightTypeface;     // "NotoSansLight.ttf"
    juce::Typeface::Ptr latinTypeface;     // "ArimoRegular.ttf"
    juce::Typeface::Ptr latinBoldTypeface; // "ArimoBold.ttf"
    juce::Typeface::Ptr cjkTypeface;       // "NotoSansSCMedium.ttf"; draws what the others lack

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Style)
};
} // namespace tg::ui

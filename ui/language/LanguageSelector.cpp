/*
 * Builds and paints a row of three toggle buttons for choosing the UI language. One index ties
 * everything together: a button's place in the array selects its caption, numbers its component id
 * and, cast to UiLanguage, is the language it reports. A click goes out through onLanguageChange
 * and leaves the lit state alone; setLanguageInForce changes that, and the constructor calls it
 * with the style's language so that the row starts out right.
 */
#include "ui/language/LanguageSelector.h"

#include "editor/look/PanelPalette.h"
#include "editor/look/Style.h"
#include "editor/text/UiFonts.h"

namespace tg::ui
{
namespace
{
// Sizes at the button's design height; everything scales with the height.
constexpr float captionHeight = 13.0f;
constexpr float cornerSize = 3.0f;

// The order must follow the UiLanguage values, since the constructor pairs caption i with language
// i.
const char* const captions[] = { "EN", "\xe4\xb8\xad", "\xe6\x97\xa5" }; // EN, 中, 日
} // namespace

// The style is held by reference and read at each paint, so it must outlive the button.
LanguageSelector::Choice::Choice(const juce::String& caption, const Style& styleToUse)
    : juce::Button(caption)
    , style(styleToUse)
{
}

void LanguageSelector::Choice::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // At a height of 50 the scale is 2: the inset becomes 2 pixels, the corner 6 and the caption
    // 26.
    const auto s = h / designHeight;
    const bool lit = getToggleState();

    // The lit colour wins over the hover colour, so hovering over the lit button changes nothing.
    g.setColour(lit                             ? PanelPalette::panelButtonDown
                : shouldDrawButtonAsHighlighted ? PanelPalette::panelButtonHover
                                                : PanelPalette::aboutLanguageFace);
    // A button narrower than its two insets would get a negative width; it is held at zero.
    g.fillRoundedRectangle(s, s, std::max(w - 2.0f * s, 0.0f), std::max(h - 2.0f * s, 0.0f), cornerSize * s);

    g.setColour(lit ? PanelPalette::panelAccent : PanelPalette::aboutLanguageText);
    g.setFont(makeUiFont(style, UiFontRole::Latin, captionHeight * s));
    g.drawText(getName(), getLocalBounds().toFloat(), juce::Justification::centred, true);
}

LanguageSelector::LanguageSelector(Style& style)
{
    for (size_t i = 0; i < choices.size(); ++i)
    {
        auto& choice = choices[i];
        choice = std::make_unique<Choice>(juce::String::fromUTF8(captions[i]), style);
        choice->setComponentID("tg-language-" + juce::String(static_cast<int>(i)));
        const auto language = static_cast<UiLanguage>(i);
        // The callback is looked up at the click, so it may be set after construction or left
        // empty.
        choice->onClick = [this, language] {
            if (onLanguageChange)
                onLanguageChange(language);
        };
        addAndMakeVisible(*choice);
    }
    setLanguageInForce(style.language);
}

LanguageSelector::~LanguageSelector()
{
    for (auto i = choices.size(); i-- > 0;)
        choices[i].reset();
}

void LanguageSelector::resized()
{
    // Integer thirds that always add up to the whole width.
    const int w = getWidth();
    const int h = getHeight();
    // A width of 100 gives edges 0, 33, 66 and 100, so the widths are 33, 33 and 34.
    const int edges[] = { 0, w / 3, (2 * w) / 3, w };
    for (size_t i = 0; i < choices.size(); ++i)
        choices[i]->setBounds(edges[i], 0, edges[i + 1] - edges[i], h);
}

void LanguageSelector::setLanguageInForce(UiLanguage language)
{
    for (size_t i = 0; i < choices.size(); ++i)
        choices[i]->setToggleState(static_cast<UiLanguage>(i) == language, juce::dontSendNotification);
    repaint();
}
} // namespace tg::ui

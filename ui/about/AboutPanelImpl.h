// AboutPanel::Impl: the About page's state, shared by its source file and its tests.
#pragma once

#include "ui/about/AboutCloseButton.h"
#include "ui/about/AboutPanel.h"
#include "ui/about/AboutParagraph.h"
#include "ui/language/LanguageSelector.h"
#include "ui/about/VectorLogo.h"

#include <memory>
#include <vector>

namespace tg::ui
{
// The About page's state, open to the editor that wires it and to tests. Coordinates are design
// units (1000 x 660).
struct AboutPanel::Impl
{
    Impl(AboutPanel& owner, Style& style);

    void rebuildElements();
    void setSecretVisible(bool visible);
    void resetPressState();
    void close();
    juce::Rectangle<float> versionElementBounds() const;
    juce::String elementText(const juce::var& element, UiLanguage language) const;
    // The text a "text" element shows, the build's lines filled in.
    juce::String shownText(const juce::var& element) const;
    // The allowed (or demonstration) link under the point, or empty.
    juce::String linkAt(juce::Point<float> point) const;
    juce::Point<float> toDesign(juce::Point<float> pixels) const;

    AboutPanel& owner;
    Style& style;
    juce::var layout;
    std::unique_ptr<juce::Drawable> wordmark;
    VectorLogo companyLogo;
    VectorLogo studioLogo;
    LanguageSelector languageSelector;
    AboutCloseButton closeButton;
    std::vector<AboutElement> paragraphs;
    int paragraphLanguage = -1;
    juce::String versionText;
    juce::String buildText;
    juce::String platformText;
    juce::String hoverLink;
    juce::String pressedLink;
    int versionClickCount = 0;
    bool secretVisible = false;
    bool versionPressed = false;
    bool closeHover = false;
    bool closePressed = false;
    bool pressMoved = false;
    juce::Point<float> pressPosition;
};
} // namespace tg::ui

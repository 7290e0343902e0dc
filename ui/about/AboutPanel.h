#pragma once

#include "editor/look/PanelDesignSize.h"
#include "ui/language/UiLanguage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tg::ui
{
class Style;

// The About page: a full-editor overlay drawn from the embedded layout "KragAboutLayout.json" in
// the 1000 x 660 design space, with the wordmark in its header, the language selector, a close
// button, the build's version, build and platform lines, links that open only allowed addresses,
// and a dedication line that the seventh click on the version text reveals. Choosing a language
// here stores it and re-labels the page, then tells the editor. Built hidden; message thread only.
class AboutPanel : public juce::Component
{
public:
    struct Impl;

    explicit AboutPanel(Style& style);
    ~AboutPanel() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Re-lays the paragraphs out for the style's language if needed, lights the language in force
    // and re-labels the close button.
    void refreshLanguage();

    // The lines about the running build (see AboutBuildInfo.h), set once by the editor.
    void setBuildTexts(const juce::String& version, const juce::String& build, const juce::String& platform);

    // Every opening starts the same way: no clicks counted, no press in progress, the dedication
    // hidden. The editor calls this, then refreshLanguage, before it shows the page.
    void resetForOpening();

    Impl& getImpl() noexcept { return *impl; }

    std::function<void()> onClose;                     // after the page has hidden itself
    std::function<void(UiLanguage)> onLanguageChanged; // after the choice was stored and the page re-labelled

private:
    static constexpr float designWidth = panelDesignWidth;
    static constexpr float designHeight = panelDesignHeight;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutPanel)
};
} // namespace tg::ui

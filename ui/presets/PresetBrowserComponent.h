#pragma once

#include "editor/look/PanelDesignSize.h"
#include "editor/look/PanelPalette.h"
#include "editor/look/Style.h"
#include "ui/presets/FactoryCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

struct BrowserProbe;

namespace tg::ui
{
// What lies under a point of the browser. There is no zone 5.
enum class BrowserZone : int
{
    None = 0,
    CategoryRow = 1,
    PresetRow = 2,
    Cancel = 3,
    Audition = 4,
    Save = 6,
    Open = 7,
    Load = 8 // CONFIRM
};

// One row of the list column: a category header, or a preset at its position in the category.
struct BrowserRow
{
    int category = 0;
    int preset = -1; // -1 on a header row
    bool header = false;
};

struct BrowserHit
{
    BrowserZone zone = BrowserZone::None;
    int row = -1; // the category for CategoryRow, the rows index for PresetRow, -1 for None, else 0
};

// The overlay in which the user browses the factory presets: categories on the left, a scrolling
// list of every preset under category headers in the middle, the selected preset's name and
// description with the save, open, audition, CANCEL and CONFIRM buttons on the right. It knows
// nothing of the processor: actions go out through the callbacks, and the panel passes in the
// few things it shows of the processor. Drawn in a 1000 x 660 design space scaled to its size.
// Message thread only.
class PresetBrowserComponent : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit PresetBrowserComponent(const Style& style);
    ~PresetBrowserComponent() override;

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override {}
    void timerCallback() override;

    void setCategories(std::vector<FactoryCategory> newCategories);
    // Opens at the preset in force (a factory index, -1 for none): that preset selected and its
    // row in view at once, nothing hovered; then shown in front with the keyboard focus.
    void openAt(int presetIndex);
    // Hides the browser without a callback, its scroll stopped and its hover cleared.
    void close();
    // What the browser shows of the processor: whether the preset in force was edited, and the
    // audition's state and progress. Each repaints only what it changed.
    void showPresetEdited(bool edited);
    void showAudition(bool active, float progress);

    // The first list row of a category's preset at a position, -1 for none.
    int findPresetRow(int category, int position) const;
    void selectPreset(int row);

    // The factory index of the selection, -1 when it does not resolve to a preset.
    int selectedIndex() const;
    // The selected preset, or null.
    const FactoryPresetInfo* selectedInfo() const;
    // The preset with this factory index, or null.
    const FactoryPresetInfo* findPreset(int index) const;

    // The browser's actions, each called only when set.
    std::function<void(int)> onPresetHighlighted;
    std::function<void(int)> onPresetChosen;
    std::function<void()> onCancel;
    std::function<bool(int)> isPresetAvailable;
    std::function<void(int)> onAuditionToggled;
    std::function<void()> onSavePreset;
    std::function<void()> onOpenPreset;

private:
    friend struct ::BrowserProbe;

    const Style& style;
    std::vector<FactoryCategory> categories;
    std::vector<BrowserRow> rows;
    int currentPresetIndex = -1;
    int selectedCategory = 0;
    int highlightedCategory = 0;
    int selectedPreset = 0;
    float scrollPosition = 0.0f;
    float scrollTarget = 0.0f;
    double lastScrollTime = 0.0;
    juce::TextLayout descriptionLayout;
    juce::String layoutText;
    juce::String layoutPresetId;
    UiLanguage layoutLanguage = UiLanguage::English;
    BrowserZone hoverZone = BrowserZone::None;
    int hoverRow = -1;
    bool auditionActive = false;
    bool currentPresetEdited = false;
    float auditionProgress = 0.0f;

    // How often the description layout was built; tests see the cache at work.
    int descriptionLayoutBuilds = 0;

    static constexpr float designWidth = panelDesignWidth;
    static constexpr float designHeight = panelDesignHeight;

    BrowserHit hitTestBrowser(juce::Point<float> designPoint) const;
    // A component position in design units.
    juce::Point<float> toDesign(juce::Point<float> position) const;
    void scrollToSelection();
    bool auditionAvailable() const;
    void startScrollAnimation();
    void scrollToCategory(int category);
    void choose();
    void cancel();
    void paintCategories(juce::Graphics& g);
    void paintList(juce::Graphics& g);
    void paintIcons(juce::Graphics& g);
    void paintInformation(juce::Graphics& g);
    void paintButtons(juce::Graphics& g);
    void updateDescriptionLayout(const FactoryPresetInfo& preset, const juce::String& description);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserComponent)
};
} // namespace tg::ui

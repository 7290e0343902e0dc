#pragma once

#include "editor/widgets/AboutButton.h"
#include "editor/widgets/KragChoice.h"
#include "editor/widgets/KragKnob.h"
#include "editor/look/KragLookAndFeel.h"
#include "editor/look/PanelDesignSize.h"
#include "editor/widgets/KragReadout.h"
#include "editor/widgets/ModelArrow.h"
#include "editor/widgets/NavigationButton.h"
#include "editor/widgets/ResponsePlot.h"
#include "editor/widgets/SectionTab.h"
#include "editor/widgets/StringArtwork.h"
#include "engine/InstrumentVocabulary.h"
#include "ui/about/AboutPanel.h"
#include "ui/presets/PresetBrowserComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class InstrumentServices;

enum class PanelPage : int32_t
{
    Basic = 0,
    String = 1,
    Performance = 2,
    FxAndCab = 3,
};

enum class PerformanceTab : int32_t
{
    Performance = 0,
    KeysTechniques = 1,
};

// The position of a knob in TavoPanel::knobs, in creation order; the layout places knobs by it.
enum class KnobIndex : int32_t
{
    Decay,
    Release,
    Brightness,
    Stiffness,
    PluckMin,
    PluckMax,
    Variation,
    Output,
    PrePick,
    PickNoise,
    FretNoise,
    MuteNoise,
    Thickest,
    Thinnest,
    ScaleLength,
    Drive,
    DriveMix,
    ModRate,
    ModDepth,
    ModMix,
    DelayTime,
    DelayFeedback,
    DelayMix,
    ReverbSize,
    ReverbDamping,
    ReverbMix,
    CabMix,
    CabLowCut,
    CabHighCut,
    Count,
};

enum class FxSection : int32_t
{
    Drive = 0,
    Mod = 1,
    Delay = 2,
    Reverb = 3,
    Cab = 4,
    Output = 5,
};

// The whole interface of the instrument, drawn in a fixed 1000 x 660 design space that the
// editor scales. It owns every widget and binding, lays the pages out in resized() alone, and
// follows the processor from a 33 ms timer. Message thread only.
class TavoPanel : public juce::Component, public juce::Timer
{
public:
    explicit TavoPanel(InstrumentServices& processor);
    ~TavoPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int designWidth = panelDesignWidth;
    static constexpr int designHeight = panelDesignHeight;
    static constexpr int knobCount = static_cast<int>(KnobIndex::Count);
    static constexpr int stringSlots = maxStringSlots;
    static constexpr int fxSectionCount = 6;
    static constexpr int fxToggleCount = 5;

    // Read by tests and the review pictures.
    PanelPage currentPage() const { return page; }
    void showPage(PanelPage newPage) { handleNavigationClicked(static_cast<int>(newPage)); }
    void showPerformanceTab(int tab) { handlePerformanceTabClicked(tab); }
    void showFxSection(int section) { handleFxSectionClicked(section); }
    // How many refresh ticks have run to their end.
    uint32_t refreshTicks() const { return ticksRun; }

private:
    friend struct PanelProbe;

    // Answers the preset and IR choosers instead of their dialogs (tests): given the chooser's
    // title and juce::FileBrowserComponent flags, returns the chosen file (none: cancelled).
    std::function<juce::File(const juce::String& title, int flags)> chooserAnswer;
    // Receives the English text of a file message instead of the warning box (tests).
    std::function<void(const juce::String& title, const juce::String& message)> fileMessageSink;

    void refreshLanguage();
    void syncGuitarState();
    void updateWoundButtonLabels();
    void refreshKeyswitchEditors(bool force);
    void choosePresetFile(bool save);
    void chooseCabinetIR();
    void releasePresetChooser();
    void releaseIrChooser();
    // What the choosers do with the file they return (an empty path: cancelled).
    void onPresetFileChosen(const juce::File& file, bool save);
    void onCabinetIrChosen(const juce::File& file);

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    void addKnob(const char* id, const char* label, const char* unit, juce::Colour accent, const char* tooltip);
    // One builder per page, as layoutPage lays them out; addControls first makes every page's
    // controls children of the panel, in their paint and focus order.
    void buildControls();
    void addControls();
    void buildBasicPage();
    void buildStringPage();
    void buildPerformancePage();
    void buildKeyswitchEditor(int slot);
    void buildFxPage();
    void buildNavigation();
    void layoutKnobCard(KnobIndex knobIndex, int x);
    KragKnob& knob(KnobIndex index) const;
    void layoutPage(int stringCount);
    float parameter(const char* id) const;
    int stringCount() const;

    void handleGuitarModelChanged();
    void stepGuitarModel(int step);
    void handleGuitarTypeChanged();
    void handleNavigationClicked(int newPage);
    void handlePerformanceTabClicked(int tab);
    void handleFxSectionClicked(int section);
    void handleResetIrClicked();
    void relayout();

    void commitKeyswitchEditor(int slot, bool onReturn);
    void followOwnKeyswitchChange(uint64_t before, uint64_t after);
    void restoreKeyswitchEditors();
    void handleSeedParameterChanged(float value);
    void commitSeedEditor(bool onReturn);
    void restoreSeedEditor();
    void handleNewSeedClicked();
    void showSeed(int seed);

    void handleFactoryPresetClicked();
    void handlePresetHighlighted(int index);
    void handlePresetChosen(int index);
    void handleBrowserCancelled();
    void handleAuditionToggled(int index);
    void closeBrowser();
    void showFileMessage(const char* title, const juce::String& message);
    void handleAboutClicked();
    void handleAboutClosed();

    void paintBasicPage(juce::Graphics& g);
    void paintStringPage(juce::Graphics& g);
    void paintPerformancePage(juce::Graphics& g);
    void paintKeysPage(juce::Graphics& g);
    void paintFxPage(juce::Graphics& g);
    void paintCard(juce::Graphics& g, float x, float y, float w, float h, const char* title);
    void caption(juce::Graphics& g, const juce::String& text, float x, float y, float w, float h, float size,
                 juce::Colour colour, juce::Justification justification);
    void caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float size,
                 juce::Colour colour, juce::Justification justification);
    juce::String presetNameToShow() const;
    juce::String pickupBlendText() const;
    juce::String peakText() const;
    juce::String voicesText() const;
    // Everything the panel's own drawing shows of the processor and of its own state, the meters
    // aside.
    juce::String paintedState(bool presetEdited) const;
    // Whether that or any parameter changed since the last call.
    bool refreshPaintedState(bool presetEdited);
    // Asks to redraw the meters' readouts whose text changed since the last call, when shown.
    void refreshMeters();
    // Asks to redraw the panel's rows that `area` (design units) spans, up to its right edge.
    void repaintRows(juce::Rectangle<int> area);

    InstrumentServices& processor;
    KragLookAndFeel lookAndFeel;
    StringArtwork artwork;
    ResponsePlot responsePlot;
    ModelArrow previousModelArrow { false };
    ModelArrow nextModelArrow { true };
    std::vector<std::unique_ptr<KragKnob>> knobs;
    KragChoice guitarModelChoice, guitarTypeChoice, stringCountChoice, allocationChoice, polyphonyChoice,
        stringCharacterChoice, articulationModeChoice, driveTypeChoice, modulationTypeChoice, bridgePickupChoice,
        neckPickupChoice;
    std::vector<LocalizedChoice> localizedChoices;
    std::array<std::unique_ptr<NavigationButton>, 4> navigationButtons;
    std::array<std::unique_ptr<SectionTab>, 2> performanceTabs;
    std::array<std::unique_ptr<SectionTab>, fxSectionCount> fxTabs;
    std::array<juce::ToggleButton, fxToggleCount> fxEnableToggles;
    std::array<std::unique_ptr<ButtonAttachment>, fxToggleCount> fxEnableAttachments;
    juce::Slider pickupBlendSlider;
    juce::ToggleButton seedLockToggle, legatoToggle, fretlessToggle, strumToggle;
    juce::TextEditor seedEditor;
    juce::ToggleButton articulationToggle, techniqueToggle;
    std::unique_ptr<KragReadout> slapVelocityReadout, popVelocityReadout, splitNoteReadout, strumTimeReadout,
        strumDynamicsReadout;
    std::array<juce::TextEditor, stringSlots> keyswitchEditors;
    std::array<juce::TextButton, stringSlots> woundButtons;
    juce::TextButton newSeedButton, loadIrButton, resetIrButton;
    juce::TooltipWindow tooltipWindow { this, 650 };
    std::unique_ptr<ComboBoxAttachment> stringCountAttachment, allocationAttachment, polyphonyAttachment,
        stringCharacterAttachment, articulationModeAttachment, driveTypeAttachment, modulationTypeAttachment,
        bridgePickupAttachment, neckPickupAttachment;
    std::unique_ptr<SliderAttachment> pickupBlendAttachment;
    std::unique_ptr<ButtonAttachment> seedLockAttachment, legatoAttachment, fretlessAttachment, strumAttachment,
        articulationAttachment, techniqueAttachment;
    std::array<std::unique_ptr<ButtonAttachment>, stringSlots> woundAttachments;
    std::unique_ptr<juce::ParameterAttachment> seedAttachment;

    PanelPage page = PanelPage::Basic;
    int32_t performanceTab = 0;
    int32_t fxSection = 0;
    int32_t lastAllocationMode = -1;
    int32_t lastArticulationMode = -1;
    int32_t lastStringCount = -1, lastGuitarRange = -1, lastFretless = -1, lastWoundMask = -1, lastGuitarModel = -1;
    float lastGaugeLow = -1.0f, lastGaugeHigh = -1.0f, lastScaleLength = -1.0f;
    bool aboutOpen = false;
    bool lastStrumMode = false;

    // What the panel and its parameters showed at the last refresh tick; the output page's meters.
    juce::String shownState, shownPeak, shownVoices;
    uint32_t ticksRun = 0;
    static inline const juce::Rectangle<int> peakArea { 240, 417, 220, 24 };
    static inline const juce::Rectangle<int> voicesArea { 240, 511, 220, 24 };

    // What each key-switch and seed editor last showed, and the word or seed it showed it from:
    // a commit of text nobody typed, or of text typed against a value the host has since
    // replaced, would overwrite the host's change with a stale one.
    std::array<juce::String, stringSlots> keyswitchShownText;
    std::array<uint64_t, stringSlots> keyswitchShownWord {};
    juce::String seedShownText;
    int seedShownValue = -1;
    std::unique_ptr<juce::Random> newSeedRandom;

    AboutButton aboutButton, factoryPresetButton;
    std::unique_ptr<juce::Drawable> wordmark;
    tg::ui::PresetBrowserComponent presetBrowser;
    tg::ui::AboutPanel aboutPanel;
    juce::MemoryBlock stateSnapshot;
    std::unique_ptr<juce::FileChooser> presetChooser, irChooser;

    void releaseChooserLater(std::unique_ptr<juce::FileChooser> TavoPanel::*chooser);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoPanel)
};

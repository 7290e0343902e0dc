/*
 * Builds the instrument's control surface and keeps it in step with the processor. The constructor
 * creates the controls once, as children of one component; the page, tab, section and aboutOpen
 * fields then decide which of them resized shows and places. Most controls are tied to a parameter
 * by an attachment, while the guitar choices, key switches and seed have their own read and commit
 * paths that compare against the last values shown. User callbacks change the processor or a view
 * field and then call relayout or syncGuitarState. The preset browser depends on stateSnapshot,
 * which is filled when it opens, restored on cancel and emptied on close.
 */
#include "editor/panel/TavoPanel.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "engine/ParameterTable.h"
#include "processor/FactoryPresets.h"
#include "processor/InstrumentServices.h"
#include "processor/KeySwitchWord.h"
#include "processor/ParameterLayout.h"
#include "ui/about/AboutBuildInfo.h"
#include "ui/files/EmbeddedResources.h"
#include "ui/presets/FactoryCatalogue.h"
#include "ui/presets/PresetFile.h"
#include "ui/language/Translations.h"
#include "ui/language/UiSettings.h"

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace PanelPalette;
using tg::ui::translateUi;

namespace
{
// The unit and the value's precision come from the parameter table.
struct KnobRow
{
    // Repeats the row's own position so that the compile-time check below can catch a row that was
    // moved or left out. The constructor does not read it; it relies on the order alone.
    KnobIndex index;
    // Position in parameterSpecs, from which the constructor takes the parameter id and the unit.
    int parameter;
    // English caption. It does not identify a knob: five rows are labelled "Mix".
    const char* label;
    // Selects panelAccentYellow instead of panelAccent as the knob's colour.
    bool yellow;
    const char* tooltip;
};

// In KnobIndex order: the layout places knobs by their position here.
constexpr KnobRow knobRows[TavoPanel::knobCount] = {
    { KnobIndex::Decay, TVG_PARAMETER_INDEX("decay"), "Decay", false,
      "Natural sustain. Each string partial has its own loss rate." },
    { KnobIndex::Release, TVG_PARAMETER_INDEX("release"), "Release", false,
      "Additional damping after note-off. Sustain pedal can hold the strings." },
    { KnobIndex::Brightness, TVG_PARAMETER_INDEX("brightness"), "Brightness", false,
      "High-frequency pick excitation and string damping." },
    { KnobIndex::Stiffness, TVG_PARAMETER_INDEX("stiffness"), "Stiffness", false,
      "Adjusts inharmonicity around the gauge-dependent string stiffness." },
    { KnobIndex::PluckMin, TVG_PARAMETER_INDEX("pluckMin"), "Pluck min", false,
      "Minimum pick position, measured from the bridge along the speaking string." },
    { KnobIndex::PluckMax, TVG_PARAMETER_INDEX("pluckMax"), "Pluck max", false,
      "Maximum pick position. Match the minimum for a fixed pick position." },
    { KnobIndex::Variation, TVG_PARAMETER_INDEX("variation"), "Variation", true,
      "Small variations of pick excitation, tuning and damping." },
    { KnobIndex::Output, TVG_PARAMETER_INDEX("outputDb"), "Output", true,
      "Final instrument output level after the optional effects and cabinet." },
    { KnobIndex::PrePick, TVG_PARAMETER_INDEX("prePickMs"), "Pre-pick", true,
      "Pick contact lead-in and reported latency, from 0 to 80 ms. Changing lead stops current notes and clears "
      "pending notes." },
    { KnobIndex::PickNoise, TVG_PARAMETER_INDEX("pickNoise"), "Pick noise", false,
      "Contact and release noise of the pick." },
    { KnobIndex::FretNoise, TVG_PARAMETER_INDEX("fretNoise"), "Fret noise", false,
      "Fret contact during linked notes and hammer-on/pull-off transitions." },
    { KnobIndex::MuteNoise, TVG_PARAMETER_INDEX("muteNoise"), "Mute noise", false,
      "Finger damping/contact noise when a string is released or replaced." },
    { KnobIndex::Thickest, TVG_PARAMETER_INDEX("gaugeLow"), "Thickest", false,
      "Diameter of the lowest, thickest string in inches. Intermediate gauges follow the endpoint gauges." },
    { KnobIndex::Thinnest, TVG_PARAMETER_INDEX("gaugeHigh"), "Thinnest", false,
      "Diameter of the highest, thinnest string in inches. Intermediate gauges follow the endpoint gauges." },
    { KnobIndex::ScaleLength, TVG_PARAMETER_INDEX("scaleLength"), "Scale length", false,
      "Open string length in inches. Changes string tension and stiffness." },
    { KnobIndex::Drive, TVG_PARAMETER_INDEX("driveDb"), "Drive", true, "Input gain into the selected drive circuit." },
    { KnobIndex::DriveMix, TVG_PARAMETER_INDEX("driveMix"), "Mix", true,
      "Blend the dry signal with the driven signal." },
    { KnobIndex::ModRate, TVG_PARAMETER_INDEX("modRate"), "Rate", false, "Modulation speed." },
    { KnobIndex::ModDepth, TVG_PARAMETER_INDEX("modDepth"), "Depth", false, "Modulation depth." },
    { KnobIndex::ModMix, TVG_PARAMETER_INDEX("modMix"), "Mix", true,
      "Blend the dry signal with the modulation effect." },
    { KnobIndex::DelayTime, TVG_PARAMETER_INDEX("delayMs"), "Time", false, "Delay time in milliseconds." },
    { KnobIndex::DelayFeedback, TVG_PARAMETER_INDEX("delayFeedback"), "Feedback", false,
      "Amount of delayed signal returned for further repeats." },
    { KnobIndex::DelayMix, TVG_PARAMETER_INDEX("delayMix"), "Mix", true, "Delay level relative to the dry signal." },
    { KnobIndex::ReverbSize, TVG_PARAMETER_INDEX("reverbSize"), "Size", false,
      "Size and duration of the reverberant space." },
    { KnobIndex::ReverbDamping, TVG_PARAMETER_INDEX("reverbDamping"), "Damping", false,
      "High-frequency damping of the reverb tail." },
    { KnobIndex::ReverbMix, TVG_PARAMETER_INDEX("reverbMix"), "Mix", true, "Reverb level relative to the dry signal." },
    { KnobIndex::CabMix, TVG_PARAMETER_INDEX("cabMix"), "Mix", true,
      "Blend the dry signal with the cabinet impulse response." },
    { KnobIndex::CabLowCut, TVG_PARAMETER_INDEX("cabLowCut"), "Low cut", false,
      "Low-frequency cutoff after the cabinet response." },
    { KnobIndex::CabHighCut, TVG_PARAMETER_INDEX("cabHighCut"), "High cut", false,
      "High-frequency cutoff after the cabinet response." },
};

// Compares every row's index with its place in the table. A row missing from the end is caught
// too: it would be zero-initialised, so its index would be 0, the value of Decay, at a position
// that is not 0.
constexpr bool knobRowsInIndexOrder()
{
    for (int i = 0; i < TavoPanel::knobCount; ++i)
        if (static_cast<int>(knobRows[i].index) != i)
            return false;
    return true;
}
static_assert(knobRowsInIndexOrder(), "knob rows must follow KnobIndex");

// In PanelPage order: handleNavigationClicked casts a caption's position straight to that enum,
// and resized compares the page with the same position to light the button.
const char* const pageCaptions[4] = { "BASIC", "STRING", "PERFORMANCE", "FX & CAB" };
// In FxSection order. The section number also indexes fxTabX, the tabs and the knob rows in
// layoutPage, so a new or moved section has to change in all of them together.
const char* const fxCaptions[TavoPanel::fxSectionCount] = { "Drive", "Mod", "Delay", "Reverb", "Cab", "Output" };
// Indexed by section number like the captions, so sections with an enable switch must come first.
// Output is last and has none.
const char* const fxEnableIds[TavoPanel::fxToggleCount] = {
    TVG_PARAMETER_ID("driveEnabled"), TVG_PARAMETER_ID("modEnabled"), TVG_PARAMETER_ID("delayEnabled"),
    TVG_PARAMETER_ID("reverbEnabled"), TVG_PARAMETER_ID("cabEnabled")
};
// Left edges of six tabs sharing 940 pixels from x = 30, in steps of 156.67 rounded to whole
// pixels: 186.67 gives 187 and 343.33 gives 343. At 157 pixels wide, the last tab ends at 970,
// level with the artwork's right edge.
const int fxTabX[TavoPanel::fxSectionCount] = { 30, 187, 343, 500, 657, 813 };

// Taken from the bridge parameter but used to fill the neck box as well, so both pickup parameters
// must offer the same choices in the same order.
const juce::StringArray pickupItems = choiceTexts(TVG_PARAMETER_SPEC("pickupTypeBridge").choices);

// Upper bound for typed and random seeds, read from the parameter table so that both follow the
// parameter's range.
constexpr int highestSeed = highestValue(TVG_PARAMETER_SPEC("seed"));
// refreshLanguage searches English tooltips for this exact text, leading space included, and
// splits them there. A tooltip that spells the hint differently is looked up for translation as
// one whole sentence.
const char* const typeHint = " Double-click the value to type.";
// refreshLanguage recognises this sentence in a tooltip by its opening words "Accepts ms or s;"
// and then appends the translation of the whole constant, so the two must keep matching.
const char* const unitHint = "Accepts ms or s; a number without units uses the displayed unit.";

// Round half to even of the single-precision value, as the layout's grid asks.
int nearestEven(float v) { return static_cast<int>(std::nearbyint(v)); }

// Card knobs paint their caption across the whole card; compact ones show their caption label.
void placeKnob(KragKnob& knob, juce::Rectangle<int> bounds, bool card)
{
    knob.paintsCaption = card;
    // The caption label is found by the end of its component id. It is hidden on a card because
    // the knob then paints the caption itself and the name would appear twice.
    for (auto* child : knob.getChildren())
        if (child->getComponentID().endsWith("-caption"))
            child->setVisible(!card);
    knob.setBounds(bounds);
    // resized hides every knob before laying out, so being placed here is what brings a knob back
    // for the current page.
    knob.setVisible(true);
}

// Ties a box to a parameter. JUCE matches the position in the list with the parameter's normalised
// range and selects an item as soon as the attachment exists, so the box must already hold its
// complete item list. The returned attachment must be destroyed before the box.
std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
attachChoice(juce::AudioProcessorValueTreeState& state, const char* id, KragChoice& box)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(state, id, box);
}

// Ties a button's toggle state to a parameter and sets the button from the parameter at once. The
// attachment must be destroyed before the button.
std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
attachToggle(juce::AudioProcessorValueTreeState& state, const char* id, juce::Button& button)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, id, button);
}

// A toggle's caption, accessible name, component id (when it has one) and tooltip.
void dressToggle(juce::ToggleButton& toggle, const char* name, const char* id, const char* tooltip)
{
    toggle.setName(name);
    toggle.setButtonText(name);
    // Null leaves the component id unset, as for Legato and Lock seed.
    if (id != nullptr)
        toggle.setComponentID(id);
    toggle.setTooltip(tooltip);
}

// Components that cannot hold a settable tooltip are passed over silently, so callers need not
// test the type first.
void setTooltipOf(juce::Component& c, const juce::String& text)
{
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c))
        client->setTooltip(text);
}
} // namespace

// Creation order matters in three ways. Knobs go in by table order, because knob() indexes them by
// KnobIndex. The browser and the about panel are added after the page controls, so they lie above
// them. Language and guitar state are applied last, because refreshLanguage and resized use the
// readouts, tabs and navigation buttons without null checks.
TavoPanel::TavoPanel(InstrumentServices& processorToUse)
    : processor(processorToUse)
    , artwork(processorToUse)
    , responsePlot(processorToUse, lookAndFeel)
    , presetBrowser(lookAndFeel)
    , aboutPanel(lookAndFeel)
{
    // The look and feel holds the panel's current language; refreshLanguage, the file dialogs and
    // the wound labels read it from here.
    lookAndFeel.language = tg::ui::readUiLanguage();

    artwork.setName("Guitar fretboard");
    artwork.setComponentID("tg-fretboard");
    artwork.setMouseCursor(juce::MouseCursor::CrosshairCursor);
    artwork.setWantsKeyboardFocus(true);
    artwork.setMouseClickGrabsKeyboardFocus(true);

    responsePlot.setComponentID("tg-response-plot");
    auto& plotCaption = responsePlot.caption;
    responsePlot.addAndMakeVisible(plotCaption);
    plotCaption.setName("Envelope decay and release caption");
    plotCaption.setComponentID("tg-envelope-caption");
    // The caption lies on top of the plot, so it lets the mouse through to it.
    plotCaption.setInterceptsMouseClicks(false, false);
    plotCaption.setJustificationType(juce::Justification::centredLeft);
    plotCaption.setBorderSize({});
    plotCaption.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, 10.0f));
    plotCaption.setColour(juce::Label::textColourId, panelMutedText);
    responsePlot.setName("String envelope");
    responsePlot.setDescription("Independent key-down decay and key-up release references overlap from the same "
                                "left origin on one shared linear time axis.");
    responsePlot.updateCaption();

    previousModelArrow.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    nextModelArrow.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    makeAboutButton(aboutButton, "About");
    makeAboutButton(factoryPresetButton, "Factory preset");

    // A resource that is not found or is empty leaves the wordmark unset, and construction carries
    // on without it.
    int wordmarkSize = 0;
    if (const char* data = findResourceByFilename("TorvaleGuitarWordmark.svg", wordmarkSize); data && wordmarkSize > 0)
        wordmark = juce::Drawable::createFromImageData(data, static_cast<size_t>(wordmarkSize));

    presetBrowser.setVisible(false);
    presetBrowser.setName("Preset browser");
    presetBrowser.setComponentID("tg-preset-browser");
    presetBrowser.setOpaque(false);
    presetBrowser.setWantsKeyboardFocus(true);
    presetBrowser.setMouseCursor(juce::MouseCursor::PointingHandCursor);

    aboutPanel.setOpaque(true);
    aboutPanel.setWantsKeyboardFocus(true);
    aboutPanel.setVisible(false);
    aboutPanel.getProperties().set("tgAboutSecretVisible", false);

    setLookAndFeel(&lookAndFeel);
    // Opaque is a promise to JUCE that painting fills the panel's whole area, since nothing behind
    // it is then drawn.
    setOpaque(true);
    addAndMakeVisible(artwork);
    // Added hidden: resized shows the plot on the String page only.
    addChildComponent(responsePlot);

    // The order of this loop fixes each knob's position in the vector, which is the number knob()
    // later looks it up by.
    for (const auto& row : knobRows)
    {
        const auto& spec = parameterSpecs[static_cast<size_t>(row.parameter)];
        addKnob(spec.id, row.label, spec.unit, row.yellow ? panelAccentYellow : panelAccent, row.tooltip);
    }

    addAndMakeVisible(factoryPresetButton);
    factoryPresetButton.onClick = [this] { handleFactoryPresetClicked(); };
    factoryPresetButton.setTooltip("Factory sounds. An asterisk marks edited parameter values.");

    buildControls();
    buildNavigation();

    addAndMakeVisible(aboutButton);
    aboutButton.setTooltip("About Torvale Guitar / KORVEX Tonemarch");
    aboutButton.onClick = [this] { handleAboutClicked(); };

    addChildComponent(presetBrowser);
    presetBrowser.setName("Preset browser");
    presetBrowser.setCategories(tg::ui::buildFactoryCatalogue());
    presetBrowser.onPresetHighlighted = [this](int index) { handlePresetHighlighted(index); };
    presetBrowser.onPresetChosen = [this](int index) { handlePresetChosen(index); };
    presetBrowser.onCancel = [this] { handleBrowserCancelled(); };
    // Valid presets run from 0 to factoryPresetCount - 1; a negative index, such as one for no
    // selection, is refused.
    presetBrowser.isPresetAvailable = [](int index) { return index >= 0 && index < factoryPresetCount; };
    presetBrowser.onAuditionToggled = [this](int index) { handleAuditionToggled(index); };
    presetBrowser.onSavePreset = [this] { choosePresetFile(true); };
    presetBrowser.onOpenPreset = [this] { choosePresetFile(false); };

    addChildComponent(aboutPanel);
    aboutPanel.setName("About panel");
    aboutPanel.setBuildTexts(tg::ui::aboutVersionText(), tg::ui::aboutBuildText(),
                             tg::ui::aboutPlatformText(processor.hostWrapperType()));
    aboutPanel.repaint();
    aboutPanel.onClose = [this] { handleAboutClosed(); };
    // The language passed in is ignored. refreshLanguage reads lookAndFeel.language, which must
    // already hold the new choice when this is called.
    aboutPanel.onLanguageChanged = [this](tg::ui::UiLanguage) { refreshLanguage(); };

    // The first run also records the tooltips as the English originals for later translation, so
    // it has to come after the controls above have been given their tooltips.
    refreshLanguage();
    // On a string count it has not seen yet this calls resized, which dereferences the navigation
    // buttons and readouts, so it cannot move above the build steps.
    syncGuitarState();
    startTimer(33);
}

// A snapshot with content means the browser is still open, so its preview is undone before the
// preview is ended, the same order as a cancel. endStatePreview is also called when no browser was
// open.
TavoPanel::~TavoPanel()
{
    stopTimer();
    artwork.cancelGesture();
    processor.stopUiSounds();
    // Closing the editor with the browser open cancels the browser's preview.
    if (stateSnapshot.getSize() > 0)
        processor.restoreState(stateSnapshot);
    processor.endStatePreview();
    // JUCE requires that no component still uses a look and feel when it is destroyed. This one is
    // a member of the panel, so the panel lets go of it before the members are torn down.
    setLookAndFeel(nullptr);
}

// Appends a knob, hidden until placeKnob shows it. The knob's place in the vector is its
// KnobIndex, so calls must follow that order.
void TavoPanel::addKnob(const char* id, const char* label, const char* unit, juce::Colour accent, const char* tooltip)
{
    knobs.push_back(std::make_unique<KragKnob>(processor, lookAndFeel, id, label, unit, accent, tooltip));
    addChildComponent(*knobs.back());
}

float TavoPanel::parameter(const char* id) const { return processor.getParameterValue(id); }

int TavoPanel::stringCount() const
{
    const float value = parameter(TVG_PARAMETER_ID("stringCount"));
    return value < 1.0f ? 1 : juce::jmin(8, static_cast<int>(value));
}

// Every page's controls join the panel here, before any is dressed: the order of the children is
// the order they paint in and the order keyboard focus and screen readers meet equal places in.
void TavoPanel::addControls()
{
    addChildComponent(guitarModelChoice);
    for (auto* arrow : { &previousModelArrow, &nextModelArrow })
        addAndMakeVisible(*arrow);
    for (auto* choice : { &guitarTypeChoice, &stringCountChoice, &allocationChoice, &polyphonyChoice })
        addChildComponent(*choice);

    const char* const tabCaptions[2] = { "Performance", "Keys / Techniques" };
    for (int tab = 0; tab < 2; ++tab)
    {
        // The tab object is created here, not in buildPerformancePage, which dereferences it to
        // set its id and callback.
        makeSectionTab(performanceTabs[static_cast<size_t>(tab)], tabCaptions[tab], &lookAndFeel);
        addChildComponent(*performanceTabs[static_cast<size_t>(tab)]);
    }
    addChildComponent(legatoToggle);
    addChildComponent(strumToggle);

    strumTimeReadout = std::make_unique<KragReadout>(
        processor, lookAndFeel, TVG_PARAMETER_ID("strumTime"), "Strum time", false,
        TVG_PARAMETER_SPEC("strumTime").unit,
        "Time to sweep across the strings. Individual strings have small natural timing and contact variations.");
    addChildComponent(*strumTimeReadout);
    strumDynamicsReadout = std::make_unique<KragReadout>(
        processor, lookAndFeel, TVG_PARAMETER_ID("strumDynamics"), "Velocity speed", false,
        TVG_PARAMETER_SPEC("strumDynamics").unit,
        "Higher values make strong strums faster and soft strums slower. Zero keeps the chosen time.");
    addChildComponent(*strumDynamicsReadout);

    addChildComponent(fretlessToggle);
    // Every slot gets its controls whatever the current string count is. resized shows the first
    // ones up to the count, so changing the count creates and destroys nothing.
    for (size_t slot = 0; slot < stringSlots; ++slot)
    {
        addChildComponent(woundButtons[slot]);
        addChildComponent(keyswitchEditors[slot]);
    }

    addAndMakeVisible(pickupBlendSlider);
    for (auto* choice : { &bridgePickupChoice, &neckPickupChoice })
        addChildComponent(*choice);

    addAndMakeVisible(seedLockToggle);
    addChildComponent(seedEditor);
    addChildComponent(newSeedButton);
    addChildComponent(articulationToggle);
    addChildComponent(stringCharacterChoice);
    addChildComponent(articulationModeChoice);

    slapVelocityReadout = std::make_unique<KragReadout>(processor, lookAndFeel, TVG_PARAMETER_ID("slapVelocity"),
                                                        "Slap velocity", true, juce::String(), juce::String());
    popVelocityReadout = std::make_unique<KragReadout>(processor, lookAndFeel, TVG_PARAMETER_ID("popVelocity"),
                                                       "Pop velocity", true, juce::String(), juce::String());
    splitNoteReadout = std::make_unique<KragReadout>(processor, lookAndFeel, TVG_PARAMETER_ID("articulationSplit"),
                                                     "Split note", false, juce::String(), juce::String());
    for (auto* readout : { slapVelocityReadout.get(), popVelocityReadout.get(), splitNoteReadout.get() })
        addChildComponent(*readout);
    addChildComponent(techniqueToggle);

    for (int section = 0; section < fxSectionCount; ++section)
    {
        auto& tab = fxTabs[static_cast<size_t>(section)];
        makeSectionTab(tab, fxCaptions[section], &lookAndFeel);
        addChildComponent(*tab);
        // The switch is added after its tab because it sits inside the tab's rectangle: as the
        // later child it is painted on top and gets the click first.
        if (section < fxToggleCount)
            addChildComponent(fxEnableToggles[static_cast<size_t>(section)]);
    }
    for (auto* choice : { &driveTypeChoice, &modulationTypeChoice })
        addChildComponent(*choice);
    for (auto* button : { &loadIrButton, &resetIrButton })
        addChildComponent(*button);
}

// addControls has to come first, since the page builders dereference the tabs it creates.
void TavoPanel::buildControls()
{
    addControls();
    buildBasicPage();
    buildStringPage();
    buildPerformancePage();
    buildFxPage();
}

// Dresses the Basic page. Guitar model and type have no attachment: choosing one goes through
// applyGuitarModel or applyGuitarRange, and the boxes are set back from the parameters by
// syncGuitarState. The other controls here are attached to their parameters directly, some with an
// extra callback for what must be redrawn.
void TavoPanel::buildBasicPage()
{
    auto& state = processor.parameters();
    setupChoice(*this, localizedChoices, guitarModelChoice, "Guitar model",
                { "S-Style", "T-Style", "LP-Style", "P-Bass", "J-Bass", "MM-Bass" });
    guitarModelChoice.setComponentID("tg-guitarModel-control");
    guitarModelChoice.setTooltip("Load a guitar's scale, string stiffness and pickup defaults into the shared "
                                 "physical model. Each parameter remains editable.");
    // Item ids start at 1 because JUCE keeps 0 for no selection, so parameter value 2 selects id
    // 3. No notification is sent: showing the current model must not load it again over edited
    // parameters.
    guitarModelChoice.setSelectedId(static_cast<int>(parameter(TVG_PARAMETER_ID("guitarModel"))) + 1,
                                    juce::dontSendNotification);
    guitarModelChoice.onChange = [this] { handleGuitarModelChanged(); };

    previousModelArrow.setName("Previous guitar model");
    // Five steps forward in a ring of six models is one step back, so the step never has to be
    // negative.
    previousModelArrow.onClick = [this] { stepGuitarModel(5); };
    nextModelArrow.setName("Next guitar model");
    nextModelArrow.onClick = [this] { stepGuitarModel(1); };

    setupChoice(*this, localizedChoices, guitarTypeChoice, "Guitar type",
                choiceTexts(TVG_PARAMETER_SPEC("guitarRange").choices));
    guitarTypeChoice.setComponentID("tg-guitarRange-control");
    guitarTypeChoice.setTooltip(
        "Choose Standard, Baritone or Bass tuning and its recommended scale, strings and gauges.");
    guitarTypeChoice.setSelectedId(static_cast<int>(parameter(TVG_PARAMETER_ID("guitarRange"))) + 1,
                                   juce::dontSendNotification);

    setupChoice(*this, localizedChoices, stringCountChoice, "String count", { "1", "2", "3", "4", "5", "6", "7", "8" });
    stringCountChoice.setComponentID("tg-stringCount-control");
    stringCountChoice.setTooltip("Number of physical strings, from one to eight.");
    stringCountAttachment = attachChoice(state, TVG_PARAMETER_ID("stringCount"), stringCountChoice);
    guitarTypeChoice.onChange = [this] { handleGuitarTypeChanged(); };
    // JUCE calls a box's listeners, the attachment among them, before onChange, so the parameter
    // already holds the new count when syncGuitarState reads it.
    stringCountChoice.onChange = [this] { syncGuitarState(); };

    setupChoice(*this, localizedChoices, allocationChoice, "String allocation",
                { "Auto / strings", "Keyswitch / next note", "Free / voices" });
    allocationAttachment = attachChoice(state, TVG_PARAMETER_ID("allocationMode"), allocationChoice);
    allocationChoice.onChange = [this] {
        artwork.cancelGesture();
        relayout();
    };
    allocationChoice.setTooltip("Auto finds a playable string. Keyswitch chooses the next note's string. Free mode "
                                "removes physical string limits.");

    setupChoice(*this, localizedChoices, polyphonyChoice, "Polyphony",
                choiceTexts(TVG_PARAMETER_SPEC("polyphony").choices));
    polyphonyChoice.setComponentID("tg-polyphony-control");
    polyphonyAttachment = attachChoice(state, TVG_PARAMETER_ID("polyphony"), polyphonyChoice);
    polyphonyChoice.setTooltip("Maximum sounding notes, including release tails. Physical string modes still allow "
                               "one held note per string.");

    dressToggle(legatoToggle, "Legato", nullptr,
                "Automatic legato follows a short overlapping handover from one held note to a nearby pitch when the "
                "previous note is released. Held arpeggios stay polyphonic. Select a string explicitly for "
                "deliberate same-string hammer-ons and pull-offs.");
    legatoAttachment = attachToggle(state, TVG_PARAMETER_ID("legato"), legatoToggle);

    dressToggle(strumToggle, "Strum", "tg-strumMode-control",
                "Hold note keys to prepare a silent chord. F6 (MIDI 89) strums up; G6 (MIDI 91) strums down. With no "
                "held chord, the strings are muted. Note names use C4 = MIDI 60.");
    strumAttachment = attachToggle(state, TVG_PARAMETER_ID("strumMode"), strumToggle);
    // A drag on the strings is dropped before the mode takes effect. The relayout makes resized
    // read strumMode again, which decides whether the two strum readouts appear on the Performance
    // page.
    strumToggle.onClick = [this] {
        artwork.cancelGesture();
        relayout();
    };

    dressToggle(fretlessToggle, "Fretless", "tg-fretless-control",
                "Remove the frets for continuous pitch while dragging a string.");
    fretlessAttachment = attachToggle(state, TVG_PARAMETER_ID("fretless"), fretlessToggle);
    // As with the boxes, the attachment hears the click before onClick runs, so syncGuitarState
    // sees the new fretless value.
    fretlessToggle.onClick = [this] { syncGuitarState(); };

    pickupBlendSlider.setName("Pickup blend");
    pickupBlendSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    pickupBlendSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    pickupBlendSlider.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    pickupBlendSlider.setTooltip("Magnetic pickup blend: bridge at 0%, neck at 100%.");
    pickupBlendAttachment =
        std::make_unique<SliderAttachment>(state, TVG_PARAMETER_ID("pickupBlend"), pickupBlendSlider);
    // getDefaultValue is normalised to 0 to 1, while the slider works in the parameter's own
    // units, so the default is converted before it becomes the double-click value.
    if (auto* blend = state.getParameter(TVG_PARAMETER_ID("pickupBlend")))
        pickupBlendSlider.setDoubleClickReturnValue(true, blend->convertFrom0to1(blend->getDefaultValue()));

    setupChoice(*this, localizedChoices, bridgePickupChoice, "Bridge pickup", pickupItems);
    setupChoice(*this, localizedChoices, neckPickupChoice, "Neck pickup", pickupItems);
    bridgePickupChoice.setComponentID("tg-pickupTypeBridge-control");
    neckPickupChoice.setComponentID("tg-pickupTypeNeck-control");
    bridgePickupChoice.setTooltip("Bridge pickup construction and electrical response. Drag its yellow handle to "
                                  "change its physical position.");
    neckPickupChoice.setTooltip("Neck pickup construction and electrical response. Drag its cyan handle to change "
                                "its physical position.");
    bridgePickupAttachment = attachChoice(state, TVG_PARAMETER_ID("pickupTypeBridge"), bridgePickupChoice);
    neckPickupAttachment = attachChoice(state, TVG_PARAMETER_ID("pickupTypeNeck"), neckPickupChoice);
    // The artwork does not change its layout for a new pickup type, so it is repainted without a
    // relayout.
    for (auto* box : { &bridgePickupChoice, &neckPickupChoice })
        box->onChange = [this] {
            artwork.cancelGesture();
            artwork.repaint();
        };
}

void TavoPanel::buildStringPage()
{
    for (int slot = 0; slot < stringSlots; ++slot)
    {
        const auto index = static_cast<size_t>(slot);
        auto& wound = woundButtons[index];
        wound.setName("String slot " + juce::String(slot + 1) + " construction");
        wound.setComponentID("tg-wound" + juce::String(slot) + "-control");
        // Without this a click would leave the toggle state as it was, and the attachment, which
        // writes that state to the parameter, would have nothing new to store.
        wound.setClickingTogglesState(true);
        wound.setTooltip("Wound or plain construction for this string.");
        // The parameter id is put together from the slot number, "wound0" for the first.
        // syncGuitarState builds the same names when it reads the parameters back, so the two must
        // stay alike.
        woundAttachments[index] =
            std::make_unique<ButtonAttachment>(processor.parameters(), "wound" + juce::String(slot), wound);
        // The labels are updated explicitly as well, because syncGuitarState returns early when it
        // finds nothing changed and would then leave them untouched.
        wound.onClick = [this] {
            syncGuitarState();
            updateWoundButtonLabels();
        };
    }

    setupChoice(*this, localizedChoices, stringCharacterChoice, "String character",
                choiceTexts(TVG_PARAMETER_SPEC("stringCharacter").choices));
    stringCharacterChoice.setComponentID("tg-stringCharacter-control");
    stringCharacterChoice.setTooltip("String material loss for every instrument and technique. Vintage harmonics "
                                     "darken faster; Slap / Pop keeps the same initial attack.");
    stringCharacterAttachment =
        attachChoice(processor.parameters(), TVG_PARAMETER_ID("stringCharacter"), stringCharacterChoice);
}

void TavoPanel::buildPerformancePage()
{
    auto& state = processor.parameters();
    for (int tab = 0; tab < 2; ++tab)
    {
        auto& button = *performanceTabs[static_cast<size_t>(tab)];
        button.setComponentID("tg-performance-section-" + juce::String(tab));
        button.onClick = [this, tab] { handlePerformanceTabClicked(tab); };
    }

    for (int slot = 0; slot < stringSlots; ++slot)
        buildKeyswitchEditor(slot);

    dressToggle(seedLockToggle, "Lock seed", nullptr,
                "Repeat a sequence of pluck positions and excitation for the same seed and note sequence.");
    seedLockAttachment = attachToggle(state, TVG_PARAMETER_ID("seedLock"), seedLockToggle);

    seedEditor.setName("Random seed");
    seedEditor.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, 18.0f));
    // Six digits at most and no sign, so the atoi in commitSeedEditor cannot overflow or give a
    // negative number. An empty field is still possible and reads as 0.
    seedEditor.setInputRestrictions(6, "0123456789");
    seedEditor.setSelectAllWhenFocused(true);
    seedEditor.setJustification(juce::Justification::centred);
    seedEditor.setTooltip("Random seed 1-999999. Press Enter to apply.");
    // If the parameter is not found there is no attachment, which is why the code that stores a
    // seed tests for null. The initial update fills the editor through handleSeedParameterChanged.
    if (auto* seed = state.getParameter(TVG_PARAMETER_ID("seed")))
    {
        seedAttachment = std::make_unique<juce::ParameterAttachment>(
            *seed, [this](float value) { handleSeedParameterChanged(value); }, nullptr);
        seedAttachment->sendInitialUpdate();
    }
    // Return commits even unchanged text, while losing the focus commits only an edit. After a
    // Return the typed and shown texts are equal, so the focus loss that follows does not commit a
    // second time.
    seedEditor.onReturnKey = [this] { commitSeedEditor(true); };
    seedEditor.onFocusLost = [this] { commitSeedEditor(false); };
    seedEditor.onEscapeKey = [this] { restoreSeedEditor(); };
    newSeedButton.setName("New seed");
    newSeedButton.setButtonText("New seed");
    newSeedButton.onClick = [this] { handleNewSeedClicked(); };

    dressToggle(articulationToggle, "Slap / Pop", "tg-articulationEnabled-control",
                "Enable velocity thresholds or key zones for slap and pop playing.");
    articulationAttachment = attachToggle(state, TVG_PARAMETER_ID("articulationEnabled"), articulationToggle);

    setupChoice(*this, localizedChoices, articulationModeChoice, "Articulation mode",
                choiceTexts(TVG_PARAMETER_SPEC("articulationMode").choices));
    articulationModeChoice.setComponentID("tg-articulationMode-control");
    articulationModeAttachment = attachChoice(state, TVG_PARAMETER_ID("articulationMode"), articulationModeChoice);
    // The mode decides whether the split note or the two velocity readouts occupy the same spot,
    // so a change needs a new layout and not just a repaint.
    articulationModeChoice.onChange = [this] { relayout(); };

    dressToggle(techniqueToggle, "Held techniques", "tg-techniqueEnabled-control",
                "Hold MIDI 8-17 to apply a technique. Release to restore normal playing. Grey entries are used by "
                "string assignments in Keyswitch mode.");
    techniqueAttachment = attachToggle(state, TVG_PARAMETER_ID("techniqueEnabled"), techniqueToggle);
}

// Sets up one slot's key field and its baseline: the text shown and the whole packed word it came
// from. commitKeyswitchEditor compares against both to tell an edit from an untouched field and a
// current assignment from a replaced one.
void TavoPanel::buildKeyswitchEditor(int slot)
{
    const auto index = static_cast<size_t>(slot);
    auto& editor = keyswitchEditors[index];
    editor.setName("String slot " + juce::String(slot + 1) + " keyswitch");
    editor.setComponentID("tg-keyswitch-" + juce::String(slot));
    editor.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, 18.0f));
    editor.setJustification(juce::Justification::centred);
    // Three digits allow numbers above the highest key; the commit clamps them.
    editor.setInputRestrictions(3, "0123456789");
    editor.setSelectAllWhenFocused(true);
    editor.setTooltip("MIDI 0-39 selects a string for the next note. In Keyswitch mode, string assignments take "
                      "priority over technique keys 8-17.");
    const uint64_t word = processor.published().packedKeySwitches.load();
    keyswitchShownText[index] = juce::String(KeySwitchWord::noteAt(word, slot));
    keyswitchShownWord[index] = word;
    editor.setText(keyswitchShownText[index], false);
    editor.onReturnKey = [this, slot] { commitKeyswitchEditor(slot, true); };
    editor.onFocusLost = [this, slot] { commitKeyswitchEditor(slot, false); };
    // Escape resets the fields of all slots to the current assignment, not just this one.
    editor.onEscapeKey = [this] { restoreKeyswitchEditors(); };
}

// Finishes the tabs made by addControls and attaches the effect controls. The loop handles a tab
// and its switch under the same section number.
void TavoPanel::buildFxPage()
{
    auto& state = processor.parameters();
    for (int section = 0; section < fxSectionCount; ++section)
    {
        auto& tab = fxTabs[static_cast<size_t>(section)];
        tab->setComponentID("tg-fx-section-" + juce::String(section));
        tab->onClick = [this, section] { handleFxSectionClicked(section); };
        // The Output section has no enable switch, and the toggle and id arrays end before it.
        if (section >= fxToggleCount)
            continue;
        auto& toggle = fxEnableToggles[static_cast<size_t>(section)];
        const juce::String name = juce::String(fxCaptions[section]) + " enabled";
        toggle.setName(name);
        toggle.setComponentID("tg-" + juce::String(fxEnableIds[section]) + "-control");
        toggle.setTooltip(name);
        fxEnableAttachments[static_cast<size_t>(section)] = attachToggle(state, fxEnableIds[section], toggle);
    }

    setupChoice(*this, localizedChoices, driveTypeChoice, "Drive type",
                choiceTexts(TVG_PARAMETER_SPEC("driveType").choices));
    driveTypeChoice.setComponentID("tg-driveType-control");
    driveTypeAttachment = attachChoice(state, TVG_PARAMETER_ID("driveType"), driveTypeChoice);
    setupChoice(*this, localizedChoices, modulationTypeChoice, "Modulation type",
                choiceTexts(TVG_PARAMETER_SPEC("modType").choices));
    modulationTypeChoice.setComponentID("tg-modType-control");
    modulationTypeAttachment = attachChoice(state, TVG_PARAMETER_ID("modType"), modulationTypeChoice);

    loadIrButton.setName("Load IR");
    loadIrButton.setButtonText("Load IR");
    loadIrButton.onClick = [this] { chooseCabinetIR(); };
    resetIrButton.setName("Reset IR");
    resetIrButton.setButtonText("Reset IR");
    resetIrButton.onClick = [this] { handleResetIrClicked(); };
}

void TavoPanel::buildNavigation()
{
    for (int p = 0; p < 4; ++p)
    {
        auto& button = navigationButtons[static_cast<size_t>(p)];
        // The buttons are created here, after the page controls, and resized dereferences them
        // without a test.
        button = std::make_unique<NavigationButton>(pageCaptions[p], lookAndFeel);
        button->setName(pageCaptions[p]);
        button->setMouseCursor(juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible(*button);
        button->onClick = [this, p] { handleNavigationClicked(p); };
    }
}

// ---- callbacks ----

void TavoPanel::relayout()
{
    resized();
    repaint();
}

void TavoPanel::handleGuitarModelChanged()
{
    // Id 0 means nothing is selected and loads nothing. The sync afterwards still sets the box to
    // the model the parameter holds.
    if (const int id = guitarModelChoice.getSelectedId(); id > 0)
        processor.applyGuitarModel(id - 1);
    syncGuitarState();
}

// Moves the model number around a ring of six; the step must not be negative, since the remainder
// would be too. From model 0 a step of 5 gives 5, from model 3 it gives 8 % 6 = 2, and from model
// 5 a step of 1 gives 0.
void TavoPanel::stepGuitarModel(int step)
{
    processor.applyGuitarModel((static_cast<int>(parameter(TVG_PARAMETER_ID("guitarModel"))) + step) % 6);
    syncGuitarState();
}

void TavoPanel::handleGuitarTypeChanged()
{
    if (const int id = guitarTypeChoice.getSelectedId(); id > 0)
        processor.applyGuitarRange(static_cast<GuitarRange>(id - 1));
    syncGuitarState();
}

void TavoPanel::handleNavigationClicked(int newPage)
{
    // The artwork has a different position and height on the Basic page than on the others, so a
    // drag must not continue across a page change.
    artwork.cancelGesture();
    page = static_cast<PanelPage>(newPage);
    relayout();
}

void TavoPanel::handlePerformanceTabClicked(int tab)
{
    performanceTab = tab;
    relayout();
}

void TavoPanel::handleFxSectionClicked(int section)
{
    fxSection = section;
    relayout();
}

void TavoPanel::handleResetIrClicked()
{
    processor.loadDefaultCabinet();
    repaint();
}

// Opens the browser, or cancels it if it is already open. Cancelling goes through the same
// callback as the browser's own cancel, so the sound from before opening returns.
void TavoPanel::handleFactoryPresetClicked()
{
    artwork.cancelGesture();
    processor.stopUiSounds();
    if (presetBrowser.isVisible())
    {
        if (presetBrowser.onCancel)
            presetBrowser.onCancel();
        return;
    }
    // The state is captured before the browser opens, because highlighting a preset loads it into
    // the running instrument. A later capture could hold a previewed preset, and cancel would
    // return to that.
    processor.getCurrentStateInformation(stateSnapshot);
    processor.beginStatePreview(stateSnapshot);
    presetBrowser.openAt(processor.published().presetIndex.load());
    repaint();
}

// Loads the highlighted preset for real, so it can be played at once. Only the snapshot taken on
// opening makes this reversible.
void TavoPanel::handlePresetHighlighted(int index)
{
    processor.stopUiSounds();
    processor.applyFactoryPreset(index);
    repaint();
}

void TavoPanel::closeBrowser()
{
    // The snapshot's size serves as the mark that there is something to undo. It is emptied on
    // every way out, or closing the window later would restore the old state over the preset that
    // was kept. A caller that wants to restore has to do so before this.
    stateSnapshot.reset();
    processor.endStatePreview();
    presetBrowser.close();
    relayout();
}

void TavoPanel::handlePresetChosen(int index)
{
    processor.stopUiSounds();
    // Highlighting has often loaded the preset already: with 12 highlighted and then chosen, the
    // current index is 12 and only the browser closes.
    if (index != processor.published().presetIndex.load())
        processor.applyFactoryPreset(index);
    closeBrowser();
}

void TavoPanel::handleBrowserCancelled()
{
    processor.stopUiSounds();
    // Everything the browser loaded is undone, edits made before opening included.
    if (stateSnapshot.getSize() > 0)
        processor.restoreState(stateSnapshot);
    closeBrowser();
}

// While an audition is sounding, a click stops it whichever preset the index names; the index is
// used only to start one.
void TavoPanel::handleAuditionToggled(int index)
{
    if (processor.published().auditionActive.load())
        processor.stopUiSounds();
    else
        processor.startAudition(index);
}

// Opens the about view over the panel. aboutOpen is set before the final relayout, which then
// hides the page controls beneath; page, tab and section keep their values, so closing returns to
// the same view.
void TavoPanel::handleAboutClicked()
{
    artwork.cancelGesture();
    processor.stopUiSounds();
    aboutOpen = true;
    aboutPanel.resetForOpening();
    aboutPanel.refreshLanguage();
    aboutPanel.setVisible(true);
    aboutPanel.toFront(false);
    // JUCE expects a component to be on screen when it takes the keyboard focus, which is not so
    // while the editor's window is hidden.
    if (aboutPanel.isShowing())
        aboutPanel.grabKeyboardFocus();
    relayout();
}

void TavoPanel::handleAboutClosed()
{
    aboutOpen = false;
    relayout();
}

// ---- preset and impulse-response files ----

void TavoPanel::showFileMessage(const char* title, const juce::String& message)
{
    // When a sink is set it gets the English texts as they are and no dialog opens; translation
    // happens only on the dialog path.
    if (fileMessageSink)
    {
        fileMessageSink(title, message);
        return;
    }
    const auto language = lookAndFeel.language;
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, translateUi(title, language),
                                           translateUi(message, language));
}

void TavoPanel::choosePresetFile(bool save)
{
    // A chooser that still exists is either open or waiting for its deletion message, so a second
    // request does nothing.
    if (presetChooser != nullptr)
        return;
    processor.stopUiSounds();
    const auto title = translateUi(save ? "Save preset" : "Open preset", lookAndFeel.language);
    const int chooserFlags = save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting
                                  : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // When chooserAnswer is set, it supplies the file at once and no dialog or chooser object is
    // made. The result takes the same path as a real choice.
    if (chooserAnswer)
    {
        onPresetFileChosen(chooserAnswer(title, chooserFlags), save);
        return;
    }
    presetChooser =
        std::make_unique<juce::FileChooser>(title,
                                            juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                                .getChildFile(tg::ui::suggestedPresetFileName),
                                            tg::ui::presetFilePattern, true, false, nullptr);
    // The editor can be closed while the dialog is open. The safe pointer then turns null and the
    // callback leaves without touching the panel.
    juce::Component::SafePointer<TavoPanel> self(this);
    presetChooser->launchAsync(chooserFlags, [self, save](const juce::FileChooser& chooser) {
        if (self == nullptr)
            return;
        // This only posts the deletion, so the chooser is still alive for getResult on the next
        // line.
        self->releasePresetChooser();
        self->onPresetFileChosen(chooser.getResult(), save);
    });
}

// A chooser is still inside its own callback when it reports, so it is deleted from the next
// message, if the panel is still there.
void TavoPanel::releaseChooserLater(std::unique_ptr<juce::FileChooser> TavoPanel::*chooser)
{
    juce::Component::SafePointer<TavoPanel> self(this);
    // The member stays set until this message runs. The pointer to member lets one function serve
    // both choosers.
    juce::MessageManager::callAsync([self, chooser] {
        if (auto* panel = self.getComponent())
            (panel->*chooser).reset();
    });
}

void TavoPanel::releasePresetChooser() { releaseChooserLater(&TavoPanel::presetChooser); }

void TavoPanel::releaseIrChooser() { releaseChooserLater(&TavoPanel::irChooser); }

// Cancelling changes nothing and is silent. A failure shows its message and leaves an open browser
// and its snapshot alone, so the user can still cancel back. Success closes the browser, which
// drops the snapshot and so keeps the present state.
void TavoPanel::onPresetFileChosen(const juce::File& file, bool save)
{
    const auto outcome = tg::ui::handleChosenPresetFile(processor, file, save);
    if (outcome.cancelled)
        return;
    if (!outcome.succeeded())
    {
        showFileMessage("Preset file", outcome.message);
        return;
    }
    closeBrowser();
    repaint();
}

void TavoPanel::chooseCabinetIR()
{
    // No cabinet dialog opens while either chooser still exists.
    if (irChooser != nullptr || presetChooser != nullptr)
        return;
    const auto title = translateUi("Load cabinet IR", lookAndFeel.language);
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    if (chooserAnswer)
    {
        onCabinetIrChosen(chooserAnswer(title, chooserFlags));
        return;
    }
    irChooser =
        std::make_unique<juce::FileChooser>(title, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory),
                                            "*.wav;*.aif;*.aiff", true, false, nullptr);
    juce::Component::SafePointer<TavoPanel> self(this);
    irChooser->launchAsync(chooserFlags, [self](const juce::FileChooser& chooser) {
        if (self == nullptr)
            return;
        self->releaseIrChooser();
        self->onCabinetIrChosen(chooser.getResult());
    });
}

void TavoPanel::onCabinetIrChosen(const juce::File& file)
{
    // An empty path is how a cancelled dialog reports, so it is no error.
    if (file.getFullPathName().isEmpty())
        return;
    // 8,388,608 bytes; a file of exactly this size is accepted. The size is checked before
    // loading, so an oversized file is not read into memory.
    constexpr juce::int64 maximumIrBytes = 8 * 1024 * 1024;
    juce::String message;
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || file.getSize() < 1 || file.getSize() > maximumIrBytes)
        message = "IR must be a WAV or AIFF file under 8 MiB.";
    else if (!file.loadFileAsData(bytes))
        message = "Cannot read this IR file.";
    else
        message = processor.loadCabinetImpulseResponse(bytes, file.getFileNameWithoutExtension());
    // An empty message stands for success throughout this method. The host is told about the
    // change only then; on failure the text goes to the user.
    if (message.isEmpty())
        processor.notifyHostOfStateChange(false);
    else
        showFileMessage("Cabinet IR", message);
    repaint();
}

// ---- key-switch and seed editors ----

void TavoPanel::refreshKeyswitchEditors(bool force)
{
    // The word is read once, so the fields updated in this pass all show the same assignment even
    // if it changes meanwhile.
    const uint64_t word = processor.published().packedKeySwitches.load();
    for (int slot = 0; slot < stringSlots; ++slot)
    {
        const auto index = static_cast<size_t>(slot);
        auto& editor = keyswitchEditors[index];
        // A field being typed in keeps its text; so does one that has just lost the focus with
        // its typing not yet committed (the commit arrives as a posted message, and a refresh
        // tick may come first).
        if (!force && (editor.hasKeyboardFocus(true) || editor.getText() != keyswitchShownText[index]))
            continue;
        const juce::String text(KeySwitchWord::noteAt(word, slot));
        // The word is recorded even when this slot's text stays the same. Otherwise a change to
        // slot 3 alone would make a later edit in slot 0 look outdated and be dropped. Fields
        // skipped above keep their old word on purpose, so their pending edit can be recognised as
        // stale.
        keyswitchShownWord[index] = word;
        if (keyswitchShownText[index] == text && editor.getText() == text)
            continue;
        keyswitchShownText[index] = text;
        editor.setText(text, false);
    }
}

// Stores the key typed for one slot, exchanging keys if another slot already has it. Unedited text
// on focus loss, or an assignment that changed since the field was last filled, resets the fields
// to the current word instead.
void TavoPanel::commitKeyswitchEditor(int slot, bool onReturn)
{
    const auto index = static_cast<size_t>(slot);
    auto& editor = keyswitchEditors[index];
    const juce::String typed = editor.getText();
    // Leaving an editor nobody typed in commits nothing, and text typed against an assignment
    // the host has since replaced (automation, program change, state restore) is dropped rather
    // than swapping slots of the new one.
    const bool edited = typed != keyswitchShownText[index];
    const bool stale = processor.published().packedKeySwitches.load() != keyswitchShownWord[index];
    if ((!onReturn && !edited) || stale)
    {
        refreshKeyswitchEditors(true);
        return;
    }

    // An empty field reads as 0 and a number above the limit becomes highestNote.
    const int key = juce::jlimit(0, KeySwitchWord::highestNote, std::atoi(typed.toRawUTF8()));
    uint64_t current = processor.published().packedKeySwitches.load();
    // Ends without writing if the slot already has the key. When the exchange fails, current is
    // reloaded with the word now in place and the swap is worked out again from it, so a change
    // made at the same moment is not overwritten.
    while (KeySwitchWord::noteAt(current, slot) != key)
    {
        uint64_t wanted = KeySwitchWord::withNote(current, slot, key);
        // Taking a key that another slot holds gives that slot this one's old key, so no key ends
        // up on both. With slots 0 and 1 on 4 and 5, typing 5 in slot 0 gives 5 and 4.
        for (int other = 0; other < stringSlots; ++other)
            if (other != slot && KeySwitchWord::noteAt(current, other) == key)
            {
                wanted = KeySwitchWord::withNote(wanted, other, KeySwitchWord::noteAt(current, slot));
                break;
            }
        if (processor.keySwitchWord().compare_exchange_weak(current, wanted))
        {
            followOwnKeyswitchChange(current, wanted);
            break;
        }
    }
    // The field is filled from the stored word, not from the typing, so "007" shows as 7 and a
    // clamped number shows as the limit.
    const uint64_t word = processor.published().packedKeySwitches.load();
    keyswitchShownText[index] = juce::String(KeySwitchWord::noteAt(word, slot));
    keyswitchShownWord[index] = word;
    editor.setText(keyswitchShownText[index], false);
    // Not forced, so the slot that received the other half of a swap is updated while a field
    // being typed in keeps its text.
    refreshKeyswitchEditors(false);
}

// A commit made here is no host change: an editor that keeps the focus (focus moving from one
// key field to the next commits the first while the second already has it) keeps its typing
// when its own slot was left alone. A change that came from elsewhere in between still makes
// its edit stale.
void TavoPanel::followOwnKeyswitchChange(uint64_t before, uint64_t after)
{
    for (int slot = 0; slot < stringSlots; ++slot)
    {
        const auto index = static_cast<size_t>(slot);
        // Three conditions must hold: the field has the focus, its baseline was exactly the word
        // before this commit, and its own key is the same in both words. A focused field whose key
        // was exchanged keeps the old baseline, so its pending edit is dropped as stale.
        if (keyswitchEditors[index].hasKeyboardFocus(true) && keyswitchShownWord[index] == before
            && KeySwitchWord::noteAt(before, slot) == KeySwitchWord::noteAt(after, slot))
            keyswitchShownWord[index] = after;
    }
}

void TavoPanel::restoreKeyswitchEditors() { refreshKeyswitchEditors(true); }

// Records the number and its text along with showing them. commitSeedEditor uses the text to
// detect an edit and the number to detect a parameter changed from elsewhere.
void TavoPanel::showSeed(int seed)
{
    seedShownValue = seed;
    seedShownText = juce::String(seed);
    seedEditor.setText(seedShownText, false);
}

void TavoPanel::handleSeedParameterChanged(float value)
{
    // Typing is not overwritten. The shown value stays old as well, so the commit notices that the
    // parameter has moved on and restores the field instead of storing the typed seed.
    if (seedEditor.hasKeyboardFocus(true))
        return;
    showSeed(static_cast<int>(value));
}

void TavoPanel::commitSeedEditor(bool onReturn)
{
    const juce::String typed = seedEditor.getText();
    const bool edited = typed != seedShownText;
    const bool stale = static_cast<int>(parameter(TVG_PARAMETER_ID("seed"))) != seedShownValue;
    if ((!onReturn && !edited) || stale)
    {
        restoreSeedEditor();
        return;
    }
    // An empty field or 0 becomes 1, 42 stays 42, and anything above highestSeed becomes
    // highestSeed.
    int seed = juce::jmin(std::atoi(typed.toRawUTF8()), highestSeed);
    if (seed < 2)
        seed = 1;
    // A complete gesture begins, sets and ends the change in one call, so the host sees a single
    // finished edit.
    if (seedAttachment != nullptr)
        seedAttachment->setValueAsCompleteGesture(static_cast<float>(seed));
    // Needed because the attachment's own callback ignores changes while the editor has the focus,
    // as it does after Return; a clamped number would not be shown otherwise.
    showSeed(seed);
}

void TavoPanel::restoreSeedEditor() { showSeed(static_cast<int>(parameter(TVG_PARAMETER_ID("seed")))); }

void TavoPanel::handleNewSeedClicked()
{
    if (newSeedRandom == nullptr)
        newSeedRandom = std::make_unique<juce::Random>();
    // nextInt gives 0 to highestSeed - 1, so adding 1 covers 1 to highestSeed. The generator is
    // created on the first click and kept for later ones.
    const int seed = newSeedRandom->nextInt(highestSeed) + 1;
    if (seedAttachment != nullptr)
        seedAttachment->setValueAsCompleteGesture(static_cast<float>(seed));
    showSeed(seed);
}

// ---- language and guitar ----

void TavoPanel::refreshLanguage()
{
    const auto language = lookAndFeel.language;
    for (auto& entry : localizedChoices)
    {
        auto& box = *entry.choice;
        // Clearing the box loses the selection, so it is saved by id. Ids come from the position
        // in the English list, so they stay right even if an item with an empty translation is
        // left out. Nothing is notified: a change callback here would load the guitar model again
        // over the user's edits.
        const int selected = box.getSelectedId();
        box.clear(juce::dontSendNotification);
        for (int i = 0; i < entry.englishItems.size(); ++i)
            if (const auto text = translateUi(entry.englishItems[i], language); text.isNotEmpty())
                box.addItem(text, i + 1);
        box.setSelectedId(selected, juce::dontSendNotification);
        box.lookAndFeelChanged();
    }
    for (auto& knob : knobs)
        knob->updateValueText();

    // A std::function, because the lambda has to call itself for the children.
    std::function<void(juce::Component&)> retranslateTooltip = [&](juce::Component& c) {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&c))
        {
            auto& props = c.getProperties();
            // The English text is stored on the component the first time it is met, and later
            // passes translate from that copy, not from a translation. A tooltip set directly
            // after that is replaced on the next language change.
            if (!props.contains("tgTooltipEnglish"))
                props.set("tgTooltipEnglish", client->getTooltip());
            const juce::String english = props["tgTooltipEnglish"].toString();
            if (!english.contains(typeHint))
            {
                setTooltipOf(c, translateUi(english, language));
            }
            else
            {
                // The description and the hint are translated as separate sentences: "Modulation
                // speed. Double-click the value to type." is looked up as "Modulation speed." and
                // "Double-click the value to type." This way one translated hint serves every
                // knob.
                juce::String text = translateUi(english.upToFirstOccurrenceOf(typeHint, false, false), language) + " "
                                    + translateUi(juce::String(typeHint).trimStart(), language);
                // Cutting at the first hint also removed the unit hint behind it, so it is added
                // back in translation.
                if (english.contains("Accepts ms or s;"))
                    text += " " + translateUi(unitHint, language);
                setTooltipOf(c, text);
            }
        }
        for (auto* child : c.getChildren())
            retranslateTooltip(*child);
    };
    retranslateTooltip(*this);

    updateWoundButtonLabels();
    responsePlot.updateCaption();
    for (auto* readout : { slapVelocityReadout.get(), popVelocityReadout.get(), splitNoteReadout.get(),
                           strumTimeReadout.get(), strumDynamicsReadout.get() })
        readout->updateValueText();
    aboutPanel.refreshLanguage();
    repaint();
}

// Reads the parameters that describe the guitar and acts only when one differs from the last
// values seen, so it is cheap to call after any change. On a difference it stores the new set,
// drops a running drag, renames the wound buttons and repaints.
void TavoPanel::syncGuitarState()
{
    const int count = stringCount();
    const int range = static_cast<int>(parameter(TVG_PARAMETER_ID("guitarRange")));
    const int fretless = static_cast<int>(parameter(TVG_PARAMETER_ID("fretless")));
    // The two boxes are set before the early return, so they go back to the true value even when a
    // choice left every parameter as it was.
    guitarTypeChoice.setSelectedId(range + 1, juce::dontSendNotification);
    const float gaugeLow = parameter(TVG_PARAMETER_ID("gaugeLow"));
    const float gaugeHigh = parameter(TVG_PARAMETER_ID("gaugeHigh"));
    const float scale = parameter(TVG_PARAMETER_ID("scaleLength"));
    const int model = static_cast<int>(parameter(TVG_PARAMETER_ID("guitarModel")));
    guitarModelChoice.setSelectedId(model + 1, juce::dontSendNotification);
    // One bit per slot: slots 0 and 2 wound give 1 + 4 = 5, so a single comparison covers all of
    // them.
    int mask = 0;
    for (int i = 0; i < stringSlots; ++i)
        if (parameter(("wound" + juce::String(i)).toRawUTF8()) >= 0.5f)
            mask |= 1 << i;

    if (count == lastStringCount && range == lastGuitarRange && fretless == lastFretless && mask == lastWoundMask
        && model == lastGuitarModel && gaugeLow == lastGaugeLow && gaugeHigh == lastGaugeHigh
        && scale == lastScaleLength)
        return;

    // Kept because the next line overwrites it and the check for a new layout below needs the old
    // count.
    const int previousCount = lastStringCount;
    lastStringCount = count;
    lastGuitarRange = range;
    lastFretless = fretless;
    lastWoundMask = mask;
    lastGuitarModel = model;
    lastGaugeLow = gaugeLow;
    lastGaugeHigh = gaugeHigh;
    lastScaleLength = scale;
    artwork.cancelGesture();
    updateWoundButtonLabels();
    // Column widths and the visible slots depend on the count; the other values only change what
    // is drawn.
    if (count != previousCount)
        resized();
    repaint();
}

// Numbers the strings downwards: with six strings, slot 0 reads 6 and slot 5 reads 1. Slots beyond
// the count would get 0 or less, but resized hides their buttons.
void TavoPanel::updateWoundButtonLabels()
{
    const int count = stringCount();
    const juce::String wound = translateUi("Wound", lookAndFeel.language);
    const juce::String plain = translateUi("Plain", lookAndFeel.language);
    for (int i = 0; i < stringSlots; ++i)
    {
        auto& button = woundButtons[static_cast<size_t>(i)];
        const juce::String text = juce::String(count - i) + " / " + (button.getToggleState() ? wound : plain);
        if (button.getButtonText() != text)
            button.setButtonText(text);
    }
}

// ---- layout ----

KragKnob& TavoPanel::knob(KnobIndex index) const { return *knobs[static_cast<size_t>(index)]; }

// x is the left edge of an 86 pixel knob. A card is 162 wide and starts (162 - 86) / 2 = 38
// further left, so both share a centre: x = 277 gives a card from 239 to 401, centred on 320.
void TavoPanel::layoutKnobCard(KnobIndex knobIndex, int x)
{
    const bool card = page != PanelPage::Basic;
    placeKnob(knob(knobIndex),
              card ? juce::Rectangle<int>(x - 38, 430, 162, 129) : juce::Rectangle<int>(x, 430, 86, 129), card);
}

// Decides visibility for every page first and then places the current page's controls. Positions
// are in the fixed design coordinates, since the editor scales the panel by a transform. It is
// also called directly after a change of view or string count, so it must give the same result
// when run again.
void TavoPanel::resized()
{
    // With the about panel open all four flags are false, which hides the controls of every page
    // without changing the page itself.
    const bool basic = !aboutOpen && page == PanelPage::Basic;
    const bool string = !aboutOpen && page == PanelPage::String;
    const bool perf = !aboutOpen && page == PanelPage::Performance;
    const bool fx = !aboutOpen && page == PanelPage::FxAndCab;
    const bool p1 = perf && performanceTab == 0;
    const bool p2 = perf && performanceTab == 1;

    factoryPresetButton.setBounds(382, 0, 236, 58);
    aboutButton.setBounds(0, 0, 259, 58);
    factoryPresetButton.setVisible(!aboutOpen);
    aboutButton.setVisible(!aboutOpen);
    presetBrowser.setBounds(0, 0, designWidth, designHeight);
    aboutPanel.setBounds(0, 0, designWidth, designHeight);

    // Hidden first and shown again one by one in placeKnob, so a knob missing from the current
    // page's layout needs no mention there.
    for (auto& knob : knobs)
        knob->setVisible(false);

    for (juce::Component* c :
         { static_cast<juce::Component*>(&seedEditor), static_cast<juce::Component*>(&newSeedButton),
           static_cast<juce::Component*>(&seedLockToggle), static_cast<juce::Component*>(&articulationToggle),
           static_cast<juce::Component*>(&articulationModeChoice) })
        c->setVisible(p1);
    techniqueToggle.setVisible(p2);

    // Mode 1 shows the split note and the other modes show the two velocities. layoutPage puts
    // both at the same place, so they must never be visible together.
    lastArticulationMode = static_cast<int>(parameter(TVG_PARAMETER_ID("articulationMode")));
    slapVelocityReadout->setVisible(p1 && lastArticulationMode != 1);
    popVelocityReadout->setVisible(p1 && lastArticulationMode != 1);
    splitNoteReadout->setVisible(p1 && lastArticulationMode == 1);

    for (juce::Component* c :
         { static_cast<juce::Component*>(&guitarModelChoice), static_cast<juce::Component*>(&previousModelArrow),
           static_cast<juce::Component*>(&nextModelArrow), static_cast<juce::Component*>(&pickupBlendSlider),
           static_cast<juce::Component*>(&guitarTypeChoice), static_cast<juce::Component*>(&stringCountChoice),
           static_cast<juce::Component*>(&allocationChoice), static_cast<juce::Component*>(&polyphonyChoice),
           static_cast<juce::Component*>(&legatoToggle), static_cast<juce::Component*>(&fretlessToggle),
           static_cast<juce::Component*>(&bridgePickupChoice), static_cast<juce::Component*>(&neckPickupChoice),
           static_cast<juce::Component*>(&strumToggle) })
        c->setVisible(basic);

    lastStrumMode = parameter(TVG_PARAMETER_ID("strumMode")) >= 0.5f;
    strumTimeReadout->setVisible(p1 && lastStrumMode);
    strumDynamicsReadout->setVisible(p1 && lastStrumMode);

    const int count = stringCount();
    for (int i = 0; i < stringSlots; ++i)
        woundButtons[static_cast<size_t>(i)].setVisible(string && i < count);

    for (int tab = 0; tab < 2; ++tab)
    {
        auto& button = *performanceTabs[static_cast<size_t>(tab)];
        button.setVisible(perf);
        button.setBounds(tab == 0 ? 30 : 500, 289, 470, 37);
        // Set without notification: a click callback from here would call relayout and enter
        // resized again.
        button.setToggleState(performanceTab == tab, juce::dontSendNotification);
    }

    for (int s = 0; s < fxSectionCount; ++s)
    {
        auto& tab = *fxTabs[static_cast<size_t>(s)];
        tab.setVisible(fx);
        tab.setBounds(fxTabX[s], 289, 157, 37);
        tab.setToggleState(fxSection == s, juce::dontSendNotification);
        if (s < fxToggleCount)
        {
            auto& toggle = fxEnableToggles[static_cast<size_t>(s)];
            toggle.setVisible(fx);
            toggle.setBounds(fxTabX[s] + 10, 296, 22, 22);
        }
    }

    // These controls share one place on the page, so each is shown only in its own section.
    driveTypeChoice.setVisible(fx && fxSection == static_cast<int>(FxSection::Drive));
    modulationTypeChoice.setVisible(fx && fxSection == static_cast<int>(FxSection::Mod));
    loadIrButton.setVisible(fx && fxSection == static_cast<int>(FxSection::Cab));
    resetIrButton.setVisible(fx && fxSection == static_cast<int>(FxSection::Cab));

    for (int i = 0; i < stringSlots; ++i)
        keyswitchEditors[static_cast<size_t>(i)].setVisible(p2 && i < count);

    stringCharacterChoice.setVisible(string);
    stringCharacterChoice.setBounds(420, 289, 198, 31);
    responsePlot.setVisible(string);

    artwork.setVisible(!aboutOpen);
    if (basic)
        artwork.setBounds(30, 150, 940, 180);
    else
        artwork.setBounds(30, 88, 940, 170);

    for (int p = 0; p < 4; ++p)
    {
        auto& button = *navigationButtons[static_cast<size_t>(p)];
        button.setVisible(!aboutOpen);
        // Four buttons of 250 pixels fill the 1000 pixel design width.
        button.setBounds(250 * p, 630, 250, 30);
        button.setToggleState(static_cast<int>(page) == p, juce::dontSendNotification);
    }

    // Laying out the page would call placeKnob, which makes knobs visible, and they would reappear
    // under the open about panel.
    if (aboutOpen)
        return;
    layoutPage(count);
    guitarModelChoice.lookAndFeelChanged();
}

// Places the controls of the current page and shows its knobs; the visibility of the rest was
// settled in resized. count must be at least 1, which stringCount ensures.
void TavoPanel::layoutPage(int count)
{
    auto showCard = [this](KnobIndex index, int x, int y) { placeKnob(knob(index), { x, y, 162, 129 }, true); };

    switch (page)
    {
        case PanelPage::Performance:
            if (performanceTab == 0)
            {
                showCard(KnobIndex::PrePick, 29, 343);
                showCard(KnobIndex::FretNoise, 219, 343);
                showCard(KnobIndex::MuteNoise, 409, 343);
                showCard(KnobIndex::PluckMin, 29, 486);
                showCard(KnobIndex::PluckMax, 219, 486);
                showCard(KnobIndex::Variation, 409, 486);
                seedEditor.setBounds(668, 359, 272, 31);
                seedLockToggle.setBounds(668, 399, 155, 22);
                newSeedButton.setBounds(827, 395, 113, 31);
                articulationToggle.setBounds(668, 445, 272, 24);
                articulationModeChoice.setBounds(668, 477, 272, 31);
                slapVelocityReadout->setBounds(668, 525, 122, 51);
                popVelocityReadout->setBounds(818, 525, 122, 51);
                splitNoteReadout->setBounds(668, 525, 140, 51);
                strumTimeReadout->setBounds(668, 577, 122, 47);
                strumDynamicsReadout->setBounds(818, 577, 122, 47);
            }
            else
            {
                // Eight strings give columns of 117.5: slot 1 starts at 147.5, rounded to 148,
                // slot 3 at 382.5, rounded to 382, and the width of 107.5 becomes 108. Halves go
                // to the even number. The 10 pixels taken off the width form the gap.
                const float column = 940.0f / static_cast<float>(count);
                for (int i = 0; i < count; ++i)
                    keyswitchEditors[static_cast<size_t>(i)].setBounds(
                        nearestEven(static_cast<float>(i) * column + 30.0f), 399, nearestEven(column - 10.0f), 32);
                techniqueToggle.setBounds(30, 475, 600, 24);
            }
            break;

        case PanelPage::String:
        {
            responsePlot.setBounds(30, 343, 588, 132);
            showCard(KnobIndex::Thickest, 656, 333);
            showCard(KnobIndex::Thinnest, 821, 333);
            // With fewer than four strings the columns stay at 940 / 4 = 235, so a button is at
            // most 219 wide and the row stays left-aligned instead of stretching.
            const float column = 940.0f / static_cast<float>(juce::jmax(count, 4));
            for (int i = 0; i < count; ++i)
                woundButtons[static_cast<size_t>(i)].setBounds(nearestEven(static_cast<float>(i) * column + 30.0f), 536,
                                                               nearestEven(column - 16.0f), 31);
            break;
        }

        case PanelPage::FxAndCab:
        {
            driveTypeChoice.setBounds(30, 366, 272, 31);
            modulationTypeChoice.setBounds(30, 366, 272, 31);
            loadIrButton.setBounds(30, 366, 150, 31);
            resetIrButton.setBounds(194, 366, 124, 31);
            struct Row
            {
                KnobIndex knob;
                int x;
            };
            using K = KnobIndex;
            // Built on the first call and kept. One list per section in FxSection order, giving
            // the left edge of the knob without its card margin.
            static const std::vector<Row> rows[fxSectionCount] = {
                { { K::Drive, 277 }, { K::DriveMix, 637 } },
                { { K::ModRate, 137 }, { K::ModDepth, 457 }, { K::ModMix, 777 } },
                { { K::DelayTime, 137 }, { K::DelayFeedback, 457 }, { K::DelayMix, 777 } },
                { { K::ReverbSize, 137 }, { K::ReverbDamping, 457 }, { K::ReverbMix, 777 } },
                { { K::CabMix, 137 }, { K::CabLowCut, 457 }, { K::CabHighCut, 777 } },
                { { K::Output, 637 } },
            };
            // The section number is limited to the table, so an unexpected value shows the first
            // or last section's knobs instead of reading past the end.
            for (const auto& row : rows[juce::jlimit(0, fxSectionCount - 1, fxSection)])
                layoutKnobCard(row.knob, row.x);
            break;
        }

        case PanelPage::Basic:
        // A page number outside the enum falls back to the Basic layout.
        default:
        {
            guitarModelChoice.setBounds(400, 87, 200, 45);
            previousModelArrow.setBounds(360, 87, 40, 45);
            nextModelArrow.setBounds(600, 87, 40, 45);
            pickupBlendSlider.setBounds(355, 345, 290, 24);
            guitarTypeChoice.setBounds(30, 95, 170, 31);
            stringCountChoice.setBounds(222, 95, 88, 31);
            allocationChoice.setBounds(690, 95, 174, 31);
            polyphonyChoice.setBounds(886, 95, 84, 31);
            strumToggle.setBounds(30, 345, 150, 24);
            legatoToggle.setBounds(185, 345, 140, 24);
            fretlessToggle.setBounds(30, 382, 150, 24);
            bridgePickupChoice.setBounds(690, 345, 135, 31);
            neckPickupChoice.setBounds(835, 345, 135, 31);
            // These six knobs appear here in the compact form with their caption label; apart from
            // this page, Brightness, PickNoise, Decay, Release, Stiffness and ScaleLength are
            // placed nowhere else.
            const std::pair<KnobIndex, int> compact[6] = {
                { KnobIndex::Brightness, 49 }, { KnobIndex::PickNoise, 207 }, { KnobIndex::Decay, 377 },
                { KnobIndex::Release, 535 },   { KnobIndex::Stiffness, 705 }, { KnobIndex::ScaleLength, 863 }
            };
            for (const auto& [index, x] : compact)
                placeKnob(knob(index), { x, 480, 86, 129 }, false);
            break;
        }
    }
}

// TavoPanel: painting the four pages, and the refresh timer that keeps the panel current.
#include "editor/panel/TavoPanel.h"

#include "editor/look/PanelPalette.h"
#include "editor/panel/StrandedWindowEvents.h"
#include "editor/text/UiFonts.h"
#include "engine/EngineSettings.h"
#include "engine/ParameterTable.h"
#include "engine/StringPhysics.h"
#include "processor/FactoryPresets.h"
#include "processor/InstrumentServices.h"
#include "processor/KeySwitchWord.h"

#include <cmath>

using namespace PanelPalette;
using tg::ui::PanelTextStyle;

namespace
{
const auto left = juce::Justification::centredLeft;
const auto centre = juce::Justification::centred;
const auto right = juce::Justification::centredRight;

// Entry k names the key at note firstTechniqueKeyNote + k, because paintKeysPage indexes both with
// the same k. Reordering the names would mislabel keys, and a list shorter than
// techniqueKeysPerChannel would leave null entries.
const char* const techniqueNames[techniqueKeysPerChannel] = { "Light mute",     "Medium mute", "Heavy mute",
                                                              "Legato / slide", "Slide in",    "Slide out",
                                                              "Muted slap",     "Force slap",  "Force pop",
                                                              "Normal pick" };

// The last argument makes middle C read as octave 4, so note 60 gives C4 and note 40 gives E2.
juce::String noteName(int note) { return juce::MidiMessage::getMidiNoteName(note, true, true, 4); }
} // namespace

void TavoPanel::caption(juce::Graphics& g, const juce::String& text, float x, float y, float w, float h, float size,
                        juce::Colour colour, juce::Justification justification)
{
    caption(g, text, { x, y, w, h }, size, colour, justification);
}

void TavoPanel::caption(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float size,
                        juce::Colour colour, juce::Justification justification)
{
    tg::ui::drawCaptionText(g, lookAndFeel, text, colour, justification, area, size);
}

void TavoPanel::paintCard(juce::Graphics& g, float x, float y, float w, float h, const char* title)
{
    g.setColour(panelCard.brighter(0.025f));
    g.fillRoundedRectangle(x, y, w, h, 4.0f);
    // The half-pixel inset centres the one-pixel stroke on the outermost pixels of the card. Drawn
    // on x and y directly, it would straddle two pixel columns and look blurred.
    g.setColour(panelOutline);
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 4.0f, 1.0f);
    g.setColour(panelCardRule);
    g.fillRect(x + 13.0f, y + 34.0f, w - 26.0f, 1.0f);
    caption(g, title, x + 14.0f, y + 7.0f, w - 28.0f, 20.0f, 16.0f, panelText, left);
}

// A negative preset index, or one the browser does not find, falls back to the name the processor
// holds. The name depends on the current language, which is why paintedState records the language
// too.
juce::String TavoPanel::presetNameToShow() const
{
    if (const int index = processor.published().presetIndex.load(); index >= 0)
        if (const auto* preset = presetBrowser.findPreset(index))
            return tg::ui::localizedName(*preset, lookAndFeel.language);
    return processor.getPresetName();
}

// The parameter is a fraction shown as a percentage with one decimal, so 0.5 reads "50.0 %".
// paintBasicPage and paintedState both take the text from here, so what is compared is what is
// drawn.
juce::String TavoPanel::pickupBlendText() const
{
    return juce::String(parameter(TVG_PARAMETER_ID("pickupBlend")) * 100.0f, 1) + " %";
}

juce::String TavoPanel::peakText() const
{
    const float peak = processor.published().peakLevel.load();
    // A silent peak of 0 yields minus infinity here, and the test below turns it into the "-inf
    // dB" text. A peak of 0.5 reads "-6.0 dB", while 0.001 is -60 dB, falls under the -59.9 floor
    // and also reads "-inf dB".
    const float decibels = 20.0f * std::log10(peak);
    return peak > 0.0f && decibels > -59.9f ? juce::String(decibels, 1) + " dB" : juce::String("-inf dB");
}

juce::String TavoPanel::voicesText() const
{
    // The polyphony parameter is a setting that voicesForPolyphony turns into a voice count, so
    // its raw value must not be printed as the limit.
    const int limit = voicesForPolyphony(static_cast<int32_t>(parameter(TVG_PARAMETER_ID("polyphony"))));
    return juce::String(processor.published().activeVoiceCount.load()) + " / " + juce::String(limit);
}

// Builds a text snapshot of what the paint methods read, so that one string comparison tells
// whether the panel must be drawn again. Anything new that a paint method shows has to be added
// here, or it will stay stale until something else causes a repaint. The peak and voice readouts
// are left out on purpose: refreshMeters watches them and redraws only their rows.
juce::String TavoPanel::paintedState(bool presetEdited) const
{
    juce::String state;
    // The separators keep neighbouring values apart. Without them, page 1 with tab 12 and page 11
    // with tab 2 would give the same text.
    state << static_cast<int>(page) << ' ' << performanceTab << ' ' << fxSection << ' ' << (aboutOpen ? 1 : 0) << ' '
          << (aboutButton.isHovered() ? 1 : 0) << ' ' << static_cast<int>(lookAndFeel.language) << ' '
          << (presetEdited ? 1 : 0) << '\n'
          << presetNameToShow() << '\n'
          << processor.getCabinetName() << '\n'
          << pickupBlendText() << ' ' << parameter(TVG_PARAMETER_ID("strumMode")) << ' '
          << parameter(TVG_PARAMETER_ID("articulationMode")) << ' '
          << juce::roundToInt(parameter(TVG_PARAMETER_ID("articulationSplit"))) << ' '
          << parameter(TVG_PARAMETER_ID("guitarRange")) << ' ' << parameter(TVG_PARAMETER_ID("allocationMode")) << ' '
          << juce::String::toHexString(static_cast<juce::int64>(processor.published().packedKeySwitches.load()));
    for (int i = 0, count = stringCount(); i < count; ++i)
        state << ' ' << processor.stringGaugeAt(i);
    return state;
}

// Asking also stores the new state, so a second call in the same tick would report no change. Call
// it once per tick and use the result.
bool TavoPanel::refreshPaintedState(bool presetEdited)
{
    auto state = paintedState(presetEdited);
    // The values of all processor parameters join the snapshot, so moving one repaints the panel
    // even when no caption on the current page mentions it.
    for (auto* parameter : processor.parameters().processor.getParameters())
        state << ' ' << parameter->getValue();
    // The comparison has to come before the move, which leaves state without its text.
    const bool changed = state != shownState;
    shownState = std::move(state);
    return changed;
}

void TavoPanel::refreshMeters()
{
    // The readouts are compared as formatted text, not as raw levels, so a change too small to
    // alter the printed decimal causes no redraw.
    auto peak = peakText();
    auto voices = voicesText();
    // The same conditions lead paint to the Output section. Elsewhere the readouts are not on
    // screen and repainting their rows would be wasted.
    const bool shown = !aboutOpen && page == PanelPage::FxAndCab && fxSection == static_cast<int>(FxSection::Output);
    if (shown && peak != shownPeak)
        repaintRows(peakArea);
    if (shown && voices != shownVoices)
        repaintRows(voicesArea);
    // The texts are stored even while hidden. Returning to the Output section changes the page or
    // section in paintedState, which repaints the whole panel with current readouts.
    shownPeak = std::move(peak);
    shownVoices = std::move(voices);
}

// A path the renderer fills across the right edge of a clip is cut a fraction of a pixel short
// there, so a region ending inside a shape would draw its last column unlike a whole paint; the
// left, top and bottom edges cut exactly. A region reaching the panel's right edge ends where a
// whole paint's clip ends too.
void TavoPanel::repaintRows(juce::Rectangle<int> area) { repaint(area.withRight(getWidth())); }

// Later fills cover earlier ones, so the order is background, header, header contents, page area
// and finally the page's own captions.
void TavoPanel::paint(juce::Graphics& g)
{
    g.fillAll(panelBackground);
    g.setColour(panelHeader);
    g.fillRect(0, 0, designWidth, 58);
    // With the about view open, only the background and the plain header bar are painted here. The
    // timer skips the meter and dot repaints in that state for the same reason.
    if (aboutOpen)
        return;
    if (aboutButton.isHovered())
    {
        g.setColour(panelHeaderHover);
        g.fillRect(0, 0, 259, 58);
    }
    if (wordmark != nullptr)
        wordmark->draw(g, 1.0f);
    g.setColour(panelPresetField);
    g.fillRect(382.5f, 0.0f, 235.0f, 58.0f);
    tg::ui::drawStyledText(lookAndFeel, g, "Presets", PanelTextStyle::Caption,
                           panelPresetText.withAlpha(juce::uint8(0xcc)), centre,
                           { 469.73355f, 9.3f, 62.164856f, 14.0f }, false, false);
    tg::ui::drawStyledText(lookAndFeel, g, presetNameToShow(), PanelTextStyle::PresetName, panelPresetText, centre,
                           { 380.0f, 27.1f, 240.0f, 19.8f }, processor.isPresetEdited(), true);

    // The other pages share this lower area, from y 280 to 630. The basic page paints its own
    // strip from y 430 instead.
    if (page != PanelPage::Basic)
    {
        g.setColour(panelPageArea);
        g.fillRect(0, 280, designWidth, 350);
    }
    switch (page)
    {
        case PanelPage::Basic:
            paintBasicPage(g);
            break;
        case PanelPage::String:
            paintStringPage(g);
            break;
        case PanelPage::Performance:
            // Tab 0 is the performance page, and every other tab value shows the keys page.
            if (performanceTab == 0)
                paintPerformancePage(g);
            else
                paintKeysPage(g);
            break;
        case PanelPage::FxAndCab:
            paintFxPage(g);
            break;
    }
}

void TavoPanel::paintBasicPage(juce::Graphics& g)
{
    caption(g, "Type", 30, 73, 170, 18, 12, panelMutedText, left);
    caption(g, "Strings", 222, 73, 88, 18, 12, panelMutedText, left);
    caption(g, "String mode", 690, 73, 174, 18, 12, panelMutedText, left);
    caption(g, "Polyphony", 886, 73, 84, 18, 12, panelMutedText, left);
    // The strip spans y 430 to 630 and must be filled before the three cards that sit on it, or it
    // would cover them.
    g.setColour(panelStrip);
    g.fillRect(0, 430, designWidth, 200);
    paintCard(g, 16, 440, 310, 180, "Performance");
    paintCard(g, 344, 440, 310, 180, "Envelope");
    paintCard(g, 672, 440, 312, 180, "String");
    auto styled = [&](const juce::String& text, PanelTextStyle style, juce::Justification j,
                      juce::Rectangle<float> area) {
        tg::ui::drawStyledText(lookAndFeel, g, text, style, panelBrightText, j, area, false, false);
    };
    styled("Bridge", PanelTextStyle::PickupLabel, left, { 355, 367.6f, 80, 17 });
    styled("Pickup blend", PanelTextStyle::PickupLabel, centre, { 420, 367.6f, 160, 20 });
    styled("Neck", PanelTextStyle::PickupLabel, right, { 580, 367.6f, 60, 17 });
    styled(pickupBlendText(), PanelTextStyle::PickupValue, centre, { 460, 388, 80, 16 });
    caption(g, "Bridge", 690, 328, 135, 16, 12, panelAccentYellow, left);
    caption(g, "Neck", 835, 328, 135, 16, 12, panelAccent, left);
    // The switch counts as on from 0.5 upwards. timerCallback and paintPerformancePage use the
    // same threshold, so the hint, the layout and the slap caption change together.
    if (parameter(TVG_PARAMETER_ID("strumMode")) >= 0.5f)
        caption(g, "F6 Up / G6 Down", 185, 383, 140, 22, 12, panelMutedText, left);
}

void TavoPanel::paintStringPage(juce::Graphics& g)
{
    caption(g, "String envelope", 30, 295, 400, 22, 18, panelText, left);
    g.setColour(panelOutline);
    g.fillRect(659, 343, 1, 132);
    caption(g, "String", 695, 295, 260, 22, 18, panelText, left);
    caption(g, "String construction", 30, 505, 940, 20, 12, panelMutedText, left);
    const int count = stringCount();
    // The width is divided by at least four columns: six strings get about 156.7 pixels each,
    // while four or fewer get 235. The lower bound also keeps a count of zero from dividing by
    // zero.
    const float column = 940.0f / static_cast<float>(juce::jmax(count, 4));
    for (int i = 0; i < count; ++i)
        caption(g, juce::String(processor.stringGaugeAt(i), 4) + " in", 30.0f + static_cast<float>(i) * column, 575,
                column - 16.0f, 15, 10, panelMutedText, centre);
}

void TavoPanel::paintPerformancePage(juce::Graphics& g)
{
    g.setColour(panelOutline);
    g.fillRect(622, 343, 1, 260);
    caption(g, "Seed", 668, 337, 240, 18, 12, panelMutedText, left);
    g.setColour(panelOutline);
    g.fillRect(656, 432, 284, 1);
    // The split note is shown only in articulation mode 1. It is rounded in the same way as in
    // paintedState, so the snapshot changes exactly when the printed note can.
    if (static_cast<int>(parameter(TVG_PARAMETER_ID("articulationMode"))) == 1)
    {
        caption(g, noteName(juce::roundToInt(parameter(TVG_PARAMETER_ID("articulationSplit")))), 824, 540, 116, 20, 12,
                panelBrightText, right);
        // In strum mode this caption is left out, even when the split note above it is shown.
        if (parameter(TVG_PARAMETER_ID("strumMode")) < 0.5f)
            caption(g, "Slap / Pop", 668, 586, 272, 20, 12, panelMutedText, left);
    }
}

void TavoPanel::paintKeysPage(juce::Graphics& g)
{
    const int count = stringCount();
    caption(g, "String keys", 30, 343, 440, 20, 12, panelMutedText, left);
    caption(g, "MIDI 0-39", 700, 343, 270, 20, 12, panelMutedText, right);
    const int range = static_cast<int>(parameter(TVG_PARAMETER_ID("guitarRange")));
    // The loop below reads one open note per string, so the string count must stay within
    // maxStringSlots.
    int32_t openNotes[maxStringSlots];
    openStringNotes(range, count, openNotes);
    const float column = 940.0f / static_cast<float>(count);
    // String numbers run down from left to right: with six strings the first column is numbered 6
    // and the last 1.
    for (int i = 0; i < count; ++i)
        caption(g, juce::String(count - i) + " / " + noteName(openNotes[i]), 30.0f + static_cast<float>(i) * column,
                373, column - 10.0f, 20, 12, panelMutedText, centre);
    caption(g, "MIDI " + juce::String(firstTechniqueKeyNote) + "-" + juce::String(lastTechniqueKeyNote), 730, 477, 240,
            20, 12, panelMutedText, right);

    // The word is loaded once, so all technique keys are judged against the same set of key
    // switches even if another thread changes it during the paint.
    const uint64_t word = processor.published().packedKeySwitches.load();
    const bool keyswitchMode = parameter(TVG_PARAMETER_ID("allocationMode")) == 1.0f;
    const auto faded = panelMutedText.withAlpha(juce::uint8(0x66));
    for (int k = 0; k < techniqueKeysPerChannel; ++k)
    {
        // Keys fill rows of five, 188 pixels apart across and 45 down. Key 7 lands in column 2 of
        // row 1, at x 406 and y 560.
        const float x0 = 30.0f + static_cast<float>(k % 5) * 188.0f;
        const float y0 = 515.0f + 45.0f * static_cast<float>(k / 5);
        bool taken = false;
        // Outside key-switch mode the loop condition fails at once, so taken stays false and no
        // key is faded. Within it, a technique key whose note is also assigned to a string slot is
        // drawn faded.
        for (int slot = 0; keyswitchMode && slot < count; ++slot)
            taken = taken || KeySwitchWord::noteAt(word, slot) == firstTechniqueKeyNote + k;
        caption(g, juce::String(firstTechniqueKeyNote + k), x0, y0, 26, 30, 18, taken ? faded : panelAccent, left);
        caption(g, techniqueNames[k], x0 + 31.0f, y0, 151, 30, 12, taken ? faded : panelBrightText, left);
        g.setColour(panelOutline);
        g.fillRect(x0, y0 + 36.0f, 177.0f, 1.0f);
    }
}

void TavoPanel::paintFxPage(juce::Graphics& g)
{
    switch (static_cast<FxSection>(fxSection))
    {
        case FxSection::Drive:
        case FxSection::Mod:
            caption(g, "Type", 30, 343, 240, 20, 12, panelMutedText, left);
            break;
        case FxSection::Cab:
            caption(g, "Cabinet IR", 30, 343, 270, 20, 12, panelMutedText, left);
            caption(g, processor.getCabinetName(), 350, 366, 620, 31, 13, panelText, left);
            break;
        case FxSection::Output:
        {
            caption(g, "Peak", 240, 391, 210, 18, 12, panelMutedText, left);
            // The text is drawn into the rectangle that refreshMeters repaints. Drawing it
            // elsewhere would leave old digits on screen when only the meter changes.
            caption(g, peakText(), peakArea.toFloat(), 18, panelText, left);
            caption(g, "Voices", 240, 485, 210, 18, 12, panelMutedText, left);
            caption(g, voicesText(), voicesArea.toFloat(), 18, panelText, left);
            break;
        }
        // These sections add no captions of their own. Listing them keeps the switch complete, so
        // a compiler can warn when a new section is not handled.
        case FxSection::Delay:
        case FxSection::Reverb:
            break;
    }
}

void TavoPanel::timerCallback()
{
    // Read once, so the browser and the painted snapshot agree on the edited mark within a tick.
    const bool edited = processor.isPresetEdited();
    presetBrowser.showPresetEdited(edited);
    presetBrowser.showAudition(processor.published().auditionActive.load(),
                               processor.published().auditionProgress.load());

    for (auto& knob : knobs)
        if (knob->isVisible())
            knob->updateValueText();
    refreshKeyswitchEditors(false);
    syncGuitarState();
    updateWoundButtonLabels();

    // Layout depends on this mode, so a change made by the host or a preset has to lay the
    // controls out again. The new value is stored before resized runs, so a single change triggers
    // it once.
    if (const int allocation = static_cast<int>(parameter(TVG_PARAMETER_ID("allocationMode")));
        allocation != lastAllocationMode)
    {
        lastAllocationMode = allocation;
        resized();
    }
    // The layout has to record lastArticulationMode and lastStrumMode, since this tick only
    // compares them. Left stale, they would bring a new layout on every tick.
    if (static_cast<int>(parameter(TVG_PARAMETER_ID("articulationMode"))) != lastArticulationMode)
        resized();
    if ((parameter(TVG_PARAMETER_ID("strumMode")) >= 0.5f) != lastStrumMode)
        resized();
    if (strumTimeReadout->isVisible())
        strumTimeReadout->updateValueText();
    strumDynamicsReadout->updateValueText();

    const float alpha = parameter(TVG_PARAMETER_ID("articulationEnabled")) >= 0.5f ? 1.0f : 0.45f;
    // A component keeps its alpha in eight bits, so 0.45 comes back as 115/255, about 0.451.
    // Comparing the rounded 0 to 255 steps avoids seeing a difference on every tick.
    for (juce::Component* c : { static_cast<juce::Component*>(&articulationModeChoice),
                                static_cast<juce::Component*>(slapVelocityReadout.get()),
                                static_cast<juce::Component*>(popVelocityReadout.get()),
                                static_cast<juce::Component*>(splitNoteReadout.get()) })
        if (juce::roundToInt(c->getAlpha() * 255.0f) != juce::roundToInt(alpha * 255.0f))
            c->setAlpha(alpha);
    slapVelocityReadout->updateValueText();
    popVelocityReadout->updateValueText();
    splitNoteReadout->updateValueText();

    artwork.endLostGesture();

    // Only a tick in which something shown changed draws again: an idle editor repaints nothing,
    // and while notes sound only the meters' readouts and the voice dots' rows are redrawn.
    juce::RectangleList<int> movedDots;
    // Both refresh results are taken into locals before they are tested. Called inside the
    // condition below, they could be skipped by short-circuiting and their changes would surface a
    // tick late.
    const bool artworkMoved = artwork.refresh(movedDots);
    responsePlot.updateCaption();
    const bool plotMoved = responsePlot.refresh();
    // refreshPaintedState stands first so that it runs on every tick and its stored snapshot stays
    // current. A full repaint already covers the moved dots, whose rectangles are relative to the
    // artwork and need its position added when they are repainted alone.
    if (refreshPaintedState(edited) || artworkMoved || plotMoved)
        repaint();
    else if (artwork.isVisible() && !aboutOpen)
        for (const auto& dot : movedDots)
            repaintRows(dot + artwork.getPosition());
    refreshMeters();
    // An idle panel draws nothing of its own, so nothing else would wake an expose that JUCE's run
    // loop missed.
    deliverStrandedWindowEvents();
    ++ticksRun;
}

/*
 * Shows one parameter as a number under a caption and takes new values by typing. Parameter
 * changes arrive through the attachment at handleReadoutParameterChanged; typed text arrives at
 * commitReadoutText, which sends the snapped value out through the same attachment. Both lead to
 * showValue, which leaves the label alone while someone is typing.
 */
#include "editor/widgets/KragReadout.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "editor/text/ValueText.h"
#include "processor/InstrumentServices.h"
#include "ui/language/Translations.h"

#include <algorithm>
#include <cmath>

using namespace PanelPalette;

namespace
{
// The parameter's nearest legal value: its own snapping, else the nearest interval step, then
// limited to its range (a range that ends at or below its start gives the start). JUCE's snap
// leaves a snapping function's result unclamped, so the limit is applied again.
float snapToRange(const juce::NormalisableRange<float>& range, float value)
{
    value = range.snapToLegalValue(value);
    // jlimit expects a lower bound no greater than the upper one, so such a range has to leave
    // before it. In a range of 1 to 128, a value of 200 ends as 128.
    if (range.end <= range.start)
        return range.start;
    return juce::jlimit(range.start, range.end, value);
}
} // namespace

KragReadout::KragReadout(InstrumentServices& processorToUse, KragLookAndFeel& lookAndFeelToUse, const char* id,
                         const char* caption, bool offAllowed, juce::String unitText, juce::String tooltip)
    : processor(processorToUse)
    , lookAndFeel(lookAndFeelToUse)
    , parameterId(id)
    , label(caption)
    , unit(unitText)
    , allowOff(offAllowed)
{
    setName(label + " control");
    setComponentID("tg-" + parameterId + "-control");

    addAndMakeVisible(valueLabel);
    valueLabel.setName(label + " value");
    valueLabel.setComponentID("tg-" + parameterId + "-value");
    valueLabel.setEditable(false, true, false);
    valueLabel.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, valueFontHeight));
    // The label's default border would indent the number against the caption, which is painted
    // from x 0.
    valueLabel.setBorderSize({});
    valueLabel.setJustificationType(juce::Justification::centredLeft);
    valueLabel.setColour(juce::Label::textColourId, panelText);
    valueLabel.setColour(juce::Label::textWhenEditingColourId, panelText);
    valueLabel.setColour(juce::Label::backgroundWhenEditingColourId, panelField);

    if (tooltip.isEmpty())
        tooltip = allowOff ? "MIDI velocity 1-127. 128 turns this articulation off."
                           : "MIDI split note: lower notes slap, upper notes pop.";
    valueLabel.setTooltip(tooltip);

    valueLabel.onTextChange = [this] { commitReadoutText(); };

    if (auto* parameter = processor.parameters().getParameter(parameterId))
    {
        // The attachment calls back on the message thread with the value in parameter units, so
        // the callback may touch the label. The null pointer means no undo manager;
        // sendInitialUpdate fills the label the first time.
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float value) { handleReadoutParameterChanged(value); }, nullptr);
        attachment->sendInitialUpdate();
    }
    else
    {
        updateValueText();
    }
}

void KragReadout::updateValueText() { showValue(processor.getParameterValue(parameterId.toRawUTF8())); }

void KragReadout::showValue(double value)
{
    if (valueLabel.isBeingEdited())
        return;
    // A percentage is held as a fraction: 0.5 shows as "50 %", and 0.125 becomes 12.5, which
    // rounds to the even 12.
    const auto n = static_cast<long long>(std::nearbyint(value * (unit == "%" ? 100.0 : 1.0))); // ties to even
    juce::String text;
    if (allowOff && n == offValue)
        text = tg::ui::translateUi("Off", lookAndFeel.language);
    else
        text = juce::String(n) + (unit.isNotEmpty() ? " " + unit : juce::String());
    if (text == valueLabel.getText())
        return;
    valueLabel.setText(text, juce::dontSendNotification);
    repaint();
}

// JUCE calls a parameter's newest listener first, so the tree's raw value that
// getParameterValue reads still holds the old value here: show the value handed over instead.
void KragReadout::handleReadoutParameterChanged(float value) { showValue(value); }

void KragReadout::commitReadoutText()
{
    auto text = valueLabel.getText().trim();
    auto* parameter = processor.parameters().getParameter(parameterId);
    if (parameter != nullptr && attachment != nullptr)
    {
        double value = 0.0;
        bool ok = true;
        // Both the English word and its translation are accepted, so the text that showValue
        // displays can be typed back in any language.
        if (allowOff && (text.equalsIgnoreCase("Off") || text == tg::ui::translateUi("Off", lookAndFeel.language)))
        {
            value = offValue;
        }
        else
        {
            const auto parsed = parseValueWithUnit(text, unit, processor.getParameterValue(parameterId.toRawUTF8()));
            value = parsed.value;
            ok = parsed.ok;
        }
        // A complete gesture wraps the change in a begin and an end, so the host sees one finished
        // edit.
        if (ok)
            attachment->setValueAsCompleteGesture(
                snapToRange(parameter->getNormalisableRange(), static_cast<float>(value)));
    }
    // Runs on every path: an accepted entry reappears in its snapped form, and a rejected one
    // gives way to the current value.
    updateValueText();
}

// The caption is painted above this, in y 0 to 15. The label ends at 47, so a height of 48 puts
// the line from paint directly below it.
void KragReadout::resized() { valueLabel.setBounds(0, 18, getWidth(), 29); }

void KragReadout::paint(juce::Graphics& g)
{
    tg::ui::drawCaptionText(g, lookAndFeel, label, panelMutedText, juce::Justification::centredLeft,
                            { 0.0f, 0.0f, float(getWidth()), 15.0f }, captionFontHeight);
    if (getWidth() > 0)
    {
        g.setColour(panelOutline);
        g.fillRect(0, getHeight() - 1, getWidth(), 1);
    }
}

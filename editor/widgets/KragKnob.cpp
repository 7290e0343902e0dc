/*
 * Draws a knob for one parameter and lets it be turned or typed into. Turning goes through the
 * slider and its attachment to the parameter, and a host change comes back the same way to
 * handleKnobValueChanged; typing goes through commitKnobText straight to the processor. Both end
 * in showValue, which writes the caption and the value text. paint reads the parameter itself for
 * the arc and pointer. An id without a parameter leaves the attachment null and the arc at its
 * start.
 */
#include "editor/widgets/KragKnob.h"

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
// A drag of 31 pixels moves the slider by a tenth of its travel, which is 27 degrees of the arc.
constexpr int dragPixelsForWholeRange = 310;
constexpr int rotarySize = 78;
constexpr int labelWidth = 64;
constexpr int captionY = 89;
constexpr int captionHeight = 16;
constexpr float captionFontHeight = 15.0f;
constexpr float valueFontHeight = 10.08f;

// The arc's sweep: 270 degrees from lower left to lower right, open at the bottom.
constexpr float arcStartRadians = 3.926991f;
constexpr float arcSweepRadians = 4.7123895f;
} // namespace

KragKnob::KragKnob(InstrumentServices& processorToUse, KragLookAndFeel& lookAndFeelToUse, const char* id,
                   const char* caption, const char* unitText, juce::Colour accentColour, juce::String tooltip)
    : processor(processorToUse)
    , lookAndFeel(lookAndFeelToUse)
    , parameterId(id)
    , label(caption)
    , unit(unitText)
    , accent(accentColour)
{
    setName(label + " control");
    setComponentID("tg-" + parameterId + "-control");

    addAndMakeVisible(rotary);
    rotary.setName(label);
    rotary.setComponentID("tg-" + parameterId + "-knob");
    rotary.setTooltip(tooltip);
    rotary.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    rotary.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    rotary.setMouseDragSensitivity(dragPixelsForWholeRange);
    rotary.setMouseCursor(juce::MouseCursor::UpDownResizeCursor);

    if (auto* parameter = processor.parameters().getParameter(parameterId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters(),
                                                                                            parameterId, rotary);
        // The slider works in parameter units while getDefaultValue lies between 0 and 1, so the
        // default is converted first.
        rotary.setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    }
    rotary.onValueChange = [this] { handleKnobValueChanged(); };

    addAndMakeVisible(captionLabel);
    captionLabel.setName(label + " caption");
    captionLabel.setComponentID("tg-" + parameterId + "-caption");
    captionLabel.setInterceptsMouseClicks(false, false);
    captionLabel.setJustificationType(juce::Justification::centred);
    // Long Japanese captions ("Pick noise") squeeze into the compact knob rather than lose letters.
    captionLabel.setMinimumHorizontalScale(0.6f);
    captionLabel.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, captionFontHeight));
    captionLabel.setColour(juce::Label::textColourId, panelBrightText);

    addAndMakeVisible(valueLabel);
    valueLabel.setName(label + " value");
    valueLabel.setComponentID("tg-" + parameterId + "-value");
    valueLabel.setJustificationType(juce::Justification::centred);
    valueLabel.setFont(tg::ui::makeUiFont(lookAndFeel, tg::ui::UiFontRole::Latin, valueFontHeight));
    valueLabel.setColour(juce::Label::textColourId, panelText);
    valueLabel.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setColour(juce::Label::outlineColourId, juce::Colours::transparentBlack);
    valueLabel.setColour(juce::Label::textWhenEditingColourId, panelText);
    valueLabel.setColour(juce::Label::backgroundWhenEditingColourId, panelField);
    // Only a double-click starts editing. The last false makes a loss of focus commit the typed
    // text instead of discarding it.
    valueLabel.setEditable(false, true, false);

    juce::String valueTooltip = tooltip + " Double-click the value to type.";
    if (unit == "s" || unit == "ms")
        valueTooltip += " Accepts ms or s; a number without units uses the displayed unit.";
    valueLabel.setTooltip(valueTooltip);

    // showValue sets the text without a notification, so refreshing the label from commitKnobText
    // does not call it again.
    valueLabel.onTextChange = [this] { commitKnobText(); };
    updateValueText();
}

void KragKnob::updateValueText() { showValue(processor.getParameterValue(parameterId.toRawUTF8())); }

void KragKnob::showValue(double value)
{
    // Set before the editing check, so the caption follows a language change even while a value is
    // being typed.
    captionLabel.setText(tg::ui::translateUi(label, lookAndFeel.language), juce::dontSendNotification);
    // setText closes an open editor and drops what was typed, so a value that changes during
    // typing must not reach the label.
    if (!valueLabel.isBeingEdited())
        valueLabel.setText(formatKnobValue(parameterId, unit, value), juce::dontSendNotification);
}

// A host change reaches the rotary before the tree's raw value that getParameterValue reads
// (JUCE calls a parameter's newest listener first); the attached rotary already holds the new
// value in parameter units.
void KragKnob::handleKnobValueChanged()
{
    if (attachment != nullptr)
        showValue(rotary.getValue());
    else
        updateValueText();
    // The arc and pointer are painted by this component and not by the slider, so a new value has
    // to repaint the whole knob.
    repaint();
}

void KragKnob::commitKnobText()
{
    auto text = valueLabel.getText();
    const double current = processor.getParameterValue(parameterId.toRawUTF8());
    const auto parsed = parseValueWithUnit(text, unit, current);
    if (parsed.ok)
        processor.setParameterById(parameterId.toRawUTF8(), static_cast<float>(parsed.value));
    // A rejected entry snaps back to the value text.
    updateValueText();
}

void KragKnob::resized()
{
    const int w = getWidth();
    // From top to bottom the rotary takes y 7 to 85, the caption 89 to 105 and the value 106 to
    // 124. All are centred: a width of 100 puts the rotary at x 11 and both labels at 18.
    rotary.setBounds((w - rotarySize) / 2, 7, rotarySize, rotarySize);
    captionLabel.setBounds((w - labelWidth) / 2, captionY, labelWidth, captionHeight);
    valueLabel.setBounds((w - labelWidth) / 2, 106, labelWidth, 18);
}

void KragKnob::paint(juce::Graphics& g)
{
    const auto r = rotary.getBounds().toFloat();
    // The body, arc and pointer scale with d: at 78 the body radius is 28.86 and the arc radius
    // 38.22. The floor of 12 keeps them drawable when the rotary has no size yet.
    const float d = std::max(std::min(r.getWidth(), r.getHeight()), 12.0f);
    const auto c = r.getCentre();
    const float bodyRadius = 0.37f * d;
    const float arcRadius = 0.49f * d;

    g.setColour(panelField);
    g.fillEllipse(c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour(panelOutline);
    g.drawEllipse(c.x - bodyRadius, c.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, std::max(0.018f * d, 0.8f));

    const juce::PathStrokeType stroke(std::max(0.045f * d, 1.2f), juce::PathStrokeType::curved,
                                      juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc(c.x, c.y, arcRadius, arcRadius, 0.0f, arcStartRadians, arcStartRadians + arcSweepRadians, true);
    g.setColour(panelKnobTrack);
    g.strokePath(track, stroke);

    float normalised = 0.0f;
    if (auto* parameter = processor.parameters().getParameter(parameterId))
        normalised = juce::jlimit(0.0f, 1.0f, parameter->getValue());
    // Angles run clockwise from the top. The start is 225 degrees, so a normalised value of 0.5
    // gives 225 + 135 = 360 and points straight up.
    const float angle = arcStartRadians + normalised * arcSweepRadians;
    juce::Path value;
    value.addCentredArc(c.x, c.y, arcRadius, arcRadius, 0.0f, arcStartRadians, angle, true);
    g.setColour(accent);
    g.strokePath(value, stroke);

    const float sinA = std::sin(angle);
    const float cosA = std::cos(angle);
    g.setColour(panelText);
    // With angles measured from the top, x takes the sine and y the negated cosine, because y
    // grows downward. At 225 degrees both are negative before that negation, so the pointer goes
    // left and down.
    g.drawLine(c.x + 0.25f * bodyRadius * sinA, c.y - 0.25f * bodyRadius * cosA, c.x + 0.72f * bodyRadius * sinA,
               c.y - 0.72f * bodyRadius * cosA, std::max(0.028f * d, 1.0f));

    if (paintsCaption)
        tg::ui::drawCaptionText(g, lookAndFeel, label, panelBrightText, juce::Justification::centred,
                                { 0.0f, float(captionY), float(getWidth()), float(captionHeight) }, captionFontHeight);
}

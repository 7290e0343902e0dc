/*
 * Draws the panel's standard widgets with JUCE calling in at each paint, and sets the colours that
 * text editors, popup menus and tooltips look up by id. Buttons and combo boxes share one field
 * shape, built from fieldArea and drawField. A combo box takes several calls: drawComboBox paints
 * its face, positionComboBoxText places its label, and drawLabel paints the text, with
 * getComboBoxFont supplying the font for both label steps. A box with the guitar model name
 * branches off in three of these functions, so a change to its look has to be made in each.
 */
#include "editor/look/KragLookAndFeel.h"

#include "editor/look/PanelPalette.h"
#include "editor/text/UiFonts.h"
#include "ui/language/Translations.h"

#include <algorithm>

using namespace PanelPalette;
using tg::ui::makeUiFont;
using tg::ui::UiFontRole;

namespace
{
constexpr float fieldCorner = 2.5f;
constexpr float modelBoxCorner = 8.0f;
constexpr float modelPointSize = 19.0f;

// The box is recognised by its component name alone, so a box renamed elsewhere silently falls
// back to the ordinary field look.
bool isGuitarModelBox(const juce::Component& component)
{
    return component.getName() == KragLookAndFeel::guitarModelBoxName;
}

// Leaves a margin of 2 on every side, so a 170 x 31 box gives a 166 x 27 field. A component under
// 4 wide or high gets a zero size instead of a negative one.
juce::Rectangle<float> fieldArea(int width, int height)
{
    return { 2.0f, 2.0f, float(std::max(width - 4, 0)), float(std::max(height - 4, 0)) };
}

// The outline is centred on the area's edge and spills half a unit outside it, which the margin
// from fieldArea absorbs.
void drawField(juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill)
{
    g.setColour(fill);
    g.fillRoundedRectangle(area, fieldCorner);
    g.setColour(panelOutline);
    g.drawRoundedRectangle(area, fieldCorner, 1.0f);
}
} // namespace

KragLookAndFeel::KragLookAndFeel()
{
    // The highlight's alpha is cast to uint8 because a plain int would be ambiguous between the
    // 0-255 and the 0-1 overloads of withAlpha.
    const std::pair<int, juce::Colour> schemeColours[] = {
        { juce::TextEditor::backgroundColourId, panelField },
        { juce::TextEditor::textColourId, panelText },
        { juce::TextEditor::outlineColourId, panelOutline },
        { juce::TextEditor::focusedOutlineColourId, panelAccent },
        { juce::TextEditor::highlightColourId, panelAccent.withAlpha(juce::uint8(0x40)) },
        { juce::PopupMenu::backgroundColourId, panelMenuBackground },
        { juce::PopupMenu::textColourId, panelText },
        { juce::PopupMenu::highlightedBackgroundColourId, panelMenuHover },
        { juce::PopupMenu::highlightedTextColourId, panelAccent },
        { juce::TooltipWindow::backgroundColourId, panelField },
        { juce::TooltipWindow::textColourId, panelText },
        { juce::TooltipWindow::outlineColourId, panelOutline },
    };
    for (const auto& [id, colour] : schemeColours)
        setColour(id, colour);
}

void KragLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    // Pressed wins over hovered, since a pressed button is normally under the mouse too.
    const auto fill = down ? panelButtonDown : highlighted ? panelButtonHover : panelField;
    drawField(g, fieldArea(button.getWidth(), button.getHeight()), fill);
}

// JUCE measures button text with this font, so keep it equal to the one drawButtonText sets.
juce::Font KragLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    return makeUiFont(*this, UiFontRole::Latin, 13.0f);
}

void KragLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    g.setFont(makeUiFont(*this, UiFontRole::Latin, 13.0f));
    g.setColour(highlighted ? panelAccent : panelText);
    const juce::Rectangle<int> area(5, 5, std::max(button.getWidth() - 10, 0), std::max(button.getHeight() - 10, 0));
    // Translated at paint time: the button keeps its source text, and a new language shows at the
    // next repaint.
    g.drawText(tg::ui::translateUi(button.getButtonText(), language), area, juce::Justification::centred, true);
}

void KragLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const juce::Rectangle<float> mark(1.0f, 1.0f, 18.0f, 18.0f);
    g.setColour(panelField);
    g.fillEllipse(mark);
    g.setColour(highlighted ? panelMutedText : panelOutline);
    g.drawEllipse(mark, 1.0f);
    g.setColour(button.getToggleState() ? panelAccent : panelOutline);
    // Shares its centre (10, 10) with the ring: 5.5 + 4.5 and 1 + 9.
    g.fillEllipse(5.5f, 5.5f, 9.0f, 9.0f);

    constexpr int captionLeft = 28;
    // A button up to 24 wide is a bare mark with no caption.
    if (button.getWidth() <= captionLeft - 4)
        return;
    g.setColour(panelText);
    g.setFont(makeUiFont(*this, UiFontRole::Latin, 17.0f));
    g.drawText(tg::ui::translateUi(button.getButtonText(), language),
               juce::Rectangle<int>(captionLeft, 0, button.getWidth() - captionLeft, 22),
               juce::Justification::centredLeft, true);
}

juce::Font KragLookAndFeel::getPopupMenuFont() { return makeUiFont(*this, UiFontRole::Latin, 12.089999f); }

void KragLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& comboBox)
{
    // The large face has neither outline nor chevron. A model box lower than the minimum height
    // gets the ordinary field below.
    if (isGuitarModelBox(comboBox) && height >= guitarModelBoxMinimumHeight)
    {
        g.setColour(panelModelBoxShade);
        g.fillRoundedRectangle(juce::Rectangle<float>(float(width), float(height)), modelBoxCorner);
        return;
    }

    const auto area = fieldArea(width, height);
    drawField(g, area, panelField);

    // The chevron spans 3.5 either side of this point; in a 170 wide box it runs from 154.5 to
    // 161.5.
    const auto cx = area.getRight() - 10.0f;
    const auto cy = area.getCentreY();
    juce::Path chevron;
    chevron.startNewSubPath(cx - 3.5f, cy - 2.0f);
    chevron.lineTo(cx, cy + 2.0f);
    chevron.lineTo(cx + 3.5f, cy - 2.0f);
    g.setColour(panelMutedText);
    g.strokePath(chevron, juce::PathStrokeType(1.1f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font KragLookAndFeel::getComboBoxFont(juce::ComboBox& comboBox)
{
    if (isGuitarModelBox(comboBox))
        return tg::ui::withUiPointHeight(makeUiFont(*this, UiFontRole::Text, modelPointSize), modelPointSize);
    // The font grows with the box between fixed limits: a height of 31 gives 27 * 0.4 + 1 = 11.8,
    // while 29 or less gives 11 and 37 or more gives 14.
    const auto height = juce::jlimit(11.0f, 14.0f, float(comboBox.getHeight() - 4) * 0.4f + 1.0f);
    return makeUiFont(*this, UiFontRole::Latin, height);
}

void KragLookAndFeel::positionComboBoxText(juce::ComboBox& comboBox, juce::Label& label)
{
    // The label covers the whole box, so drawLabel can treat label coordinates as box coordinates.
    label.setBounds(0, 0, comboBox.getWidth(), comboBox.getHeight());
    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType(juce::Justification::centred);
    const auto font = getComboBoxFont(comboBox);
    if (label.getFont() != font)
        label.setFont(font);
}

void KragLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    // The cast also yields null for a label without a parent, which is then drawn as a plain
    // label.
    auto* comboBox = dynamic_cast<juce::ComboBox*>(label.getParentComponent());
    if (comboBox == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel(g, label);
        return;
    }

    if (isGuitarModelBox(*comboBox))
    {
        // The text area is fixed and does not follow the label's size; it ends at 35.3, inside the
        // minimum height of the large box.
        tg::ui::drawStyledText(*this, g, label.getText(), tg::ui::PanelTextStyle::ModelName, panelBrightText,
                               juce::Justification::centred, { 20.0f, 11.0f, 160.0f, 24.3f }, false, false);
        return;
    }

    // Combo box items already hold display text, so it is not translated here.
    g.setColour(panelText);
    g.setFont(getComboBoxFont(*comboBox));
    // Equal side margins of 19 keep the text centred and clear of the chevron: at width 170 it
    // ends at 151. Long text is squeezed to 0.72 of its width before it is shortened.
    const juce::Rectangle<int> area(19, 2, std::max(label.getWidth() - 38, 0), std::max(label.getHeight() - 4, 0));
    g.drawFittedText(label.getText(), area, juce::Justification::centred, 1, 0.72f);
}

juce::Font KragLookAndFeel::getLabelFont(juce::Label& label) { return label.getFont(); }

void KragLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle, juce::Slider&)
{
    // Equal to the thumb's radius, so at either end the thumb just touches the slider's edge.
    constexpr float inset = 7.5f;
    constexpr float trackHalfHeight = 4.0f;
    constexpr float thumbRadius = 7.5f;
    const auto cy = float(y) + float(height) * 0.5f;
    const auto left = float(x) + inset;
    const auto right = float(x + width) - inset;
    // Below a width of 15, right lies left of left. This form still gives a defined result there,
    // where a clamp would need ordered limits, and the filled part's width is held at zero below.
    const auto position = sliderPos < left ? left : std::min(sliderPos, right);

    g.setColour(panelSliderTrack);
    g.fillRoundedRectangle(left, cy - trackHalfHeight, right - left, 2.0f * trackHalfHeight, trackHalfHeight);
    g.setColour(panelAccentYellow);
    g.fillRoundedRectangle(left, cy - trackHalfHeight, std::max(position - left, 0.0f), 2.0f * trackHalfHeight,
                           trackHalfHeight);
    g.setColour(juce::Colours::white);
    g.fillEllipse(position - thumbRadius, cy - thumbRadius, 2.0f * thumbRadius, 2.0f * thumbRadius);
}

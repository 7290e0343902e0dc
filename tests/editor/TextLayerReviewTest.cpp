/*
 * Draws one tall sheet of sample texts and widgets, one column per language, and compares it with
 * a stored reference image. The test owns a single look-and-feel and passes it to each column in
 * turn; the column painter switches its language first, then draws real JUCE widgets and the text
 * helpers at fixed vertical offsets. Because those offsets are baked into the reference, moving or
 * resizing an item changes the picture being compared. A separate ink count on the wrapped
 * paragraph names the language whose text failed to appear.
 */
#include "editor/look/KragLookAndFeel.h"
#include "editor/look/PanelPalette.h"
#include "editor/text/TextWrap.h"
#include "editor/text/UiFonts.h"
#include "ReferenceImage.h"
#include "RenderProbe.h"

#include <gtest/gtest.h>

using namespace tg::ui;

namespace
{
// Entries are filled by position, so the field order must match the initialisers below. The
// strings are UTF-8 bytes that text() decodes; storing u8 literals in const char* relies on a
// standard before C++20, where they become char8_t.
struct Sample
{
    UiLanguage language;
    const char* name;
    const char* strum;
    const char* presetFile;
    const char* pickupBlend;
    const char* paragraph;
    const char* tooltip;
};

// clang-format off
const Sample languageSamples[] = {
    { UiLanguage::English, "English", "Strum", "Preset file", "Pickup blend",
      "Strings are modelled in real time from the pick, the frets and the pickups; every preset keeps the whole "
      "instrument.",
      "Blend between the bridge and neck pickups." },
    { UiLanguage::SimplifiedChinese, u8"简体中文", u8"扫弦", u8"预设文件", u8"拾音器混合",
      u8"琴弦由拨片、品丝和拾音器实时建模；每个预设都会保存整把乐器的全部设置。",
      u8"在琴桥拾音器和琴颈拾音器之间调节混合比例。" },
    { UiLanguage::Japanese, u8"日本語", u8"ストラム", u8"プリセットファイル", u8"ピックアップ・ブレンド",
      u8"弦はピック、フレット、ピックアップからリアルタイムでモデリングされます。プリセットには楽器全体の設定が保存されます。",
      u8"ブリッジとネックのピックアップのバランスを調整します。" },
};
// clang-format on

juce::String text(const char* utf8) { return juce::String::fromUTF8(utf8); }

// Paints a component that has no parent or window, with its top-left corner at the given sheet
// position. The saved state undoes the clip and origin on return, so the next item is again placed
// in sheet coordinates.
void paintComponentAt(juce::Graphics& g, juce::Component& component, juce::Rectangle<int> bounds)
{
    component.setBounds(bounds);
    juce::Graphics::ScopedSaveState state(g);
    // Clip before moving the origin: bounds is in sheet coordinates, and after the shift it would
    // be offset twice.
    g.reduceClipRegion(bounds);
    g.setOrigin(bounds.getPosition());
    component.paintEntireComponent(g, false);
}

// One column of the sheet: the standard widgets and every text helper in one language.
void paintColumn(juce::Graphics& g, KragLookAndFeel& lookAndFeel, const Sample& sample, int x)
{
    // Set before anything is drawn, since the look-and-feel is shared and still holds the previous
    // column's language.
    lookAndFeel.language = sample.language;
    const auto column = [x](int y, int width, int height) { return juce::Rectangle<int>(x, y, width, height); };
    drawCaptionText(g, lookAndFeel, text(sample.name), PanelPalette::panelMutedText, juce::Justification::centredLeft,
                    column(10, 280, 20).toFloat(), 15.0f);

    juce::TextButton button(text(sample.presetFile));
    button.setLookAndFeel(&lookAndFeel);
    paintComponentAt(g, button, column(40, 140, 30));

    juce::ToggleButton toggle(text(sample.strum));
    toggle.setLookAndFeel(&lookAndFeel);
    toggle.setToggleState(true, juce::dontSendNotification);
    paintComponentAt(g, toggle, column(80, 200, 24));

    juce::ComboBox choice;
    choice.setLookAndFeel(&lookAndFeel);
    // Item ids start at 1 because JUCE reserves 0 for "nothing selected".
    choice.addItem(text(sample.pickupBlend), 1);
    choice.setSelectedId(1, juce::dontSendNotification);
    paintComponentAt(g, choice, column(114, 200, 28));

    // Same widget type as the box above; the component name, taken from the look-and-feel itself,
    // is what distinguishes it.
    juce::ComboBox model(KragLookAndFeel::guitarModelBoxName);
    model.setLookAndFeel(&lookAndFeel);
    model.addItem(text(sample.strum), 1);
    model.setSelectedId(1, juce::dontSendNotification);
    paintComponentAt(g, model, column(150, 200, 46));

    drawStyledText(lookAndFeel, g, "Presets", PanelTextStyle::Caption, PanelPalette::panelMutedText,
                   juce::Justification::centredLeft, column(204, 280, 14).toFloat(), false, false);
    drawStyledText(lookAndFeel, g, text(sample.presetFile) + " " + text(sample.strum) + " " + text(sample.pickupBlend),
                   PanelTextStyle::PresetName, PanelPalette::panelBrightText, juce::Justification::centredLeft,
                   column(220, 200, 22).toFloat(), true, true);
    drawStyledText(lookAndFeel, g, text(sample.pickupBlend) + "\n" + text(sample.strum), PanelTextStyle::PickupLabel,
                   PanelPalette::panelText, juce::Justification::centred, column(248, 280, 40).toFloat(), true, false);

    juce::Label bold;
    bold.setLookAndFeel(&lookAndFeel);
    bold.setColour(juce::Label::textColourId, PanelPalette::panelAccent);
    bold.setFont(makeUiFont(lookAndFeel, UiFontRole::Latin, 17.0f).boldened());
    bold.setText(text(sample.strum) + " (bold)", juce::dontSendNotification);
    paintComponentAt(g, bold, column(296, 280, 24));

    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setText(text(sample.presetFile), false);
    paintComponentAt(g, editor, column(326, 200, 26));

    juce::Slider blend(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    blend.setLookAndFeel(&lookAndFeel);
    blend.setRange(0.0, 1.0);
    blend.setValue(0.35, juce::dontSendNotification);
    paintComponentAt(g, blend, column(358, 200, 20));

    // The same paragraph is drawn twice: here in a single row 22 pixels high, then wrapped in a
    // block 140 high.
    drawFittedText(g, text(sample.paragraph), makeUiFont(lookAndFeel, UiFontRole::Light, 16.0f),
                   PanelPalette::panelText, juce::Justification::centredLeft, column(384, 280, 22).toFloat());

    drawWrappedText(g, text(sample.paragraph), makeUiFont(lookAndFeel, UiFontRole::Text, 15.0f),
                    PanelPalette::panelText, juce::Justification::topLeft, column(414, 280, 140).toFloat());

    // The look-and-feel picks the box from the text, anchor point and allowed area. drawTooltip
    // receives only a width and height, so the origin has to be moved to that box first.
    const auto tipBounds = lookAndFeel.getTooltipBounds(text(sample.tooltip), { x, 560 }, { x, 560, 300, 200 });
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(tipBounds);
    g.setOrigin(tipBounds.getPosition());
    lookAndFeel.drawTooltip(g, text(sample.tooltip), tipBounds.getWidth(), tipBounds.getHeight());

    // Detach the shared look-and-feel while the widgets are still alive; it outlives them and
    // serves the next column.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &button, &toggle, &choice, &model, &bold, &editor, &blend })
        c->setLookAndFeel(nullptr);
}
} // namespace

// A page of sample texts in the three languages, drawn through the text layer, held against its
// reference text-layer.png.
TEST(TextLayerReview, SampleSheetMatchesItsReference)
{
    KragLookAndFeel lookAndFeel;
    constexpr int columnWidth = 300;
    // Three columns of 300 plus 20 give a width of 920. Columns start at 10, 310 and 610, and
    // items up to 280 wide leave a 20 pixel gap.
    const auto sheet = render_probe::render(columnWidth * 3 + 20, 640, [&](juce::Graphics& g) {
        g.fillAll(PanelPalette::panelBackground);
        for (int i = 0; i < 3; ++i)
            paintColumn(g, lookAndFeel, languageSamples[i], 10 + i * columnWidth);
    });
    // This rectangle must stay equal to the one given to drawWrappedText. EXPECT does not stop the
    // test, so the remaining columns and the image comparison still run after a failure.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(render_probe::countInk(sheet, PanelPalette::panelBackground, { 10 + i * columnWidth, 414, 280, 140 }),
                  1000)
            << languageSamples[i].name;

    EXPECT_TRUE(reference_image::matchesReference(sheet, "text-layer.png"));
}

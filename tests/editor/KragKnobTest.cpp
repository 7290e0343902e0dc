/*
 * Checks that a parameter's value, the text shown for it and the text typed into it agree for
 * knobs and readouts. Texts at the defaults, component ids and painting are tested on a bare knob
 * built straight on a processor harness. Typing, dragging and language changes go through a panel
 * fixture, which plays them in an editor window. Most tests walk a table of rows, setting or
 * typing a value, then comparing the parameter with the label. Where rows share one panel fixture,
 * state carries from row to row, so a row either sets its own start or relies on the one before.
 */
#include "editor/widgets/KragKnob.h"
#include "editor/widgets/KragReadout.h"
#include "editor/look/PanelPalette.h"
#include "editor/text/ValueText.h"
#include "harness/ProcessorHarness.h"
#include "PanelFixture.h"
#include "RenderProbe.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

using widget_driver::findById;

namespace
{
// The unit is what the knob is constructed with, not always what it displays: "release" is given
// "s" yet reads "40.0 ms" at its default.
struct KnobRow
{
    const char* id;
    const char* unit;
    const char* defaultText;
};

// Value texts at the parameters' defaults, one knob per unit rule.
// clang-format off
const KnobRow knobRows[] = {
    { "decay", "s", "4.80 s" },          { "release", "s", "40.0 ms" },     { "brightness", "%", "70.0 %" },
    { "outputDb", "dB", "-9.0 dB" },     { "prePickMs", "ms", "20.0 ms" },  { "scaleLength", "in", "25.50 in" },
    { "gaugeLow", "in", "0.0460 in" },   { "cabHighCut", "Hz", "12000.0 Hz" },
};
// clang-format on

struct KnobFixture
{
    ProcessorHarness harness { 48000.0, 128, false };
    KragLookAndFeel lookAndFeel;

    // Each knob gets the caption "Decay" whatever its id, so only the id and unit vary. The knob
    // is handed the fixture's processor and look-and-feel; tests declare the fixture first so that
    // the knob is destroyed before them.
    std::unique_ptr<KragKnob> knob(const char* id, const char* unit)
    {
        auto k = std::make_unique<KragKnob>(harness.processor(), lookAndFeel, id, "Decay", unit,
                                            PanelPalette::panelAccent, "Natural sustain.");
        k->setBounds(0, 0, 86, 129);
        return k;
    }
    // Label ids are built around the parameter id: "decay" gives "tg-decay-value".
    static juce::Label& valueLabel(juce::Component& widget, const char* id)
    {
        return *dynamic_cast<juce::Label*>(findById(widget, juce::String("tg-") + id + "-value"));
    }
};
} // namespace

// Nothing is set first, so each row pins both the parameter's default and its formatting.
TEST(KragKnob, ShowsItsValueAtTheDefault)
{
    KnobFixture f;
    for (const auto& row : knobRows)
    {
        SCOPED_TRACE(row.id);
        auto knob = f.knob(row.id, row.unit);
        EXPECT_EQ(KnobFixture::valueLabel(*knob, row.id).getText(), row.defaultText);
    }
}

TEST(KragKnob, CarriesItsIdsAndNames)
{
    KnobFixture f;
    auto knob = f.knob("decay", "s");
    EXPECT_EQ(knob->getComponentID(), "tg-decay-control");
    EXPECT_EQ(knob->getName(), "Decay control");
    const std::pair<const char*, const char*> children[] = { { "tg-decay-knob", "Decay" },
                                                             { "tg-decay-caption", "Decay caption" },
                                                             { "tg-decay-value", "Decay value" } };
    for (const auto& [id, name] : children)
    {
        auto* child = findById(*knob, id);
        ASSERT_NE(child, nullptr) << id;
        EXPECT_EQ(child->getName(), name);
    }
    auto* caption = dynamic_cast<juce::Label*>(findById(*knob, "tg-decay-caption"));
    // The caption is centred in the fixture's 86-pixel width: 11 + 64 + 11. Changing the size in
    // KnobFixture::knob moves these numbers.
    EXPECT_EQ(caption->getBounds(), juce::Rectangle<int>(11, 89, 64, 16));
    f.lookAndFeel.language = tg::ui::UiLanguage::Japanese;
    // Despite its name, this call must also bring the caption into the new language.
    knob->updateValueText();
    EXPECT_EQ(caption->getText(), juce::String::fromUTF8(u8"ディケイ"));
}

// Values typed into a knob's value text in the editor, each opened by a double-click.
TEST(KragKnob, TypedEntriesSetTheParameter)
{
    // The start value matters beyond being overwritten, because a bare number is read in the unit
    // on display. At 0.3 s "release" shows milliseconds, so "500" means 0.5 s, while "decay" at
    // 4.8 s shows seconds, so "2" means 2 s.
    struct Row
    {
        const char* id;
        const char* unit;
        float before;
        const char* typed;
        float after;
    };
    const Row rows[] = {
        { "decay", "s", 4.8f, "2", 2.0f }, // shown in seconds
        { "decay", "s", 4.8f, "250ms", 0.25f },
        { "release", "s", 0.3f, "500", 0.5f }, // shown in milliseconds
        { "release", "s", 0.3f, "2 s", 2.0f },
        { "prePickMs", "ms", 20.0f, "0.04 s", 40.0f },
        { "cabHighCut", "Hz", 12000.0f, "1.2 kHz", 1200.0f },
        { "brightness", "%", 0.7f, "55 %", 0.55f },
        { "outputDb", "dB", -9.0f, "99", 6.0f }, // clamped to the range
        { "scaleLength", "in", 25.5f, "24.75\"", 24.75f },
    };
    panel_test::PanelFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.id) + " \"" + row.typed + "\"");
        // The rows share one panel, so without this the second "decay" row would start from the 2
        // s typed by the first.
        f.harness.set(row.id, row.before);
        auto& value = dynamic_cast<juce::Label&>(f.find(juce::String("tg-") + row.id + "-value"));
        f.openWhereShown(value);
        f.typeIntoValue(value, row.typed);
        EXPECT_NEAR(f.harness.get(row.id), row.after, 1e-4f);
        // The expected text is formatted from the stored value, so a clamped entry such as "99"
        // must show the limit and not what was typed.
        EXPECT_EQ(value.getText(), formatKnobValue(row.id, row.unit, f.harness.get(row.id)));
    }
}

// Rejected and empty entries leave the parameter alone and bring the value text back.
TEST(KragKnob, RejectedEntriesSnapBack)
{
    panel_test::PanelFixture f;
    auto& value = dynamic_cast<juce::Label&>(f.find("tg-cabHighCut-value"));
    f.openWhereShown(value);
    // "1.2k" is refused although "1.2 kHz" is a valid entry: the unit has to be complete. The
    // parameter is never reset here, so each entry must leave the default intact for the next.
    for (const char* typed : { "1.2k", "bright", "", "inf" })
    {
        SCOPED_TRACE(typed);
        f.typeIntoValue(value, typed);
        EXPECT_FLOAT_EQ(f.harness.get("cabHighCut"), 12000.0f);
        EXPECT_EQ(value.getText(), "12000.0 Hz");
    }
}

// Turning the knob in the editor or a host change shows at once, in the value text and the
// rotary. (Its double-click reset is played in TavoPanel.KnobsTurnResetAndTakeTypedValues.)
TEST(KragKnob, FollowsItsParameter)
{
    panel_test::PanelFixture f;
    auto& rotary = dynamic_cast<juce::Slider&>(f.find("tg-decay-knob"));
    auto& value = dynamic_cast<juce::Label&>(f.find("tg-decay-value"));
    f.openWhereShown(rotary);
    f.harness.set("decay", 4.8f);
    const auto centre = f.window.centreOf(rotary);
    f.window.press(centre);
    // Eight steps of 50 pixels upwards, enough to run into the end of the range. The pointer may
    // leave the rotary, as a held button keeps the drag with it.
    f.window.dragTo(centre.translated(0, -400));
    const float longest = f.processor.parameters().getParameterRange("decay").end;
    EXPECT_NEAR(f.harness.get("decay"), longest, 1e-3f);
    EXPECT_EQ(value.getText(), formatKnobValue("decay", "s", longest)) << "while the drag still runs";
    f.window.release();
    // Half a second also switches the text to milliseconds, while the rotary's own value stays in
    // seconds.
    f.harness.set("decay", 0.5f);
    EXPECT_EQ(value.getText(), "500.0 ms");
    EXPECT_NEAR(rotary.getValue(), 0.5, 1e-4);
}

// In the card presentation the panel hides the caption label and the knob paints the caption
// across its whole width.
TEST(KragKnob, PaintsItsCaptionOnlyInTheCardPresentation)
{
    KnobFixture f;
    for (const bool card : { false, true })
    {
        SCOPED_TRACE(card ? "card" : "compact");
        auto knob = f.knob("scaleLength", "in");
        knob->setBounds(0, 0, 162, 129);
        // Hidden in both presentations, so ink in the caption strip can only come from the knob's
        // own painting.
        findById(*knob, "tg-scaleLength-caption")->setVisible(false);
        knob->paintsCaption = card;
        const auto image = render_probe::snapshot(*knob);
        // Comparing the result with `card` checks both ways: more than 20 inked pixels are
        // required in the card and forbidden in the compact form.
        EXPECT_EQ(render_probe::countInk(image, render_probe::paper, { 0, 89, 162, 16 }) > 20, card);
        // The value arc in the accent colour, the body in the field colour.
        EXPECT_EQ(image.getPixelAt(81, 46), PanelPalette::panelField);
        // Only exact colour matches count, so blended edge pixels of the arc are left out.
        int accent = 0;
        for (int y = 0; y < 129; ++y)
            for (int x = 0; x < 162; ++x)
                accent += image.getPixelAt(x, y) == PanelPalette::panelAccent ? 1 : 0;
        EXPECT_GT(accent, 50);
    }
}

// The readouts as the editor holds them, typed into after a double-click.
TEST(KragReadout, ShowsAndTakesOffBothWays)
{
    panel_test::PanelFixture f;
    f.harness.set("articulationMode", 0.0f);
    f.tick();
    EXPECT_NE(findById(f.panel, "tg-slapVelocity-control"), nullptr);
    auto& label = dynamic_cast<juce::Label&>(f.find("tg-slapVelocity-value"));
    EXPECT_EQ(label.getText(), "90");

    // 128 is the top of the range and stands for off, so it shows a word instead of a number.
    f.harness.set("slapVelocity", 128.0f);
    EXPECT_EQ(label.getText(), "Off");
    f.chooseLanguage(tg::ui::UiLanguage::SimplifiedChinese);
    const auto chineseOff = juce::String::fromUTF8(u8"关");
    EXPECT_EQ(label.getText(), chineseOff);

    // clang-format off
    const std::pair<juce::String, float> rows[] = {
        { "64", 64.0f }, { "off", 128.0f }, { "12", 12.0f }, { "OFF", 128.0f }, { "100.6", 101.0f },
        { chineseOff, 128.0f }, { "0", 1.0f }, { "200", 128.0f }, { "loud", 128.0f }, { "", 128.0f },
    };
    // clang-format on
    f.openWhereShown(label);
    // Order matters: "loud" and the empty entry are rejected and keep the 128 left by "200", which
    // was clamped. "100.6" rounds to 101, and the English "off" still works while the panel is
    // Chinese.
    for (const auto& [typed, expected] : rows)
    {
        SCOPED_TRACE(typed);
        f.typeIntoValue(label, typed);
        EXPECT_FLOAT_EQ(f.harness.get("slapVelocity"), expected);
        EXPECT_EQ(label.getText(), expected == 128.0f ? chineseOff : juce::String(int(expected)));
    }
}

TEST(KragReadout, TypedEntriesUseTheUnit)
{
    // Some values are markers. An empty `shown` skips the check of the starting text, a negative
    // `after` means the parameter must not change, and an empty `shownAfter` means the text must
    // return to what it was.
    struct Row
    {
        const char* id;
        float strumMode, articulationMode; // what shows the readout
        const char* shown;
        const char* typed;
        float after;
        const char* shownAfter;
    };
    const Row rows[] = {
        { "strumTime", 1.0f, 0.0f, "40 ms", "0.05 s", 50.0f, "50 ms" },
        { "strumDynamics", 1.0f, 0.0f, "50 %", "55", 0.55f, "55 %" },
        { "articulationSplit", 0.0f, 1.0f, "", "off", -1.0f, "" }, // no "Off" here: rejected
        { "popVelocity", 0.0f, 0.0f, "", "off", 128.0f, "Off" },
    };
    panel_test::PanelFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        f.harness.set("strumMode", row.strumMode);
        f.harness.set("articulationMode", row.articulationMode);
        f.tick();
        auto& label = dynamic_cast<juce::Label&>(f.find(juce::String("tg-") + row.id + "-value"));
        f.openWhereShown(label);
        const auto before = label.getText();
        if (*row.shown != 0)
        {
            EXPECT_EQ(before, row.shown);
        }
        // Read before typing, since the rejected "articulationSplit" entry is compared with this
        // value and not with its -1 marker.
        const float valueBefore = f.harness.get(row.id);
        f.typeIntoValue(label, row.typed);
        EXPECT_NEAR(f.harness.get(row.id), row.after < 0.0f ? valueBefore : row.after, 1e-4f);
        EXPECT_EQ(label.getText(), *row.shownAfter != 0 ? juce::String(row.shownAfter) : before);
    }
}

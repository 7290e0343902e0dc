#include "editor/widgets/KragKnob.h"
#include "editor/widgets/KragReadout.h"
#include "editor/look/PanelPalette.h"
#include "editor/text/ValueText.h"
#include "harness/ProcessorHarness.h"
#include "RenderProbe.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

using widget_driver::findById;
using widget_driver::typeInto;

namespace
{
struct KnobRow
{
    const char* id;
    const char* unit;
    const char* defaultText;
};

// Value texts at the parameters' defaults, one knob per unit rule.
const KnobRow knobRows[] = {
    { "decay", "s", "4.80 s" },          { "release", "s", "40.0 ms" },     { "brightness", "%", "70.0 %" },
    { "outputDb", "dB", "-9.0 dB" },     { "prePickMs", "ms", "20.0 ms" },  { "scaleLength", "in", "25.50 in" },
    { "gaugeLow", "in", "0.0460 in" },   { "cabHighCut", "Hz", "12000.0 Hz" },
};

struct KnobFixture
{
    ProcessorHarness harness{ 48000.0, 128, false };
    KragLookAndFeel lookAndFeel;

    std::unique_ptr<KragKnob> knob(const char* id, const char* unit)
    {
        auto k = std::make_unique<KragKnob>(harness.processor(), lookAndFeel, id, "Decay", unit,
                                            PanelPalette::panelAccent, "Natural sustain.");
        k->setBounds(0, 0, 86, 129);
        return k;
    }
    static juce::Label& valueLabel(juce::Component& widget, const char* id)
    {
        return *dynamic_cast<juce::Label*>(findById(widget, juce::String("tg-") + id + "-value"));
    }
};
} // namespace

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
    const std::pair<const char*, const char*> children[] = {
        { "tg-decay-knob", "Decay" }, { "tg-decay-caption", "Decay caption" }, { "tg-decay-value", "Decay value" }
    };
    for (const auto& [id, name] : children)
    {
        auto* child = findById(*knob, id);
        ASSERT_NE(child, nullptr) << id;
        EXPECT_EQ(child->getName(), name);
    }
    auto* caption = dynamic_cast<juce::Label*>(findById(*knob, "tg-decay-caption"));
    EXPECT_EQ(caption->getBounds(), juce::Rectangle<int>(11, 89, 64, 16));
    f.lookAndFeel.language = tg::ui::UiLanguage::Japanese;
    knob->updateValueText();
    EXPECT_EQ(caption->getText(), juce::String::fromUTF8(u8"ディケイ"));
}

TEST(KragKnob, TypedEntriesSetTheParameter)
{
    struct Row
    {
        const char* id;
        const char* unit;
        float before;
        const char* typed;
        float after;
    };
    const Row rows[] = {
        { "decay", "s", 4.8f, "2", 2.0f },              // shown in seconds
        { "decay", "s", 4.8f, "250ms", 0.25f },
        { "release", "s", 0.3f, "500", 0.5f },          // shown in milliseconds
        { "release", "s", 0.3f, "2 s", 2.0f },
        { "prePickMs", "ms", 20.0f, "0.04 s", 40.0f },
        { "cabHighCut", "Hz", 12000.0f, "1.2 kHz", 1200.0f },
        { "brightness", "%", 0.7f, "55 %", 0.55f },
        { "outputDb", "dB", -9.0f, "99", 6.0f },        // clamped to the range
        { "scaleLength", "in", 25.5f, "24.75\"", 24.75f },
    };
    KnobFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.id) + " \"" + row.typed + "\"");
        f.harness.set(row.id, row.before);
        auto knob = f.knob(row.id, row.unit);
        typeInto(KnobFixture::valueLabel(*knob, row.id), row.typed);
        EXPECT_NEAR(f.harness.get(row.id), row.after, 1e-4f);
        EXPECT_EQ(KnobFixture::valueLabel(*knob, row.id).getText(),
                  formatKnobValue(row.id, row.unit, f.harness.get(row.id)));
    }
}

// Rejected and empty entries leave the parameter alone and bring the value text back.
TEST(KragKnob, RejectedEntriesSnapBack)
{
    KnobFixture f;
    auto knob = f.knob("cabHighCut", "Hz");
    auto& label = KnobFixture::valueLabel(*knob, "cabHighCut");
    for (const char* typed : { "1.2k", "bright", "", "inf" })
    {
        SCOPED_TRACE(typed);
        typeInto(label, typed);
        EXPECT_FLOAT_EQ(f.harness.get("cabHighCut"), 12000.0f);
        EXPECT_EQ(label.getText(), "12000.0 Hz");
    }
}

// The rotary returns to the default on a double-click; turning it or a host change shows at once.
TEST(KragKnob, FollowsItsParameter)
{
    KnobFixture f;
    auto knob = f.knob("decay", "s");
    auto* rotary = dynamic_cast<juce::Slider*>(findById(*knob, "tg-decay-knob"));
    ASSERT_NE(rotary, nullptr);
    EXPECT_TRUE(rotary->isDoubleClickReturnEnabled());
    EXPECT_NEAR(rotary->getDoubleClickReturnValue(), 4.8, 1e-4);
    rotary->setValue(10.0, juce::sendNotificationSync);
    EXPECT_NEAR(f.harness.get("decay"), 10.0f, 1e-3f);
    EXPECT_EQ(KnobFixture::valueLabel(*knob, "decay").getText(), "10.00 s");
    f.harness.set("decay", 0.5f);
    EXPECT_EQ(KnobFixture::valueLabel(*knob, "decay").getText(), "500.0 ms");
    EXPECT_NEAR(rotary->getValue(), 0.5, 1e-4);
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
        findById(*knob, "tg-scaleLength-caption")->setVisible(false);
        knob->paintsCaption = card;
        const auto image = render_probe::snapshot(*knob);
        EXPECT_EQ(render_probe::countInk(image, render_probe::paper, { 0, 89, 162, 16 }) > 20, card);
        // The value arc in the accent colour, the body in the field colour.
        EXPECT_EQ(image.getPixelAt(81, 46), PanelPalette::panelField);
        int accent = 0;
        for (int y = 0; y < 129; ++y)
            for (int x = 0; x < 162; ++x)
                accent += image.getPixelAt(x, y) == PanelPalette::panelAccent ? 1 : 0;
        EXPECT_GT(accent, 50);
    }
}

TEST(KragReadout, ShowsAndTakesOffBothWays)
{
    KnobFixture f;
    KragReadout readout(f.harness.processor(), f.lookAndFeel, "slapVelocity", "Slap velocity", true, {}, {});
    auto& label = KnobFixture::valueLabel(readout, "slapVelocity");
    EXPECT_EQ(readout.getComponentID(), "tg-slapVelocity-control");
    EXPECT_EQ(label.getText(), "90");

    f.harness.set("slapVelocity", 128.0f);
    EXPECT_EQ(label.getText(), "Off");
    f.lookAndFeel.language = tg::ui::UiLanguage::SimplifiedChinese;
    readout.updateValueText();
    const auto chineseOff = juce::String::fromUTF8(u8"关");
    EXPECT_EQ(label.getText(), chineseOff);

    const std::pair<juce::String, float> rows[] = {
        { "64", 64.0f }, { "off", 128.0f }, { "12", 12.0f }, { "OFF", 128.0f }, { "100.6", 101.0f },
        { chineseOff, 128.0f }, { "0", 1.0f }, { "200", 128.0f }, { "loud", 128.0f }, { "", 128.0f },
    };
    for (const auto& [typed, expected] : rows)
    {
        SCOPED_TRACE(typed);
        typeInto(label, typed);
        EXPECT_FLOAT_EQ(f.harness.get("slapVelocity"), expected);
        EXPECT_EQ(label.getText(), expected == 128.0f ? chineseOff : juce::String(int(expected)));
    }
}

TEST(KragReadout, TypedEntriesUseTheUnit)
{
    struct Row
    {
        const char* id;
        bool allowOff;
        const char* unit;
        const char* shown;
        const char* typed;
        float after;
        const char* shownAfter;
    };
    const Row rows[] = {
        { "strumTime", false, "ms", "40 ms", "0.05 s", 50.0f, "50 ms" },
        { "strumDynamics", false, "%", "50 %", "55", 0.55f, "55 %" },
        { "articulationSplit", false, "", "", "off", -1.0f, "" }, // no "Off" here: rejected
        { "popVelocity", true, "", "", "off", 128.0f, "Off" },
    };
    KnobFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        KragReadout readout(f.harness.processor(), f.lookAndFeel, row.id, "Caption", row.allowOff, row.unit, {});
        auto& label = KnobFixture::valueLabel(readout, row.id);
        const auto before = label.getText();
        if (*row.shown != 0)
        {
            EXPECT_EQ(before, row.shown);
        }
        const float valueBefore = f.harness.get(row.id);
        typeInto(label, row.typed);
        EXPECT_NEAR(f.harness.get(row.id), row.after < 0.0f ? valueBefore : row.after, 1e-4f);
        EXPECT_EQ(label.getText(), *row.shownAfter != 0 ? juce::String(row.shownAfter) : before);
    }
}

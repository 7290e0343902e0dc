#include "editor/TavoEditor.h"
#include "editor/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/StateTestSupport.h"
#include "processor/TavoProcessor.h"
#include "ui/UiSettings.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tg::ui::UiLanguage;
using widget_driver::findById;

namespace
{
juce::Component* findByName(juce::Component& root, const juce::String& name)
{
    if (root.getName() == name)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByName(*child, name))
            return found;
    return nullptr;
}

// An editor as a host opens it, with the settings file in a temporary home.
struct PanelFixture
{
    ScopedSettingsHome home;
    ProcessorHarness harness{ 48000.0, 128, false };
    std::unique_ptr<juce::AudioProcessorEditor> editor{ harness.processor().createEditor() };
    TavoPanel& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    TavoProcessor& processor = harness.processor();

    float value(const char* id) const { return processor.getParameterValue(id); }
    juce::Component& find(const juce::String& idOrName)
    {
        auto* c = findById(panel, idOrName);
        if (c == nullptr)
            c = findByName(panel, idOrName);
        if (c == nullptr)
            throw std::runtime_error(("no control " + idOrName).toStdString());
        return *c;
    }
};

// Moves a control the way its user would and reports whether it took.
void moveControl(juce::Component& control)
{
    if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
    {
        const int id = box->getSelectedId() == box->getItemId(1) ? box->getItemId(2) : box->getItemId(1);
        box->setSelectedId(id, juce::sendNotificationSync);
    }
    else if (auto* button = dynamic_cast<juce::Button*>(&control))
    {
        button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
    }
    else if (auto* slider = dynamic_cast<juce::Slider*>(&control))
    {
        slider->setValue(slider->getValue() == slider->getMaximum() ? slider->getMinimum() : slider->getMaximum(),
                         juce::sendNotificationSync);
    }
    else if (auto* knobSlider = dynamic_cast<juce::Slider*>(control.getChildren().getFirst()))
    {
        moveControl(*knobSlider);
    }
}

std::vector<juce::Component*> allComponents(juce::Component& root)
{
    std::vector<juce::Component*> out{ &root };
    for (auto* child : root.getChildren())
        for (auto* c : allComponents(*child))
            out.push_back(c);
    return out;
}

// Everything a tick could disturb: bounds, visibility and shown text of every component.
std::vector<juce::String> describe(juce::Component& root)
{
    std::vector<juce::String> lines;
    for (auto* c : allComponents(root))
    {
        juce::String line = c->getName() + "|" + c->getComponentID() + "|" + c->getBounds().toString() + "|" +
                            juce::String(int(c->isVisible())) + "|" + juce::String(c->getAlpha());
        if (auto* b = dynamic_cast<juce::Button*>(c))
            line << "|" << b->getButtonText() << int(b->getToggleState());
        if (auto* l = dynamic_cast<juce::Label*>(c))
            line << "|" << l->getText();
        if (auto* e = dynamic_cast<juce::TextEditor*>(c))
            line << "|" << e->getText();
        if (auto* box = dynamic_cast<juce::ComboBox*>(c))
            line << "|" << box->getText() << box->getSelectedId();
        if (auto* t = dynamic_cast<juce::SettableTooltipClient*>(c))
            line << "|" << t->getTooltip();
        lines.push_back(line);
    }
    return lines;
}
} // namespace

TEST(TavoPanel, EveryControlIsPresentAndMovesItsParameter)
{
    PanelFixture f;
    struct Row
    {
        const char* control; // id, or name where the control has no id
        const char* parameter;
    };
    const Row rows[] = {
        { "tg-guitarModel-control", "guitarModel" },
        { "tg-guitarRange-control", "guitarRange" },
        { "tg-stringCount-control", "stringCount" },
        { "String allocation", "allocationMode" },
        { "tg-polyphony-control", "polyphony" },
        { "Legato", "legato" },
        { "tg-strumMode-control", "strumMode" },
        { "tg-fretless-control", "fretless" },
        { "Pickup blend", "pickupBlend" },
        { "tg-pickupTypeBridge-control", "pickupTypeBridge" },
        { "tg-pickupTypeNeck-control", "pickupTypeNeck" },
        { "Lock seed", "seedLock" },
        { "tg-articulationEnabled-control", "articulationEnabled" },
        { "tg-stringCharacter-control", "stringCharacter" },
        { "tg-articulationMode-control", "articulationMode" },
        { "tg-techniqueEnabled-control", "techniqueEnabled" },
        { "tg-driveType-control", "driveType" },
        { "tg-modType-control", "modType" },
        { "tg-driveEnabled-control", "driveEnabled" },
        { "tg-modEnabled-control", "modEnabled" },
        { "tg-delayEnabled-control", "delayEnabled" },
        { "tg-reverbEnabled-control", "reverbEnabled" },
        { "tg-cabEnabled-control", "cabEnabled" },
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
    const char* const knobIds[] = { "decay",     "release",       "brightness", "stiffness",  "pluckMin",
                                    "pluckMax",  "variation",     "outputDb",   "prePickMs",  "pickNoise",
                                    "fretNoise", "muteNoise",     "gaugeLow",   "gaugeHigh",  "scaleLength",
                                    "driveDb",   "driveMix",      "modRate",    "modDepth",   "modMix",
                                    "delayMs",   "delayFeedback", "delayMix",   "reverbSize", "reverbDamping",
                                    "reverbMix", "cabMix",        "cabLowCut",  "cabHighCut" };
    std::vector<std::string> knobControlIds;
    for (const auto* id : knobIds)
        knobControlIds.push_back("tg-" + std::string(id) + "-control");
    for (size_t i = 0; i < std::size(knobIds); ++i)
        all.push_back({ knobControlIds[i].c_str(), knobIds[i] });
    EXPECT_EQ(f.panel.knobs.size(), 29u);

    for (const auto& row : all)
    {
        SCOPED_TRACE(row.control);
        auto& control = f.find(row.control);
        const float before = f.value(row.parameter);
        moveControl(control);
        EXPECT_NE(f.value(row.parameter), before);
    }
    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE(slot);
        const juce::String parameter = "wound" + juce::String(slot);
        auto& control = f.find("tg-wound" + juce::String(slot) + "-control");
        const float before = f.value(parameter.toRawUTF8());
        moveControl(control);
        EXPECT_NE(f.value(parameter.toRawUTF8()), before);
        EXPECT_NE(findById(f.panel, "tg-keyswitch-" + juce::String(slot)), nullptr);
    }
    for (const auto* id : { "tg-fretboard", "tg-response-plot", "tg-envelope-caption", "tg-preset-browser",
                            "tg-about-panel", "tg-performance-section-0", "tg-performance-section-1",
                            "tg-fx-section-0", "tg-fx-section-5" })
        EXPECT_NE(findById(f.panel, id), nullptr) << id;
    EXPECT_EQ(findById(f.panel, "tg-outputEnabled-control"), nullptr) << "Output has no enable toggle";
}

TEST(TavoPanel, PagesShowTheirControlsAtTheirPlaces)
{
    PanelFixture f;
    f.harness.set("stringCount", 6.0f);
    f.harness.set("strumMode", 0.0f);
    f.harness.set("articulationMode", 0.0f);
    f.panel.timerCallback();

    struct Row
    {
        int page, tab, section;
        const char* control;
        juce::Rectangle<int> bounds;
        bool visible;
    };
    const Row rows[] = {
        { 0, 0, 0, "tg-fretboard", { 30, 150, 940, 180 }, true },
        { 0, 0, 0, "tg-guitarModel-control", { 400, 87, 200, 45 }, true },
        { 0, 0, 0, "tg-decay-control", { 377, 480, 86, 129 }, true },
        { 0, 0, 0, "tg-scaleLength-control", { 863, 480, 86, 129 }, true },
        { 0, 0, 0, "tg-response-plot", {}, false },
        { 1, 0, 0, "tg-fretboard", { 30, 88, 940, 170 }, true },
        { 1, 0, 0, "tg-response-plot", { 30, 343, 588, 132 }, true },
        { 1, 0, 0, "tg-gaugeLow-control", { 656, 333, 162, 129 }, true },
        { 1, 0, 0, "tg-stringCharacter-control", { 420, 289, 198, 31 }, true },
        { 1, 0, 0, "tg-guitarModel-control", {}, false },
        { 1, 0, 0, "tg-decay-control", {}, false },
        { 2, 0, 0, "tg-prePickMs-control", { 29, 343, 162, 129 }, true },
        { 2, 0, 0, "Random seed", { 668, 359, 272, 31 }, true },
        { 2, 0, 0, "tg-slapVelocity-control", { 668, 525, 122, 51 }, true },
        { 2, 0, 0, "tg-articulationSplit-control", {}, false },
        { 2, 0, 0, "tg-strumTime-control", {}, false },
        { 2, 0, 0, "tg-keyswitch-0", {}, false },
        { 2, 1, 0, "tg-techniqueEnabled-control", { 30, 475, 600, 24 }, true },
        { 2, 1, 0, "tg-keyswitch-5", {}, true },
        { 2, 1, 0, "tg-keyswitch-6", {}, false },
        { 2, 1, 0, "Random seed", {}, false },
        { 3, 0, 0, "tg-driveType-control", { 30, 366, 272, 31 }, true },
        { 3, 0, 0, "tg-driveDb-control", { 277 - 38, 430, 162, 129 }, true },
        { 3, 0, 1, "tg-modType-control", { 30, 366, 272, 31 }, true },
        { 3, 0, 1, "tg-driveType-control", {}, false },
        { 3, 0, 4, "Load IR", { 30, 366, 150, 31 }, true },
        { 3, 0, 4, "tg-cabHighCut-control", { 777 - 38, 430, 162, 129 }, true },
        { 3, 0, 5, "tg-outputDb-control", { 637 - 38, 430, 162, 129 }, true },
        { 3, 0, 5, "tg-cabMix-control", {}, false },
        { 3, 0, 5, "tg-fretboard", { 30, 88, 940, 170 }, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.page) + "/" + juce::String(row.tab) + "/" + juce::String(row.section) + " " +
                     row.control);
        f.panel.showPage(static_cast<PanelPage>(row.page));
        f.panel.showPerformanceTab(row.tab);
        f.panel.showFxSection(row.section);
        auto& c = f.find(row.control);
        EXPECT_EQ(c.isVisible(), row.visible);
        if (row.visible && !row.bounds.isEmpty())
        {
            EXPECT_EQ(c.getBounds(), row.bounds);
        }
    }

    // The About page hides everything beneath; closing it brings the page back.
    f.panel.showPage(PanelPage::Basic);
    f.panel.aboutButton.onClick();
    EXPECT_TRUE(f.panel.aboutPanel.isVisible());
    for (const auto* id : { "tg-fretboard", "tg-guitarModel-control", "BASIC", "Factory preset", "About" })
        EXPECT_FALSE(f.find(id).isVisible()) << id;
    f.panel.aboutPanel.setVisible(false);
    f.panel.aboutPanel.onClose();
    for (const auto* id : { "tg-fretboard", "tg-guitarModel-control", "BASIC", "Factory preset", "About" })
        EXPECT_TRUE(f.find(id).isVisible()) << id;
}

TEST(TavoPanel, WoundButtonsAndKeyswitchEditorsSpreadOverTheStrings)
{
    PanelFixture f;
    struct Row
    {
        int strings;
        std::vector<int> woundX;
        int woundWidth;
        std::vector<int> keyX;
        int keyWidth;
    };
    const Row rows[] = {
        { 2, { 30, 265 }, 219, { 30, 500 }, 460 },
        { 3, { 30, 265, 500 }, 219, { 30, 343, 657 }, 303 },
        { 6, { 30, 187, 343, 500, 657, 813 }, 141, { 30, 187, 343, 500, 657, 813 }, 147 },
        { 8, { 30, 148, 265, 382, 500, 618, 735, 852 }, 102, { 30, 148, 265, 382, 500, 618, 735, 852 }, 108 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.strings);
        f.harness.set("stringCount", static_cast<float>(row.strings));
        f.panel.timerCallback();
        f.panel.showPage(PanelPage::String);
        for (int i = 0; i < 8; ++i)
        {
            auto& button = f.panel.woundButtons[static_cast<size_t>(i)];
            ASSERT_EQ(button.isVisible(), i < row.strings) << i;
            if (i < row.strings)
            {
                EXPECT_EQ(button.getX(), row.woundX[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(button.getWidth(), row.woundWidth);
                EXPECT_TRUE(button.getButtonText().startsWith(juce::String(row.strings - i) + " / "));
            }
        }
        f.panel.showPage(PanelPage::Performance);
        f.panel.showPerformanceTab(1);
        for (int i = 0; i < 8; ++i)
        {
            auto& editor = f.panel.keyswitchEditors[static_cast<size_t>(i)];
            ASSERT_EQ(editor.isVisible(), i < row.strings) << i;
            if (i < row.strings)
            {
                EXPECT_EQ(editor.getX(), row.keyX[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(editor.getWidth(), row.keyWidth);
            }
        }
    }
}

TEST(TavoPanel, GuitarControlsFollowTheProcessorAtOnce)
{
    PanelFixture f;
    // The arrows wrap around the six models.
    f.processor.applyGuitarModel(0);
    f.panel.previousModelArrow.onClick();
    EXPECT_EQ(f.value("guitarModel"), 5.0f);
    EXPECT_EQ(f.panel.guitarModelChoice.getSelectedId(), 6);
    f.panel.nextModelArrow.onClick();
    EXPECT_EQ(f.value("guitarModel"), 0.0f);
    EXPECT_EQ(f.panel.guitarModelChoice.getSelectedId(), 1);

    // Choosing "Bass" writes strings, gauges and model; the panel shows them before any tick.
    f.panel.showPage(PanelPage::String);
    const float gaugeBefore = f.value("gaugeLow");
    f.panel.guitarTypeChoice.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(f.value("guitarRange"), 2.0f);
    const int strings = static_cast<int>(f.value("stringCount"));
    EXPECT_EQ(f.panel.stringCountChoice.getSelectedId(), strings);
    EXPECT_NE(f.value("gaugeLow"), gaugeBefore);
    EXPECT_GE(f.panel.guitarModelChoice.getSelectedId(), 4) << "a bass model";
    EXPECT_EQ(f.panel.guitarModelChoice.getSelectedId(), static_cast<int>(f.value("guitarModel")) + 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.panel.woundButtons[static_cast<size_t>(i)].isVisible(), i < strings) << i;
    EXPECT_TRUE(f.panel.woundButtons[0].getButtonText().startsWith(juce::String(strings) + " / "));
}

TEST(TavoPanel, KeyswitchEntrySwapsClampsAndRestores)
{
    PanelFixture f;
    auto& word = f.processor.keySwitchWord();
    auto keyOf = [&](int slot) { return static_cast<int>((word.load() >> (6 * slot)) & 0x3f); };
    auto editor = [&](int slot) -> juce::TextEditor& { return f.panel.keyswitchEditors[static_cast<size_t>(slot)]; };
    auto type = [&](int slot, const juce::String& text, bool viaReturn) {
        editor(slot).setText(text, false);
        viaReturn ? editor(slot).onReturnKey() : editor(slot).onFocusLost();
    };

    struct Row
    {
        int slot;
        const char* text;
        bool viaReturn;
        std::vector<int> expectedKeys;
    };
    const Row rows[] = {
        { 0, "3", true, { 3, 1, 2, 0, 4, 5, 6, 7 } },   // swaps with the slot that held 3
        { 2, "45", true, { 0, 1, 39, 3, 4, 5, 6, 7 } }, // clamped
        { 4, "", false, { 4, 1, 2, 3, 0, 5, 6, 7 } },   // an emptied field stores 0
        { 1, "1", true, { 0, 1, 2, 3, 4, 5, 6, 7 } },   // already there: nothing written
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.slot) + " <- '" + row.text + "'");
        word.store(TavoProcessor::defaultKeySwitches);
        f.panel.refreshKeyswitchEditors(true);
        type(row.slot, row.text, row.viaReturn);
        for (int slot = 0; slot < 8; ++slot)
        {
            EXPECT_EQ(keyOf(slot), row.expectedKeys[static_cast<size_t>(slot)]) << slot;
            EXPECT_EQ(editor(slot).getText(), juce::String(row.expectedKeys[static_cast<size_t>(slot)])) << slot;
        }
    }

    // Escape drops the typed text and shows the word again.
    word.store(TavoProcessor::defaultKeySwitches);
    f.panel.refreshKeyswitchEditors(true);
    editor(3).setText("12", false);
    editor(3).onEscapeKey();
    EXPECT_EQ(editor(3).getText(), "3");
    EXPECT_EQ(keyOf(3), 3);
}

TEST(TavoPanel, SeedEntryKeepsToItsRange)
{
    PanelFixture f;
    struct Row
    {
        const char* text;
        float expected;
    };
    const Row rows[] = { { "0", 1.0f }, { "999999", 999999.0f }, { "", 1.0f }, { "4711", 4711.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        f.panel.seedEditor.setText(row.text, false);
        f.panel.seedEditor.onReturnKey();
        EXPECT_EQ(f.value("seed"), row.expected);
        EXPECT_EQ(f.panel.seedEditor.getText(), juce::String(static_cast<int>(row.expected)));
    }
    auto& newSeed = dynamic_cast<juce::Button&>(f.find("New seed"));
    for (int i = 0; i < 50; ++i)
    {
        newSeed.onClick();
        EXPECT_GE(f.value("seed"), 1.0f);
        EXPECT_LE(f.value("seed"), 999999.0f);
        EXPECT_EQ(f.panel.seedEditor.getText(), juce::String(static_cast<int>(f.value("seed"))));
    }
}

// A host change that lands while an editor is focused must survive the editor losing focus:
// untouched text commits nothing, and text typed against the old assignment is dropped.
TEST(TavoPanel, FocusLossNeverOverwritesAHostChangeWithStaleText)
{
    PanelFixture f;
    auto& word = f.processor.keySwitchWord();
    auto& slot0 = f.panel.keyswitchEditors[0];
    word.store(TavoProcessor::defaultKeySwitches);
    f.panel.refreshKeyswitchEditors(true);

    // A restore swaps slots 0 and 3 while slot 0's editor still shows "0".
    uint64_t restored = TavoProcessor::defaultKeySwitches;
    restored = (restored & ~0x3full) | 3ull;
    restored = (restored & ~(0x3full << 18)) | (0ull << 18);
    word.store(restored);
    slot0.onFocusLost();
    EXPECT_EQ(word.load(), restored);

    // Typed before the restore arrived: the edit was made against an assignment that is gone.
    word.store(TavoProcessor::defaultKeySwitches);
    f.panel.refreshKeyswitchEditors(true);
    slot0.setText("5", false);
    word.store(restored);
    slot0.onFocusLost();
    EXPECT_EQ(word.load(), restored);
    EXPECT_EQ(slot0.getText(), "3");

    // The seed: automation moves it while the editor shows the old number.
    f.harness.set("seed", 1234.0f);
    f.panel.seedEditor.setText("1234", false);
    f.panel.seedEditor.onEscapeKey();
    f.harness.set("seed", 777.0f);
    f.panel.seedEditor.onFocusLost();
    EXPECT_EQ(f.value("seed"), 777.0f);
}

TEST(TavoPanel, LanguageSwitchRelabelsAndRestoresEveryText)
{
    // Every tooltip of a panel opened in English, in tree order.
    auto tooltipsOf = [](TavoPanel& panel) {
        std::vector<juce::String> tips;
        for (auto* c : allComponents(panel))
            if (auto* t = dynamic_cast<juce::SettableTooltipClient*>(c))
                tips.push_back(c->getName() + "|" + c->getComponentID() + "|" + t->getTooltip());
        return tips;
    };
    std::vector<juce::String> englishTooltips;
    juce::String englishStrumTooltip;
    {
        PanelFixture english;
        englishTooltips = tooltipsOf(english.panel);
        englishStrumTooltip = english.panel.strumToggle.getTooltip();
    }

    ScopedSettingsHome home;
    home.write("{\"language\": \"ja\"}");
    ProcessorHarness harness(48000.0, 128, false);
    harness.set("polyphony", 6.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    ASSERT_EQ(panel.lookAndFeel.language, UiLanguage::Japanese);
    EXPECT_NE(panel.strumToggle.getTooltip(), englishStrumTooltip);
    EXPECT_NE(panel.guitarTypeChoice.getText(), "Standard");

    std::vector<int> selections;
    for (const auto& entry : panel.localizedChoices)
        selections.push_back(entry.choice->getSelectedId());

    panel.lookAndFeel.language = UiLanguage::English;
    panel.refreshLanguage();
    const auto restored = tooltipsOf(panel);
    ASSERT_EQ(restored.size(), englishTooltips.size());
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ(restored[i].toStdString(), englishTooltips[i].toStdString());
    for (size_t i = 0; i < selections.size(); ++i)
        EXPECT_EQ(panel.localizedChoices[i].choice->getSelectedId(), selections[i]) << i;
    EXPECT_EQ(panel.polyphonyChoice.getText(), "64");
    EXPECT_EQ(panel.guitarTypeChoice.getText(), "Standard");
}

TEST(TavoPanel, EnvelopeCaptionShowsBothTimes)
{
    PanelFixture f;
    f.harness.set("decay", 4.8f);
    f.harness.set("release", 0.04f);
    f.panel.responsePlot.updateCaption();
    EXPECT_EQ(f.panel.responsePlot.caption.getText(), "Decay  4.80 s     /     Release  40.0 ms");
}

TEST(TavoPanel, QuietTickChangesNothingAndAStringCountChangeRelaysOutInOneTick)
{
    PanelFixture f;
    f.panel.showPage(PanelPage::String);
    f.panel.timerCallback();
    const auto before = describe(f.panel);
    f.panel.timerCallback();
    EXPECT_EQ(describe(f.panel), before);

    f.harness.set("stringCount", 3.0f);
    f.panel.timerCallback();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.panel.woundButtons[static_cast<size_t>(i)].isVisible(), i < 3) << i;
    EXPECT_EQ(f.panel.stringCountChoice.getSelectedId(), 3);
}

TEST(TavoPanel, EditorScalesThePanelUniformly)
{
    PanelFixture f;
    struct Row
    {
        int width, height;
        float scale;
    };
    const Row rows[] = { { 500, 330, 0.5f }, { 1200, 660, 1.0f }, { 2000, 1320, 2.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        f.editor->setSize(row.width, row.height);
        EXPECT_FLOAT_EQ(f.panel.getTransform().mat00, row.scale);
        EXPECT_FLOAT_EQ(f.panel.getTransform().mat11, row.scale);
        EXPECT_EQ(f.panel.getBounds(), juce::Rectangle<int>(0, 0, 1000, 660));
    }
    // A window collapsed to nothing keeps the last usable transform.
    f.editor->setSize(0, 0);
    EXPECT_FALSE(f.panel.getTransform().isSingularity());
}

// Browsing plays each highlighted preset; cancelling puts back exactly what was there, and the
// button closes an open browser the same way.
TEST(TavoPanel, CancelledBrowsingRestoresTheInstrument)
{
    PanelFixture f;
    f.harness.set("decay", 2.5f);
    juce::MemoryBlock before;
    f.processor.getStateInformation(before);
    const bool editedBefore = f.processor.isPresetEdited();

    f.panel.factoryPresetButton.onClick();
    ASSERT_TRUE(f.panel.presetBrowser.isVisible());
    for (int index : { 3, 7, 12 })
    {
        f.panel.presetBrowser.onPresetHighlighted(index);
        EXPECT_EQ(f.processor.published().presetIndex.load(), index);
    }
    f.panel.factoryPresetButton.onClick();
    EXPECT_FALSE(f.panel.presetBrowser.isVisible());
    juce::MemoryBlock after;
    f.processor.getStateInformation(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(f.processor.isPresetEdited(), editedBefore);

    f.panel.factoryPresetButton.onClick();
    f.panel.presetBrowser.onPresetChosen(5);
    EXPECT_FALSE(f.panel.presetBrowser.isVisible());
    EXPECT_EQ(f.processor.published().presetIndex.load(), 5);
    EXPECT_FALSE(f.panel.presetBrowser.isPresetAvailable(-1));
    EXPECT_FALSE(f.panel.presetBrowser.isPresetAvailable(19));
    EXPECT_TRUE(f.panel.presetBrowser.isPresetAvailable(18));
}

// While the browser previews, a host or the standalone saving gets the state from before the
// browser opened; confirming, cancelling or closing the editor then decides what stays.
TEST(TavoPanel, SavedStateNeverHoldsTheBrowsersPreview)
{
    enum class Ending { Confirm, Cancel, CloseEditor };
    for (const auto ending : { Ending::Confirm, Ending::Cancel, Ending::CloseEditor })
    {
        SCOPED_TRACE(static_cast<int>(ending));
        PanelFixture f;
        f.harness.set("decay", 2.5f);
        const auto before = state_test::saveState(f.processor);

        f.panel.factoryPresetButton.onClick();
        f.panel.presetBrowser.onPresetHighlighted(7);
        juce::MemoryBlock previewed;
        f.processor.getCurrentStateInformation(previewed);
        ASSERT_NE(previewed, before);
        EXPECT_EQ(state_test::saveState(f.processor), before);

        juce::MemoryBlock expected = before;
        if (ending == Ending::Confirm)
        {
            f.panel.presetBrowser.onPresetChosen(7);
            expected = previewed;
        }
        else if (ending == Ending::Cancel)
        {
            f.panel.presetBrowser.onCancel();
        }
        else
        {
            f.editor.reset();
        }
        juce::MemoryBlock current;
        f.processor.getCurrentStateInformation(current);
        EXPECT_EQ(current, expected);
        EXPECT_EQ(state_test::saveState(f.processor), expected);
    }
}

// The choosers' answers, handled without a dialog: a message only when something was refused,
// and a refusal changes nothing.
TEST(TavoPanel, ChosenPresetAndIrFilesApplyOrExplain)
{
    PanelFixture f;
    std::vector<std::pair<juce::String, juce::String>> messages;
    f.panel.fileMessageSink = [&](const juce::String& title, const juce::String& message) {
        messages.emplace_back(title, message);
    };
    const auto folder = f.home.settingsFolder().getChildFile("files");
    ASSERT_TRUE(folder.createDirectory());

    // Save, move away, then open the file from the browser: its preview ends with the open.
    f.harness.set("decay", 2.5f);
    const auto preset = folder.getChildFile("My Sound.tvg");
    f.panel.onPresetFileChosen(preset, true);
    EXPECT_TRUE(preset.existsAsFile());
    EXPECT_EQ(f.processor.getPresetName(), "My Sound");
    f.harness.set("decay", 1.0f);
    f.panel.factoryPresetButton.onClick();
    f.panel.presetBrowser.onPresetHighlighted(3);
    f.panel.onPresetFileChosen(preset, false);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(f.panel.presetBrowser.isVisible());
    EXPECT_FLOAT_EQ(f.value("decay"), 2.5f);
    EXPECT_EQ(f.processor.getPresetName(), "My Sound");
    juce::MemoryBlock opened;
    f.processor.getCurrentStateInformation(opened);
    EXPECT_EQ(state_test::saveState(f.processor), opened);

    // A cancelled chooser does nothing; a damaged file explains itself and changes nothing.
    f.panel.onPresetFileChosen({}, false);
    const auto damaged = folder.getChildFile("Damaged.tvg");
    ASSERT_TRUE(damaged.replaceWithText("{\"format\": \"TVGuitar\", \"version\": 7"));
    f.panel.onPresetFileChosen(damaged, false);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Preset file");
    EXPECT_EQ(messages[0].second, "Unsupported or damaged .tvg preset file.");
    EXPECT_EQ(state_test::saveState(f.processor), opened);

    // A valid impulse response names the cabinet; refused ones keep it; reset brings back the built-in one.
    const auto room = folder.getChildFile("Room.wav");
    const auto wav = state_test::makeWav(0.5f);
    ASSERT_TRUE(room.replaceWithData(wav.getData(), wav.getSize()));
    f.panel.onCabinetIrChosen(room);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(f.processor.getCabinetName(), "Room");

    const auto empty = folder.getChildFile("Empty.wav");
    ASSERT_TRUE(empty.create());
    const auto noise = folder.getChildFile("Noise.wav");
    ASSERT_TRUE(noise.replaceWithText("not audio at all"));
    state_test::AiffShape noSound;
    noSound.soundData = false;
    const auto headerOnly = folder.getChildFile("Header only.aif");
    const auto headerBytes = state_test::makeAiff(noSound);
    ASSERT_TRUE(headerOnly.replaceWithData(headerBytes.getData(), headerBytes.getSize()));
    const struct
    {
        juce::File file;
        const char* message;
    } refused[] = {
        { empty, "IR must be a WAV or AIFF file under 8 MiB." },
        { folder.getChildFile("Missing.wav"), "IR must be a WAV or AIFF file under 8 MiB." },
        { noise, "Cannot decode the WAV or AIFF impulse response." },
        { headerOnly, "Cannot decode the WAV or AIFF impulse response." },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.file.getFileName());
        messages.clear();
        f.panel.onCabinetIrChosen(c.file);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "Cabinet IR");
        EXPECT_EQ(messages[0].second, c.message);
        EXPECT_EQ(f.processor.getCabinetName(), "Room");
    }

    f.panel.resetIrButton.onClick();
    EXPECT_EQ(f.processor.getCabinetName(), builtInCabinetName);
}

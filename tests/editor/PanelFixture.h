#pragma once

#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "editor/widgets/ChoiceMenu.h"
#include "editor/widgets/KragChoice.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "processor/TavoProcessor.h"
#include "ui/language/UiSettings.h"
#include "ui/BrowserProbe.h"
#include "EditorDriver.h"
#include "PanelProbe.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// The real editor as a host opens it, played through its window, and the places on it a person
// aims at.
namespace panel_test
{
using widget_driver::findById;

inline juce::Component* findByName(juce::Component& root, const juce::String& name)
{
    if (root.getName() == name)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findByName(*child, name))
            return found;
    return nullptr;
}

// A widget of the panel as a test aims at it: by its component id, or by its name where it
// carries none; a missing widget, or one of another type, fails the test.
template <typename Widget = juce::Component>
Widget& widget(juce::Component& root, const juce::String& idOrName)
{
    auto* c = findById(root, idOrName);
    if (c == nullptr)
        c = findByName(root, idOrName);
    auto* found = dynamic_cast<Widget*>(c);
    if (found == nullptr)
        throw std::runtime_error(("no control " + idOrName).toStdString());
    return *found;
}

// Design places a person aims at; the editor opens at the design size, so they are window
// coordinates too.
inline juce::Point<float> pageButton(int page) { return { 125.0f + 250.0f * static_cast<float>(page), 645.0f }; }
inline juce::Point<float> performanceTab(int tab) { return { tab == 0 ? 265.0f : 735.0f, 307.0f }; }
inline juce::Point<float> fxTab(int section)
{
    const float x[] = { 30, 187, 343, 500, 657, 813 };
    return { x[section] + 100.0f, 307.0f };
}
const juce::Point<float> aboutButton { 130, 29 };
const juce::Point<float> factoryPresetButton { 500, 29 };
const juce::Point<float> aboutCloseButton { 967, 29 };
const juce::Point<float> browserSave { 815, 115 };
const juce::Point<float> browserOpen { 857, 115 };
const juce::Point<float> browserAudition { 575, 515 };
const juce::Point<float> browserCancel { 651, 515 };
const juce::Point<float> browserConfirm { 793, 515 };
// A corner of the drawn instrument with no string or pickup: a click there only takes the focus.
const juce::Point<float> focusElsewhere { 50, 95 };

// An editor as a host opens it, with the settings file in a temporary home, played through its
// window.
struct PanelFixture
{
    ScopedSettingsHome home;
    ProcessorHarness harness { 48000.0, 128, false };
    std::unique_ptr<juce::AudioProcessorEditor> editor { harness.processor().createEditor() };
    TavoPanel& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    TavoProcessor& processor = harness.processor();
    // A tooltip shown is a window of its own on the display, whose focus changes would reach the
    // editor at random moments; the tests read tooltips from the controls instead.
    const bool noTooltipWindows = [this] {
        PanelProbe::tooltipWindow(panel).setMillisecondsBeforeTipAppears(1 << 30);
        return true;
    }();
    std::unique_ptr<editor_driver::Window> windowHolder = std::make_unique<editor_driver::Window>(*editor);
    editor_driver::Window& window = *windowHolder;

    float value(const char* id) const { return processor.getParameterValue(id); }
    juce::Component& find(const juce::String& idOrName) { return panel_test::widget(panel, idOrName); }
    template <typename Widget>
    Widget& widget(const juce::String& idOrName)
    {
        return panel_test::widget<Widget>(panel, idOrName);
    }
    tg::ui::PresetBrowserComponent& browser() { return widget<tg::ui::PresetBrowserComponent>("tg-preset-browser"); }
    tg::ui::AboutPanel& aboutPanel() { return widget<tg::ui::AboutPanel>("tg-about-panel"); }
    juce::TextEditor& seedEditor() { return widget<juce::TextEditor>("Random seed"); }
    juce::Button& woundButton(int slot) { return widget<juce::Button>("tg-wound" + juce::String(slot) + "-control"); }
    // Lets 100 ms pass, then waits until the panel's 33 ms refresh has run twice: at least once
    // from start to end.
    void tick()
    {
        const auto before = panel.refreshTicks();
        window.pump(100);
        EXPECT_TRUE(window.waitUntil([&] { return panel.refreshTicks() >= before + 2; })) << "the panel stopped refreshing";
    }
    // Whether a click at the control's centre reaches it: shown, and not covered.
    bool reachable(juce::Component& c)
    {
        auto* hit = window.componentAt(window.centreOf(c));
        return c.isShowing() && (hit == &c || c.isParentOf(hit));
    }
    void openPage(int page) { window.click(pageButton(page)); }
    // Clicks through the pages, tabs and sections until `c` can be reached.
    void openWhereShown(juce::Component& c)
    {
        for (int page = 0; page < 4; ++page)
            for (int view = 0; view < (page == 2 ? 2 : page == 3 ? 6 : 1); ++view)
            {
                openPage(page);
                if (page == 2)
                    window.click(performanceTab(view));
                if (page == 3)
                    window.click(fxTab(view));
                if (reachable(c))
                    return;
            }
        throw std::runtime_error(("no page shows " + c.getName()).toStdString());
    }
    // Chooses a language on the About page and closes the page again.
    void chooseLanguage(tg::ui::UiLanguage language)
    {
        window.click(aboutButton);
        auto* choice = findById(aboutPanel(), "tg-language-" + juce::String(static_cast<int>(language)));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(window.clickOn(*choice), choice);
        window.click(aboutCloseButton);
    }
    // A double-click on a value text opens it; what was there is replaced by `text`, and Return
    // commits it.
    void typeIntoValue(juce::Label& value, const juce::String& text)
    {
        // The panel shows a value set just before through the host on its next refresh tick; a
        // tick that retexts the value between the two clicks would split the double-click.
        tick();
        window.doubleClick(window.centreOf(value));
        ASSERT_TRUE(value.isBeingEdited()) << value.getName();
        window.key(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 'a'));
        window.key(juce::KeyPress(juce::KeyPress::deleteKey));
        window.type(text);
        window.pressReturn();
        EXPECT_FALSE(value.isBeingEdited());
    }
    void openKeysTab(int strings = 8)
    {
        harness.set("stringCount", static_cast<float>(strings));
        tick();
        openPage(2);
        window.click(performanceTab(1));
    }
    // Opens a choice box, clicks the item at `index` in the list it opens once the list has grown
    // (before, a click chooses nothing), and waits until the list has closed.
    void choose(juce::ComboBox& comboBox, int index)
    {
        auto* box = dynamic_cast<KragChoice*>(&comboBox);
        ASSERT_NE(box, nullptr) << comboBox.getName();
        window.clickOn(*box);
        ASSERT_TRUE(window.waitUntil([box] { return box->getMenu() != nullptr && box->getMenu()->getProgress() >= 1.0f; }))
            << box->getName() << " opened no list";
        auto* menu = box->getMenu();
        for (int y = 0; y < menu->getHeight(); ++y)
            if (menu->rowAt({ static_cast<float>(menu->getWidth()) * 0.5f, static_cast<float>(y) }) == index)
            {
                const auto row = window.top().getLocalPoint(
                    menu, juce::Point<float>(static_cast<float>(menu->getWidth()) * 0.5f,
                                             static_cast<float>(y + menu->getRowHeight() / 2)));
                window.click(row.roundToInt().toFloat());
                EXPECT_TRUE(window.waitUntil([box] { return box->getMenu() == nullptr && !box->isPopupActive(); }))
                    << "the list of " << box->getName() << " stayed open";
                return;
            }
        FAIL() << "no row " << index << " in the list of " << box->getName();
    }
    int keyOf(int slot) const { return static_cast<int>((processor.keySwitchWord().load() >> (6 * slot)) & 0x3f); }
    juce::TextEditor& keyEditor(int slot) { return widget<juce::TextEditor>("tg-keyswitch-" + juce::String(slot)); }
    float normalised(const char* id) { return processor.parameters().getParameter(id)->getValue(); }
};
// Counts the host gestures a processor reports.
struct GestureCounter : juce::AudioProcessorListener
{
    explicit GestureCounter(juce::AudioProcessor& p)
        : processor(p)
    {
        processor.addListener(this);
    }
    ~GestureCounter() override { processor.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ends; }
    juce::AudioProcessor& processor;
    int begins = 0;
    int ends = 0;
};
} // namespace panel_test

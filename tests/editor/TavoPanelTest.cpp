/*
 * Operates the plugin's panel through a simulated window and checks what reaches the processor and
 * what the panel shows in return. Each test builds its own fixture, so nothing carries over from
 * one test to the next. Data goes both ways: clicks, drags and keys end in parameter values or
 * saved state, while values set through the harness show up in the panel after a tick. Where a
 * test leaves that tick out, it does so to prove that the panel reacts at once, or that stale text
 * is not committed. Controls must be on the open page and tab before they can be clicked.
 */
#include "editor/widgets/ChoiceMenu.h"
#include "editor/widgets/KragKnob.h"
#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "processor/CabinetImpulseResponse.h"
#include "processor/StateTestSupport.h"
#include "processor/TavoProcessor.h"
#include "ui/language/UiSettings.h"
#include "ui/language/Translations.h"
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace panel_test;
using tg::ui::UiLanguage;

namespace
{
// Walks the tree depth first, each parent before its children and siblings in child order. Hidden
// components are included. An unchanged tree gives the same sequence each time, which lets callers
// compare two walks entry by entry.
std::vector<juce::Component*> allComponents(juce::Component& root)
{
    std::vector<juce::Component*> out { &root };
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
        // Name and id come first so that a failed comparison shows which component changed. The
        // bounds are relative to the parent, so a moved container changes its own line and not
        // those of its children.
        juce::String line = c->getName() + "|" + c->getComponentID() + "|" + c->getBounds().toString() + "|"
                            + juce::String(int(c->isVisible())) + "|" + juce::String(c->getAlpha());
        // One component can match several of these casts, since a JUCE button is also a tooltip
        // client, so each match appends to the same line instead of ending the search.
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

// Every bound control, reached on its page and operated the way a player does, moves its
// parameter.
TEST(TavoPanel, EveryControlIsPresentAndMovesItsParameter)
{
    PanelFixture f;
    f.harness.set("articulationMode", 0.0f);
    struct Row
    {
        const char* control; // id, or name where the control has no id
        const char* parameter;
        // The tab counts on page 2 alone and the section on page 3 alone; elsewhere they stay 0
        // and are not read.
        int page, tab, section;
    };
    const Row rows[] = {
        { "tg-guitarModel-control", "guitarModel", 0, 0, 0 },
        { "tg-guitarRange-control", "guitarRange", 0, 0, 0 },
        { "tg-stringCount-control", "stringCount", 0, 0, 0 },
        { "String allocation", "allocationMode", 0, 0, 0 },
        { "tg-polyphony-control", "polyphony", 0, 0, 0 },
        { "Legato", "legato", 0, 0, 0 },
        { "tg-fretless-control", "fretless", 0, 0, 0 },
        { "Pickup blend", "pickupBlend", 0, 0, 0 },
        { "tg-pickupTypeBridge-control", "pickupTypeBridge", 0, 0, 0 },
        { "tg-pickupTypeNeck-control", "pickupTypeNeck", 0, 0, 0 },
        { "tg-stringCharacter-control", "stringCharacter", 1, 0, 0 },
        { "Lock seed", "seedLock", 2, 0, 0 },
        { "tg-articulationEnabled-control", "articulationEnabled", 2, 0, 0 },
        { "tg-articulationMode-control", "articulationMode", 2, 0, 0 },
        { "tg-techniqueEnabled-control", "techniqueEnabled", 2, 1, 0 },
        { "tg-driveType-control", "driveType", 3, 0, 0 },
        { "tg-modType-control", "modType", 3, 0, 1 },
        { "tg-driveEnabled-control", "driveEnabled", 3, 0, 0 },
        { "tg-modEnabled-control", "modEnabled", 3, 0, 1 },
        { "tg-delayEnabled-control", "delayEnabled", 3, 0, 2 },
        { "tg-reverbEnabled-control", "reverbEnabled", 3, 0, 3 },
        { "tg-cabEnabled-control", "cabEnabled", 3, 0, 4 },
        { "tg-strumMode-control", "strumMode", 0, 0, 0 },
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
    // The number packs the place of the knob: tens are the page, units the effect section on page
    // 3. So 31 is page 3, section 1, while 20 is page 2 with section 0.
    const std::pair<const char*, int> knobs[] = {
        { "decay", 0 },          { "release", 0 },        { "brightness", 0 },  { "stiffness", 0 },
        { "pluckMin", 20 },      { "pluckMax", 20 },      { "variation", 20 },  { "outputDb", 35 },
        { "prePickMs", 20 },     { "pickNoise", 0 },      { "fretNoise", 20 },  { "muteNoise", 20 },
        { "gaugeLow", 10 },      { "gaugeHigh", 10 },     { "scaleLength", 0 }, { "driveDb", 30 },
        { "driveMix", 30 },      { "modRate", 31 },       { "modDepth", 31 },   { "modMix", 31 },
        { "delayMs", 32 },       { "delayFeedback", 32 }, { "delayMix", 32 },   { "reverbSize", 33 },
        { "reverbDamping", 33 }, { "reverbMix", 33 },     { "cabMix", 34 },     { "cabLowCut", 34 },
        { "cabHighCut", 34 },
    };
    // The rows keep raw pointers into these strings. The vector is therefore filled completely
    // before the next loop takes any c_str(): growing it later would move the strings, and a short
    // string carries its characters with it, leaving the pointers dangling.
    std::vector<std::string> knobControlIds;
    for (const auto& [id, where] : knobs)
        knobControlIds.push_back("tg-" + std::string(id) + "-control");
    for (size_t i = 0; i < std::size(knobs); ++i)
    {
        const int where = knobs[i].second;
        all.push_back({ knobControlIds[i].c_str(), knobs[i].first, where / 10, 0, where >= 30 ? where - 30 : 0 });
    }
    // Ties the table to the panel: a knob added to the panel without a row above fails here
    // instead of going untested.
    EXPECT_EQ(PanelProbe::knobs(f.panel).size(), 29u);

    for (const auto& row : all)
    {
        SCOPED_TRACE(row.control);
        f.openPage(row.page);
        if (row.page == 2)
            f.window.click(performanceTab(row.tab));
        if (row.page == 3)
            f.window.click(fxTab(row.section));
        auto& control = f.find(row.control);
        // Stops the test if the control is covered or on another page, because the click that
        // follows would then land on something else.
        ASSERT_TRUE(f.reachable(control));
        const float before = f.value(row.parameter);
        // Picks an item other than the selected one, so the parameter has to change: from index 0
        // it goes to 1, from any other index to 0.
        if (auto* box = dynamic_cast<juce::ComboBox*>(&control))
            f.choose(*box, box->getSelectedItemIndex() == 0 ? 1 : 0);
        else if (auto* knob = dynamic_cast<KragKnob*>(&control))
        {
            // The control also holds the value text, so the drag has to start on the turning part,
            // which is a child with its own id. Dragging up raises the value; a parameter already
            // at the end of its range is dragged down, since going up would change nothing.
            const auto centre = f.window.centreOf(*findById(*knob, "tg-" + juce::String(row.parameter) + "-knob"));
            f.window.drag(centre,
                          centre.translated(0, before == f.processor.parameters().getParameterRange(row.parameter).end
                                                   ? 60.0f
                                                   : -60.0f));
        }
        else if (auto* slider = dynamic_cast<juce::Slider*>(&control))
            f.window.click(f.window.centreOf(*slider).translated(slider->getValue() > 0.5 ? -100.0f : 100.0f, 0));
        else
            f.window.clickOn(control);
        EXPECT_NE(f.value(row.parameter), before);
    }
    f.openPage(1);
    for (int slot = 0; slot < 8; ++slot)
    {
        SCOPED_TRACE(slot);
        // Only the buttons of strings in use can be reached, so the count grows along with the
        // slot: slot 7 needs a count of 8. The tick lets the panel lay the buttons out before the
        // click.
        f.harness.set("stringCount", static_cast<float>(slot + 1));
        f.tick();
        const juce::String parameter = "wound" + juce::String(slot);
        const float before = f.value(parameter.toRawUTF8());
        EXPECT_EQ(f.window.clickOn(f.find("tg-wound" + juce::String(slot) + "-control")), &f.woundButton(slot));
        EXPECT_NE(f.value(parameter.toRawUTF8()), before);
        EXPECT_NE(findById(f.panel, "tg-keyswitch-" + juce::String(slot)), nullptr);
    }
    // These need only exist in the tree, whichever page is open, so there is no check that they
    // can be reached.
    for (const auto* id :
         { "tg-fretboard", "tg-response-plot", "tg-envelope-caption", "tg-preset-browser", "tg-about-panel",
           "tg-performance-section-0", "tg-performance-section-1", "tg-fx-section-0", "tg-fx-section-5" })
        EXPECT_NE(findById(f.panel, id), nullptr) << id;
    EXPECT_EQ(findById(f.panel, "tg-outputEnabled-control"), nullptr) << "Output has no enable toggle";
}

// Each page button, clicked where it sits, opens its own page and is the only one lit.
TEST(TavoPanel, PageButtonsOpenTheirOwnPage)
{
    PanelFixture f;
    const char* const captions[] = { "BASIC", "STRING", "PERFORMANCE", "FX & CAB" };
    // A control only that page shows.
    juce::Component* const ownControl[] = { &f.find("tg-guitarModel-control"), &f.find("tg-stringCharacter-control"),
                                            &f.find("tg-performance-section-0"), &f.find("tg-fx-section-0") };
    // The order includes jumps between pages that are not neighbours, 3 to 0 and 0 to 2, and
    // visits page 2 twice to see that it opens again after others have been shown.
    for (const int page : { 1, 2, 3, 0, 2 })
    {
        SCOPED_TRACE(captions[page]);
        auto* hit = f.window.click(pageButton(page));
        ASSERT_NE(hit, nullptr);
        // The click goes to a fixed place, so the name of the component it hit proves that the
        // button really sits there.
        EXPECT_EQ(hit->getName(), captions[page]);
        EXPECT_EQ(static_cast<int>(f.panel.currentPage()), page);
        for (int i = 0; i < 4; ++i)
        {
            // All four buttons and all four sample controls are checked after each click, so a
            // page that stays lit or visible after being left is caught as well.
            EXPECT_EQ(f.widget<juce::Button>(captions[i]).getToggleState(), i == page) << i;
            EXPECT_EQ(f.reachable(*ownControl[i]), i == page) << captions[i];
        }
    }
}

// Holds a sample of controls on each page against fixed places, together with controls that must
// be absent there. The places are in design pixels, so a layout change has to be carried into the
// table.
TEST(TavoPanel, PagesShowTheirControlsAtTheirPlaces)
{
    PanelFixture f;
    // The table is written for this state. With six strings, for instance, the key field of slot 5
    // can be reached and that of slot 6 cannot.
    f.harness.set("stringCount", 6.0f);
    f.harness.set("strumMode", 0.0f);
    f.harness.set("articulationMode", 0.0f);
    f.tick();

    struct Row
    {
        int page, tab, section;
        const char* control;
        // Left empty where the place is not checked: in rows for hidden controls, and where being
        // reachable is all that matters.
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
        SCOPED_TRACE(juce::String(row.page) + "/" + juce::String(row.tab) + "/" + juce::String(row.section) + " "
                     + row.control);
        f.openPage(row.page);
        if (row.page == 2)
            f.window.click(performanceTab(row.tab));
        if (row.page == 3)
            f.window.click(fxTab(row.section));
        auto& c = f.find(row.control);
        EXPECT_EQ(f.reachable(c), row.visible);
        // A hidden control may keep bounds from an earlier layout, so places are compared just for
        // rows that expect it to be visible.
        if (row.visible && !row.bounds.isEmpty())
        {
            EXPECT_EQ(c.getBounds(), row.bounds);
        }
    }

    // The About page hides everything beneath; its close button brings the page back.
    f.openPage(0);
    f.window.click(aboutButton);
    EXPECT_TRUE(f.reachable(f.aboutPanel()));
    // The buttons of the panel itself are in the list too, including the one that opened the page,
    // so nothing beneath can be operated while the page is up.
    for (const auto* id : { "tg-fretboard", "tg-guitarModel-control", "BASIC", "Factory preset", "About" })
        EXPECT_FALSE(f.find(id).isVisible()) << id;
    f.window.click(aboutCloseButton);
    EXPECT_FALSE(f.aboutPanel().isVisible());
    for (const auto* id : { "tg-fretboard", "tg-guitarModel-control", "BASIC", "Factory preset", "About" })
        EXPECT_TRUE(f.reachable(f.find(id))) << id;
}

// Checks how the eight slots share the width of the panel for several string counts, both for the
// wound buttons and for the key fields, and that slots beyond the count are out of reach.
TEST(TavoPanel, WoundButtonsAndKeyswitchEditorsSpreadOverTheStrings)
{
    PanelFixture f;
    // The numbers divide 940 pixels, starting at x = 30, by the string count, less a gap of 16 for
    // wound buttons and 10 for key fields. Six strings give a pitch of 156.67, so slot 1 starts at
    // 187 and a wound button is 141 wide. Wound buttons never use fewer than four columns: two
    // strings still get 940 / 4 = 235, hence 30 and 265 with a width of 219.
    struct Row
    {
        int strings;
        std::vector<int> woundX;
        int woundWidth;
        std::vector<int> keyX;
        int keyWidth;
    };
    // clang-format off
    const Row rows[] = {
        { 2, { 30, 265 }, 219, { 30, 500 }, 460 },
        { 3, { 30, 265, 500 }, 219, { 30, 343, 657 }, 303 },
        { 6, { 30, 187, 343, 500, 657, 813 }, 141, { 30, 187, 343, 500, 657, 813 }, 147 },
        { 8, { 30, 148, 265, 382, 500, 618, 735, 852 }, 102, { 30, 148, 265, 382, 500, 618, 735, 852 }, 108 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.strings);
        f.harness.set("stringCount", static_cast<float>(row.strings));
        f.tick();
        f.openPage(1);
        for (int i = 0; i < 8; ++i)
        {
            auto& button = f.woundButton(i);
            // The vectors in the table hold one entry per string in use, so the index below is
            // valid only while i is less than the count.
            ASSERT_EQ(f.reachable(button), i < row.strings) << i;
            if (i < row.strings)
            {
                EXPECT_EQ(button.getX(), row.woundX[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(button.getWidth(), row.woundWidth);
                // Slots count up while string numbers count down: with six strings slot 0 reads "6
                // / " and slot 5 reads "1 / ".
                EXPECT_TRUE(button.getButtonText().startsWith(juce::String(row.strings - i) + " / "));
            }
        }
        f.openKeysTab(row.strings);
        for (int i = 0; i < 8; ++i)
        {
            auto& editor = f.keyEditor(i);
            ASSERT_EQ(f.reachable(editor), i < row.strings) << i;
            if (i < row.strings)
            {
                EXPECT_EQ(editor.getX(), row.keyX[static_cast<size_t>(i)]) << i;
                EXPECT_EQ(editor.getWidth(), row.keyWidth);
            }
        }
    }

    // Clicking a wound button flips its string and its caption at once.
    f.openPage(1);
    // The last row left eight strings, so slot 0 can be reached. The value is read first because
    // the expected caption is the opposite of what it was.
    const float before = f.value("wound0");
    f.window.clickOn(f.woundButton(0));
    EXPECT_NE(f.value("wound0"), before);
    // No tick comes between the click and this check, so the button has to update its own caption.
    // A value of 0.5 or more meant wound, which turns into "Plain".
    EXPECT_TRUE(f.woundButton(0).getButtonText().endsWith(before >= 0.5f ? "Plain" : "Wound"));
}

// Changes the guitar through the arrows and the range list and expects the processor and every
// dependent control to agree straight away, without waiting for the timer.
TEST(TavoPanel, GuitarControlsFollowTheProcessorAtOnce)
{
    PanelFixture f;
    // The arrows wrap around the six models.
    f.processor.applyGuitarModel(0);
    f.tick();
    // The model list spans x 400 to 600, so this point lies just left of it and the one at x = 620
    // just right of it.
    f.window.click({ 380, 110 });
    EXPECT_EQ(f.value("guitarModel"), 5.0f);
    // Item ids in this list are the parameter value plus one, because JUCE reserves id 0 for no
    // selection: model 5 has id 6.
    EXPECT_EQ(f.widget<KragChoice>("tg-guitarModel-control").getSelectedId(), 6);
    f.window.click({ 620, 110 });
    EXPECT_EQ(f.value("guitarModel"), 0.0f);
    EXPECT_EQ(f.widget<KragChoice>("tg-guitarModel-control").getSelectedId(), 1);

    // Choosing "Bass" writes strings, gauges and model; the panel shows them before any tick.
    const float gaugeBefore = f.value("gaugeLow");
    // With the timer stopped, no regular refresh can hide a control that was not updated by the
    // choice itself.
    f.panel.stopTimer();
    f.choose(f.widget<KragChoice>("tg-guitarRange-control"), 2);
    EXPECT_EQ(f.value("guitarRange"), 2.0f);
    const int strings = static_cast<int>(f.value("stringCount"));
    // Here the item id is the string count itself, without the offset of one that the model list
    // has.
    EXPECT_EQ(f.widget<KragChoice>("tg-stringCount-control").getSelectedId(), strings);
    EXPECT_NE(f.value("gaugeLow"), gaugeBefore);
    // Ids 4 to 6 stand for models 3 to 5, which are the basses among the six.
    EXPECT_GE(f.widget<KragChoice>("tg-guitarModel-control").getSelectedId(), 4) << "a bass model";
    EXPECT_EQ(f.widget<KragChoice>("tg-guitarModel-control").getSelectedId(),
              static_cast<int>(f.value("guitarModel")) + 1);
    f.openPage(1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.reachable(f.woundButton(i)), i < strings) << i;
    EXPECT_TRUE(f.woundButton(0).getButtonText().startsWith(juce::String(strings) + " / "));
}

// Types a key into a slot's field and leaves it in different ways. The rule under test is that a
// key belongs to one slot at a time, so taking a key from another slot hands that slot the old
// one.
TEST(TavoPanel, KeyswitchEntrySwapsClampsAndRestores)
{
    PanelFixture f;
    f.openKeysTab();
    // One atomic 64-bit word holds the keys of all eight slots, six bits each, with slot n
    // starting at bit 6 * n. Tests write it directly to play the part of the host.
    auto& word = f.processor.keySwitchWord();

    enum class Leave
    {
        Return,
        Tab,
        Click
    };
    struct Row
    {
        int slot;
        const char* typed;
        Leave leave;
        // Starts from slot n holding key n. Typing 3 into slot 0 moves 0 to slot 3; 45 becomes 39,
        // which no slot holds, so nothing else moves; an emptied slot 4 takes 0 and gives its 4 to
        // slot 0.
        std::vector<int> expectedKeys;
    };
    const Row rows[] = {
        { 0, "3", Leave::Return, { 3, 1, 2, 0, 4, 5, 6, 7 } }, // swaps with the slot that held 3
        { 2, "45", Leave::Tab, { 0, 1, 39, 3, 4, 5, 6, 7 } },  // clamped
        { 4, "", Leave::Click, { 4, 1, 2, 3, 0, 5, 6, 7 } },   // an emptied field stores 0
        { 1, "1", Leave::Return, { 0, 1, 2, 3, 4, 5, 6, 7 } }, // already there: nothing written
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.slot) + " <- '" + row.typed + "'");
        // Each row starts from the default keys, and the tick brings the fields in line before one
        // of them is focused. Otherwise the edit would begin on text left by the row before.
        word.store(TavoProcessor::defaultKeySwitches);
        f.tick();
        f.window.clickOn(f.keyEditor(row.slot));
        ASSERT_TRUE(f.keyEditor(row.slot).hasKeyboardFocus(true));
        // Typing an empty string sends no keys and would leave the old text in place, so the field
        // is cleared with Delete.
        if (*row.typed == 0)
            f.window.key(juce::KeyPress(juce::KeyPress::deleteKey));
        f.window.type(row.typed);
        if (row.leave == Leave::Return)
            f.window.pressReturn();
        else if (row.leave == Leave::Tab)
            f.window.tab();
        else
            f.window.clickOn(f.find("tg-techniqueEnabled-control"));
        for (int slot = 0; slot < 8; ++slot)
        {
            EXPECT_EQ(f.keyOf(slot), row.expectedKeys[static_cast<size_t>(slot)]) << slot;
            // The stored key is checked for each slot, but the text only where the field is not
            // focused, as a focused field belongs to whoever is typing. After Tab that is the next
            // slot's field.
            if (!f.keyEditor(slot).hasKeyboardFocus(true))
            {
                EXPECT_EQ(f.keyEditor(slot).getText(), juce::String(row.expectedKeys[static_cast<size_t>(slot)]))
                    << slot;
            }
        }
        // Takes the focus out of the fields, so that the next row's reset does not meet a field
        // that is still being edited.
        f.window.click(focusElsewhere);
    }

    // Escape drops the typed text and shows the word again.
    word.store(TavoProcessor::defaultKeySwitches);
    f.tick();
    f.window.clickOn(f.keyEditor(3));
    f.window.type("12");
    f.window.escape();
    // The word is checked along with the text: Escape must not commit the 12 on its way out.
    EXPECT_EQ(f.keyEditor(3).getText(), "3");
    EXPECT_EQ(f.keyOf(3), 3);
}

// Typing a key into each field in turn, moving on with Tab or a click, stores every one: the
// commit of the field left behind must not make the next field's typing look stale.
TEST(TavoPanel, KeyswitchFieldsKeepEveryValueWhenFocusMovesOn)
{
    PanelFixture f;
    f.openKeysTab();
    auto& word = f.processor.keySwitchWord();

    for (const bool byClick : { false, true })
    {
        SCOPED_TRACE(byClick ? "moving on by click" : "moving on with Tab");
        word.store(TavoProcessor::defaultKeySwitches);
        f.tick();
        f.window.clickOn(f.keyEditor(0));
        for (int slot = 0; slot < 4; ++slot)
        {
            // Keys 20 to 23 are held by no slot, so no swap takes place and slots 4 to 7 keep
            // their own numbers.
            f.window.type(juce::String(20 + slot));
            // The last field is left by a click in both rounds, so that its text is committed
            // outside the key fields. For the others the round decides between click and Tab.
            if (byClick || slot == 3)
                f.window.clickOn(slot < 3 ? static_cast<juce::Component&>(f.keyEditor(slot + 1))
                                          : f.find("tg-techniqueEnabled-control"));
            else
                f.window.tab();
        }
        for (int slot = 0; slot < 8; ++slot)
        {
            const int expected = slot < 4 ? 20 + slot : slot;
            EXPECT_EQ(f.keyOf(slot), expected) << slot;
            // Read without a tick after the last commit, so the fields must already show what was
            // stored.
            EXPECT_EQ(f.keyEditor(slot).getText(), juce::String(expected)) << slot;
        }
        f.tick();
    }

    // A host change while a field is being typed in still drops that typing.
    word.store(TavoProcessor::defaultKeySwitches);
    f.tick();
    f.window.clickOn(f.keyEditor(0));
    f.window.type("20");
    f.window.tab();
    f.window.type("25");
    // Swaps the keys of slots 1 and 6 by XOR. Slot 1 starts at bit 6, where 1 ^ (1 ^ 6) = 6, and
    // slot 6 at bit 36, where 6 ^ (6 ^ 1) = 1. Slot 0 is back at 0, which also undoes the 20 just
    // committed.
    const uint64_t restored =
        TavoProcessor::defaultKeySwitches ^ (uint64_t { 1 ^ 6 } << 6) ^ (uint64_t { 6 ^ 1 } << 36);
    word.store(restored);
    // There is no tick between the store and this Tab, so the field has to notice on losing focus
    // that the word changed under its typing. The 25 is lost and the field shows the new key, 6.
    f.window.tab();
    EXPECT_EQ(word.load(), restored);
    EXPECT_EQ(f.keyEditor(1).getText(), "6");
}

// Entered seeds are held between 1 and 999999, and an empty field counts as the lowest seed. The
// field must then show the stored number, not the typed text.
TEST(TavoPanel, SeedEntryKeepsToItsRange)
{
    PanelFixture f;
    f.openPage(2);
    struct Row
    {
        const char* text;
        float expected;
    };
    const Row rows[] = { { "0", 1.0f }, { "999999", 999999.0f }, { "", 1.0f }, { "4711", 4711.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        f.window.clickOn(f.seedEditor());
        // Selecting and deleting first makes the field empty in each row, so the row with no text
        // really commits an empty field.
        f.window.key(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 'a'));
        f.window.key(juce::KeyPress(juce::KeyPress::deleteKey));
        f.window.type(row.text);
        f.window.pressReturn();
        EXPECT_EQ(f.value("seed"), row.expected);
        EXPECT_EQ(f.seedEditor().getText(), juce::String(static_cast<int>(row.expected)));
    }
    // New seeds are drawn at random, so one click proves little. Twenty draws check the range, and
    // each time the field must follow without a tick.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(f.window.clickOn(f.find("New seed")), &f.find("New seed"));
        EXPECT_GE(f.value("seed"), 1.0f);
        EXPECT_LE(f.value("seed"), 999999.0f);
        EXPECT_EQ(f.seedEditor().getText(), juce::String(static_cast<int>(f.value("seed"))));
    }
}

// A host change that lands while an editor is focused must survive the editor losing focus:
// untouched text commits nothing, and text typed against the old assignment is dropped.
TEST(TavoPanel, FocusLossNeverOverwritesAHostChangeWithStaleText)
{
    PanelFixture f;
    f.openKeysTab();
    auto& word = f.processor.keySwitchWord();
    word.store(TavoProcessor::defaultKeySwitches);
    f.tick();

    // A restore swaps slots 0 and 3 while slot 0's field, focused, still shows "0".
    uint64_t restored = TavoProcessor::defaultKeySwitches;
    // Slot 0 occupies the lowest six bits and slot 3 bits 18 to 23. Each line clears a slot's bits
    // and puts in the new key, giving slot 0 key 3 and slot 3 key 0. The shifted zero adds nothing
    // and just spells out the second half of the swap.
    restored = (restored & ~0x3full) | 3ull;
    restored = (restored & ~(0x3full << 18)) | (0ull << 18);
    // The focus has to come before the store, and no tick may follow it: the field then still
    // shows "0" when it loses focus. Committing that text would put key 0 back into slot 0 and
    // undo the restore.
    f.window.clickOn(f.keyEditor(0));
    word.store(restored);
    f.window.click(focusElsewhere);
    EXPECT_EQ(word.load(), restored);

    // Typed before the restore arrived: the edit was made against an assignment that is gone.
    word.store(TavoProcessor::defaultKeySwitches);
    f.tick();
    f.window.clickOn(f.keyEditor(0));
    f.window.type("5");
    word.store(restored);
    // Had the 5 been committed, slot 0 would hold it instead of the restored 3. The field must
    // also stop showing the typed text and go back to the word.
    f.window.click(focusElsewhere);
    EXPECT_EQ(word.load(), restored);
    EXPECT_EQ(f.keyEditor(0).getText(), "3");

    // The seed: automation moves it while the field shows the old number.
    f.window.click(performanceTab(0));
    // Set and ticked first, so that the seed field shows 1234 when it is focused.
    f.harness.set("seed", 1234.0f);
    f.tick();
    f.window.clickOn(f.seedEditor());
    // Not followed by a tick, so the field still shows 1234 as it loses focus; writing that back
    // would overwrite the 777.
    f.harness.set("seed", 777.0f);
    f.window.click(focusElsewhere);
    EXPECT_EQ(f.value("seed"), 777.0f);
}

namespace
{
// The tooltip the panel's tooltip window takes from the component under the resting pointer.
juce::String tooltipAt(PanelFixture& f, juce::Component& c)
{
    // The pointer has to move first, because the lookup below asks JUCE which component the mouse
    // is over at that moment. A child covering c would be found instead of c, just as it would for
    // a user.
    f.window.move(f.window.centreOf(c));
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    auto* client = dynamic_cast<juce::TooltipClient*>(under);
    // The text in brackets stands in when the component found offers no tooltip, so a failed
    // comparison tells a missing client from an empty tooltip.
    return client != nullptr ? client->getTooltip() : juce::String("(no tooltip client under the pointer)");
}
} // namespace

// A language chosen on the About page re-labels what the page beneath shows: readout values,
// choice items and every tooltip; going back restores the English texts exactly.
TEST(TavoPanel, ReadoutsAndTooltipsFollowALanguageChange)
{
    PanelFixture f;
    // At 128 this readout shows a word instead of a number, which gives the test a value text that
    // has to be translated.
    f.harness.set("slapVelocity", 128.0f);
    f.harness.set("polyphony", 6.0f);
    f.openPage(2);
    // These references are kept across the language changes below, so the panel must re-label its
    // components in place and not create them anew.
    auto& slapValue = f.find("tg-slapVelocity-value");
    auto& knobValue = f.find("tg-prePickMs-value");
    // The English tooltips are read before the first switch. They serve as the source for the
    // expected translations and as the texts to return to at the end.
    const auto englishSlapTip = tooltipAt(f, slapValue);
    const auto englishKnobTip = tooltipAt(f, knobValue);
    const auto englishSeedTip = tooltipAt(f, f.seedEditor());
    ASSERT_TRUE(englishKnobTip.contains("Double-click the value to type."));
    ASSERT_EQ(dynamic_cast<juce::Label&>(slapValue).getText(), "Off");

    for (const auto language : { UiLanguage::Japanese, UiLanguage::SimplifiedChinese })
    {
        SCOPED_TRACE(static_cast<int>(language));
        f.chooseLanguage(language);
        ASSERT_EQ(PanelProbe::language(f.panel), language);
        EXPECT_EQ(dynamic_cast<juce::Label&>(slapValue).getText(), translateUi("Off", language));
        EXPECT_EQ(tooltipAt(f, slapValue), translateUi(englishSlapTip, language));
        // The comparison above would also hold if the translation equalled its English source;
        // this one requires the text to have really changed.
        EXPECT_NE(tooltipAt(f, slapValue), englishSlapTip);
        // A knob's tooltip is made of three sentences that are translated one by one and joined by
        // spaces. The first is cut from the English text just before " Double-click", so that the
        // space is not part of the key.
        EXPECT_EQ(tooltipAt(f, knobValue),
                  translateUi(englishKnobTip.upToFirstOccurrenceOf(" Double-click", false, false), language) + " "
                      + translateUi("Double-click the value to type.", language) + " "
                      + translateUi("Accepts ms or s; a number without units uses the displayed unit.", language));
        EXPECT_EQ(tooltipAt(f, f.seedEditor()), translateUi(englishSeedTip, language));
    }

    // Re-labelling replaces the texts of the choice items, which could lose the selection. The ids
    // are taken while the last language of the loop is active and compared once English is back.
    std::vector<int> selections;
    for (const auto& entry : PanelProbe::localizedChoices(f.panel))
        selections.push_back(entry.choice->getSelectedId());
    f.chooseLanguage(UiLanguage::English);
    EXPECT_EQ(dynamic_cast<juce::Label&>(slapValue).getText(), "Off");
    EXPECT_EQ(tooltipAt(f, slapValue), englishSlapTip);
    EXPECT_EQ(tooltipAt(f, knobValue), englishKnobTip);
    EXPECT_EQ(tooltipAt(f, f.seedEditor()), englishSeedTip);
    for (size_t i = 0; i < selections.size(); ++i)
        EXPECT_EQ(PanelProbe::localizedChoices(f.panel)[i].choice->getSelectedId(), selections[i]) << i;
    // The value 6 set at the start is a position in the list, and its text is "64".
    EXPECT_EQ(f.widget<KragChoice>("tg-polyphony-control").getText(), "64");
}

// Compares two panels: one opened in English, and one opened in Japanese and then switched to
// English. Both must carry the same tooltips, so nothing may depend on the language the panel
// started in.
TEST(TavoPanel, LanguageSwitchRelabelsAndRestoresEveryText)
{
    // Every tooltip of a panel opened in English, in tree order.
    auto tooltipsOf = [](TavoPanel& panel) {
        std::vector<juce::String> tips;
        // Name and id are part of each entry, so a mismatch names its component and a different
        // order of components shows up as well.
        for (auto* c : allComponents(panel))
            if (auto* t = dynamic_cast<juce::SettableTooltipClient*>(c))
                tips.push_back(c->getName() + "|" + c->getComponentID() + "|" + t->getTooltip());
        return tips;
    };
    std::vector<juce::String> englishTooltips;
    juce::String englishStrumTooltip;
    {
        // Lives in its own block so that this panel and its settings folder are gone before the
        // Japanese settings are set up.
        PanelFixture english;
        englishTooltips = tooltipsOf(english.panel);
        englishStrumTooltip = english.widget<juce::ToggleButton>("tg-strumMode-control").getTooltip();
    }

    ScopedSettingsHome home;
    // Must be written before the editor is created, as the panel takes its language when it opens.
    home.write("{\"language\": \"ja\"}");
    ProcessorHarness harness(48000.0, 128, false);
    harness.set("polyphony", 6.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    ASSERT_EQ(PanelProbe::language(panel), UiLanguage::Japanese);
    EXPECT_NE(panel_test::widget<juce::ToggleButton>(panel, "tg-strumMode-control").getTooltip(), englishStrumTooltip);
    EXPECT_NE(panel_test::widget<KragChoice>(panel, "tg-guitarRange-control").getText(), "Standard");

    editor_driver::Window window(*editor);
    window.click(aboutButton);
    // The language buttons are numbered, and button 0 is English. It can be reached only while the
    // About page is open.
    window.clickOn(*findById(panel_test::widget(panel, "tg-about-panel"), "tg-language-0"));
    window.click(aboutCloseButton);
    ASSERT_EQ(PanelProbe::language(panel), UiLanguage::English);
    const auto restored = tooltipsOf(panel);
    // Asserted because the loop below uses one index for both lists.
    ASSERT_EQ(restored.size(), englishTooltips.size());
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ(restored[i].toStdString(), englishTooltips[i].toStdString());
    EXPECT_EQ(panel_test::widget<KragChoice>(panel, "tg-polyphony-control").getText(), "64");
    EXPECT_EQ(panel_test::widget<KragChoice>(panel, "tg-guitarRange-control").getText(), "Standard");
}

// Both times are stored in seconds, but the caption picks its unit by size: 4.8 reads "4.80 s" and
// 0.04 reads "40.0 ms".
TEST(TavoPanel, EnvelopeCaptionShowsBothTimes)
{
    PanelFixture f;
    f.openPage(1);
    f.harness.set("decay", 4.8f);
    f.harness.set("release", 0.04f);
    f.tick();
    EXPECT_EQ(f.widget<juce::Label>("tg-envelope-caption").getText(), "Decay  4.80 s     /     Release  40.0 ms");
}

// Compares snapshots of the whole panel around a tick with no change, then requires one tick to
// carry a new string count all the way into the layout.
TEST(TavoPanel, QuietTickChangesNothingAndAStringCountChangeRelaysOutInOneTick)
{
    PanelFixture f;
    f.openPage(1);
    // This first tick takes in whatever opening the page left to do, so the snapshot shows a
    // settled panel.
    f.tick();
    const auto before = describe(f.panel);
    f.tick();
    EXPECT_EQ(describe(f.panel), before);

    f.harness.set("stringCount", 3.0f);
    f.tick();
    // A single tick has to do both, show or hide the buttons and set the list, so no second one is
    // given.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(f.reachable(f.woundButton(i)), i < 3) << i;
    EXPECT_EQ(f.widget<KragChoice>("tg-stringCount-control").getSelectedId(), 3);
}

// The panel keeps its design size of 1000 by 660 and is fitted to the editor by a transform alone,
// with the same factor in both directions.
TEST(TavoPanel, EditorScalesThePanelUniformly)
{
    PanelFixture f;
    struct Row
    {
        int width, height;
        // The smaller of the two ratios: 1200 by 660 gives 1.2 across and 1.0 down, so the panel
        // is drawn at 1.0.
        float scale;
    };
    const Row rows[] = { { 500, 330, 0.5f }, { 1200, 660, 1.0f }, { 2000, 1320, 2.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.width);
        // setSize does not go through the constrainer, which is how the editor can get a size off
        // the design aspect here, and zero further down.
        f.editor->setSize(row.width, row.height);
        EXPECT_FLOAT_EQ(f.panel.getTransform().mat00, row.scale);
        EXPECT_FLOAT_EQ(f.panel.getTransform().mat11, row.scale);
        EXPECT_EQ(f.panel.getBounds(), juce::Rectangle<int>(0, 0, 1000, 660));
    }
    // A window collapsed to nothing keeps the last usable transform.
    f.editor->setSize(0, 0);
    // A scale of zero could not be inverted, and JUCE needs the inverse to map pointer positions
    // into the panel.
    EXPECT_FALSE(f.panel.getTransform().isSingularity());
}

// Knobs as a player handles them: 310 pixels of vertical drag cover the whole range and a
// sideways drag does nothing; the wheel turns them; a double-click on the knob (or an alt-click)
// returns it to the default, and only a double-click on the value text opens it for typing.
TEST(TavoPanel, KnobsTurnResetAndTakeTypedValues)
{
    PanelFixture f;
    // Both points share the x of the knob's centre: its control starts at 377 and is 86 wide, and
    // 377 + 43 = 420. The asserts below make sure they hit the knob and its value text.
    const juce::Point<float> decayKnob { 420, 526 }; // "Decay" on BASIC
    const juce::Point<float> decayValue { 420, 595 };
    auto& valueLabel = dynamic_cast<juce::Label&>(f.find("tg-decay-value"));
    ASSERT_EQ(f.window.componentAt(decayKnob), &f.find("tg-decay-knob"));
    ASSERT_EQ(f.window.componentAt(decayValue), &valueLabel);

    // Far below the range, so the parameter is held at its lowest value and the drag starts from
    // exactly 0.
    f.harness.set("decay", -1000.0f);
    ASSERT_FLOAT_EQ(f.normalised("decay"), 0.0f);
    f.window.press(decayKnob);
    // Half of the 310 pixels gives half the range. The next call goes on with the same press, and
    // its 310 pixels count from the press point, not from here.
    f.window.dragTo(decayKnob.translated(0, -155));
    EXPECT_NEAR(f.normalised("decay"), 0.5f, 0.01f);
    f.window.dragTo(decayKnob.translated(0, -310));
    f.window.release();
    f.window.settle();
    EXPECT_NEAR(f.normalised("decay"), 1.0f, 1.0e-4f);

    f.harness.set("decay", 2.0f);
    const float middle = f.normalised("decay");
    f.window.drag(decayKnob, decayKnob.translated(155, 0));
    EXPECT_FLOAT_EQ(f.normalised("decay"), middle) << "a sideways drag turns nothing";

    // The second turn is twice as far in the other direction, so it has to pass the starting value
    // and end below it.
    f.window.wheel(decayKnob, 0.5f);
    EXPECT_GT(f.normalised("decay"), middle + 0.05f);
    f.window.wheel(decayKnob, -1.0f);
    EXPECT_LT(f.normalised("decay"), middle - 0.05f);

    const float defaultDecay = 4.8f;
    f.window.doubleClick(decayKnob);
    EXPECT_NEAR(f.value("decay"), defaultDecay, 1.0e-4f);
    // Moved away from the default again, or the alt-click would have nothing to prove.
    f.harness.set("decay", 2.0f);
    f.window.click(decayKnob, editor_driver::leftButton.withFlags(juce::ModifierKeys::altModifier));
    EXPECT_NEAR(f.value("decay"), defaultDecay, 1.0e-4f);

    f.window.click(decayValue);
    EXPECT_FALSE(valueLabel.isBeingEdited()) << "a single click opens nothing";
    f.window.doubleClick(decayValue);
    ASSERT_TRUE(valueLabel.isBeingEdited());
    // Selects the old text so that typing replaces it. The unit counts: "250ms" is stored as 0.25
    // seconds and shown as "250.0 ms".
    f.window.key(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 'a'));
    f.window.type("250ms");
    f.window.pressReturn();
    EXPECT_FALSE(valueLabel.isBeingEdited());
    EXPECT_NEAR(f.value("decay"), 0.25f, 1.0e-4f);
    EXPECT_EQ(valueLabel.getText(), "250.0 ms");
}

// Pickup handles dragged on the drawn instrument stop short of each other, each drag one host
// gesture; a pickup a preset left beyond its limit is never pushed from where it stands, but can
// be dragged back.
TEST(TavoPanel, PickupDragsKeepTheirLimits)
{
    struct Row
    {
        const char* name;
        int dragged; // 0 bridge, 1 neck
        float bridge, neck;
        int bridgeType, neckType;
        float dragTo; // pickup position the pointer aims at
        // Only where the pointer goes. The pickup may stop earlier, as the next field tells.
        float expected;
    };
    const Row rows[] = {
        { "bridge toward the neck", 0, 0.08f, 0.20f, 2, 2, 0.23f, 0.175f },
        { "bridge, neck pickup off", 0, 0.08f, 0.20f, 2, 6, 0.30f, 0.24f },
        { "bridge toward the bridge", 0, 0.08f, 0.20f, 2, 2, 0.0f, 0.02f },
        { "neck toward the bridge", 1, 0.08f, 0.20f, 2, 2, 0.03f, 0.105f },
        { "neck, bridge pickup off", 1, 0.08f, 0.20f, 6, 2, 0.0f, 0.02f },
        { "neck toward the nut", 1, 0.08f, 0.20f, 2, 2, 0.40f, 0.24f },
        { "bridge past its limit stays", 0, 0.19f, 0.18f, 2, 2, 0.23f, 0.19f },
        { "bridge past its limit comes back", 0, 0.19f, 0.18f, 2, 2, 0.10f, 0.10f },
        { "neck past its limit stays", 1, 0.19f, 0.18f, 2, 2, 0.10f, 0.18f },
        { "neck past its limit comes back", 1, 0.19f, 0.18f, 2, 2, 0.23f, 0.23f },
    };
    PanelFixture f;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // All four values are set anew for each row, since the drag in the row before has moved
        // one of the pickups.
        f.harness.set("pickupTypeBridge", static_cast<float>(row.bridgeType));
        f.harness.set("pickupTypeNeck", static_cast<float>(row.neckType));
        f.harness.set("pickup", row.bridge);
        f.harness.set("pickupNeck", row.neck);
        // Position 0 lies at x = 30 + 920 + 2 = 952 and higher positions lie further left, 876
        // pixels per unit, so a pickup at 0.08 is near x = 882. The height tells the two handles
        // apart.
        const float start = row.dragged == 0 ? row.bridge : row.neck;
        // The artwork sits at (30, 150) on BASIC, drawn at its design size.
        const juce::Point<float> handle(30.0f + 920.0f - 876.0f * start + 2.0f, row.dragged == 0 ? 171.0f : 295.0f);
        ASSERT_EQ(f.window.componentAt(handle), &f.find("tg-fretboard"));
        // Created after the values are set, so that it counts the gestures of the drag alone.
        GestureCounter gestures(f.processor);
        f.window.press(handle);
        EXPECT_EQ(f.widget<StringArtwork>("tg-fretboard").getDraggedPickup(), row.dragged);
        // From 0.08 to 0.23 the pointer moves 876 * 0.15 = 131.4 pixels to the left. The 30 pixels
        // downward must make no difference, since the position along the strings depends on x
        // alone.
        f.window.dragTo(handle.translated(-876.0f * (row.dragTo - start), 30.0f));
        f.window.release();
        f.window.settle();
        EXPECT_EQ(f.widget<StringArtwork>("tg-fretboard").getDraggedPickup(), -1);
        EXPECT_NEAR(f.value(row.dragged == 0 ? "pickup" : "pickupNeck"), row.expected, 1.0e-4f);
        EXPECT_EQ(gestures.begins, 1) << "one host gesture per drag";
        EXPECT_EQ(gestures.ends, 1);
    }
}

// Browsing plays each highlighted preset; cancelling puts back exactly what was there, and the
// button closes an open browser the same way.
TEST(TavoPanel, CancelledBrowsingRestoresTheInstrument)
{
    PanelFixture f;
    // Makes the sound differ from the loaded preset, so reloading that preset on cancel would not
    // be enough to pass.
    f.harness.set("decay", 2.5f);
    juce::MemoryBlock before;
    f.processor.getStateInformation(before);
    const bool editedBefore = f.processor.isPresetEdited();

    auto& published = f.processor.published();
    enum class Way
    {
        ClickTheButton,
        TabToTheButton,
        Escape
    };
    for (const auto way : { Way::ClickTheButton, Way::TabToTheButton, Way::Escape })
    {
        SCOPED_TRACE(way == Way::ClickTheButton ? "Factory preset clicked again"
                     : way == Way::TabToTheButton ? "Factory preset reached by Tab, then Return"
                                                  : "Escape");
        EXPECT_EQ(f.window.click(factoryPresetButton), &f.find("Factory preset"));
        ASSERT_TRUE(f.reachable(f.browser()));
        int last = published.presetIndex.load();
        for (int i = 0; i < 3; ++i)
        {
            f.window.key(juce::KeyPress(juce::KeyPress::downKey));
            // The arrow key has to load the preset at once, not just highlight it. The index the
            // processor publishes must change with each step and match the browser's selection.
            EXPECT_NE(published.presetIndex.load(), last);
            last = published.presetIndex.load();
            EXPECT_EQ(last, f.browser().selectedIndex());
        }
        if (way == Way::ClickTheButton)
            f.window.click(factoryPresetButton);
        else if (way == Way::TabToTheButton)
        {
            // The button lies under the open browser, next in the focus order.
            f.window.tab();
            ASSERT_TRUE(f.widget<AboutButton>("Factory preset").hasKeyboardFocus(false));
            f.window.pressReturn();
        }
        else
            f.window.escape();
        EXPECT_FALSE(f.browser().isVisible());
        juce::MemoryBlock after;
        f.processor.getStateInformation(after);
        // Compares the complete saved state, so a single parameter left over from a preview fails
        // the test.
        EXPECT_EQ(after, before);
        EXPECT_EQ(f.processor.isPresetEdited(), editedBefore);
    }

    f.window.click(factoryPresetButton);
    f.window.key(juce::KeyPress(juce::KeyPress::downKey));
    // The counterpart to cancelling: with the confirm button the highlighted preset stays loaded
    // after the browser closes.
    const int chosen = f.browser().selectedIndex();
    f.window.click(browserConfirm);
    EXPECT_FALSE(f.browser().isVisible());
    EXPECT_EQ(published.presetIndex.load(), chosen);
    // The presets are numbered 0 to 18, so -1 and 19 are the nearest indices outside at either
    // end.
    EXPECT_FALSE(f.browser().isPresetAvailable(-1));
    EXPECT_FALSE(f.browser().isPresetAvailable(19));
    EXPECT_TRUE(f.browser().isPresetAvailable(18));
}

// The browser opens on the preset in force; choosing it again keeps its edits.
TEST(TavoPanel, BrowserOpensOnTheCurrentPreset)
{
    PanelFixture f;
    // One preset from the middle, then the first and the last, where a selection that is off by
    // one would leave the list.
    for (const int preset : { 7, 0, 18 })
    {
        SCOPED_TRACE(preset);
        f.processor.setCurrentProgram(preset);
        // Edited after the preset is loaded, so that loading it a second time would be noticed by
        // the decay going back.
        f.harness.set("decay", 2.5f);
        f.tick();
        ASSERT_TRUE(f.processor.isPresetEdited());
        f.window.click(factoryPresetButton);
        ASSERT_TRUE(f.reachable(f.browser()));
        EXPECT_EQ(f.browser().selectedIndex(), preset);
        // Return confirms the selection, which is still the preset in force. It must close the
        // browser without loading the preset again.
        f.window.pressReturn();
        EXPECT_FALSE(f.browser().isVisible());
        EXPECT_EQ(f.processor.published().presetIndex.load(), preset);
        EXPECT_FLOAT_EQ(f.value("decay"), 2.5f);
        EXPECT_TRUE(f.processor.isPresetEdited());
    }
}

// The audition button starts the phrase and, pressed again, stops it.
TEST(TavoPanel, AuditionButtonStartsAndStops)
{
    PanelFixture f;
    auto& published = f.processor.published();
    f.window.click(factoryPresetButton);
    f.window.key(juce::KeyPress(juce::KeyPress::downKey));
    const int selected = f.browser().selectedIndex();
    // The second round shows that an audition can be started again after it was stopped.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        f.window.click(browserAudition);
        EXPECT_TRUE(published.auditionActive.load());
        EXPECT_EQ(published.presetIndex.load(), selected);
        // The processor's flag changes with the click, while the browser learns of it on the next
        // tick, so the tick must come before the browser is asked.
        f.tick();
        EXPECT_TRUE(BrowserProbe::auditionActive(f.browser()));
        f.window.click(browserAudition);
        EXPECT_FALSE(published.auditionActive.load());
        f.tick();
        EXPECT_FALSE(BrowserProbe::auditionActive(f.browser()));
    }
    // Highlighting another preset stops a running audition.
    f.window.click(browserAudition);
    // Checked without a tick: the change of preset itself has to end the phrase.
    f.window.key(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_FALSE(published.auditionActive.load());
}

// While the browser previews, a host or the standalone saving gets the state from before the
// browser opened; confirming, cancelling or closing the editor then decides what stays.
TEST(TavoPanel, SavedStateNeverHoldsTheBrowsersPreview)
{
    enum class Ending
    {
        Confirm,
        Cancel,
        CloseEditor
    };
    for (const auto ending : { Ending::Confirm, Ending::Cancel, Ending::CloseEditor })
    {
        SCOPED_TRACE(static_cast<int>(ending));
        PanelFixture f;
        f.harness.set("decay", 2.5f);
        const auto before = state_test::saveState(f.processor);

        f.window.click(factoryPresetButton);
        f.window.key(juce::KeyPress(juce::KeyPress::downKey));
        juce::MemoryBlock previewed;
        // This call gives the live state, preview included, whereas the saved state read two lines
        // further down leaves the preview out. The assert makes sure that the two differ, or the
        // rest of the test would prove nothing.
        f.processor.getCurrentStateInformation(previewed);
        ASSERT_NE(previewed, before);
        EXPECT_EQ(state_test::saveState(f.processor), before);

        // Cancelling and closing the editor both go back to the state from before; confirming
        // alone keeps the preview.
        juce::MemoryBlock expected = before;
        if (ending == Ending::Confirm)
        {
            f.window.click(browserConfirm);
            expected = previewed;
        }
        else if (ending == Ending::Cancel)
        {
            f.window.click(browserCancel);
        }
        else
        {
            // The window drives the editor, so it has to be destroyed before the editor it refers
            // to.
            f.windowHolder.reset();
            f.editor.reset();
        }
        // Once browsing has ended nothing is held back any more, so the live state and the saved
        // state must be the same again.
        juce::MemoryBlock current;
        f.processor.getCurrentStateInformation(current);
        EXPECT_EQ(current, expected);
        EXPECT_EQ(state_test::saveState(f.processor), expected);
    }
}

// The browser's save and open icons and the "Load IR" button each ask for their own file; the
// chooser's answer applies, or explains itself and changes nothing.
TEST(TavoPanel, ChosenPresetAndIrFilesApplyOrExplain)
{
    PanelFixture f;
    std::vector<std::pair<juce::String, juce::String>> messages;
    // Takes the messages the panel would show to the user, so the test can read them and no dialog
    // waits for an answer.
    PanelProbe::fileMessageSink(f.panel) = [&](const juce::String& title, const juce::String& message) {
        messages.emplace_back(title, message);
    };
    struct Asked
    {
        juce::String title;
        int flags;
    };
    std::vector<Asked> asked;
    juce::File answer;
    // Stands in for the file dialog and records what was asked for. The answer is captured by
    // reference, so assigning a new file before a click is enough to choose it.
    PanelProbe::chooserAnswer(f.panel) = [&](const juce::String& title, int flags) {
        asked.push_back({ title, flags });
        return answer;
    };
    const auto folder = f.home.settingsFolder().getChildFile("files");
    ASSERT_TRUE(folder.createDirectory());

    // Save from the browser, move away, then open the file from the browser: the open ends its
    // preview.
    f.harness.set("decay", 2.5f);
    const auto preset = folder.getChildFile("My Sound.tvg");
    answer = preset;
    f.window.click(factoryPresetButton);
    f.window.click(browserSave);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save preset");
    // The flags are a bit mask that may hold other options too, so only the mode bit is tested.
    EXPECT_NE(asked[0].flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_TRUE(preset.existsAsFile());
    // The preset takes its name from the file, without the extension.
    EXPECT_EQ(f.processor.getPresetName(), "My Sound");
    EXPECT_FALSE(f.browser().isVisible());

    // Together with the preview started below, this gives the open two things to replace: an edit
    // made after saving and a highlighted preset.
    f.harness.set("decay", 1.0f);
    f.window.click(factoryPresetButton);
    f.window.key(juce::KeyPress(juce::KeyPress::downKey));
    f.window.click(browserOpen);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Open preset");
    EXPECT_NE(asked[1].flags & juce::FileBrowserComponent::openMode, 0);
    EXPECT_EQ(asked[1].flags & juce::FileBrowserComponent::saveMode, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(f.browser().isVisible());
    EXPECT_FLOAT_EQ(f.value("decay"), 2.5f);
    EXPECT_EQ(f.processor.getPresetName(), "My Sound");
    juce::MemoryBlock opened;
    f.processor.getCurrentStateInformation(opened);
    // The saved state is the live one again, so the preview has ended and the opened file is what
    // a host would store.
    EXPECT_EQ(state_test::saveState(f.processor), opened);

    // A cancelled chooser does nothing and leaves the browser open; a damaged file explains
    // itself and changes nothing.
    answer = juce::File();
    // The answer is now an empty file, which is how a cancelled dialog is reported. The browser
    // stays open, so the damaged file below is tried without opening it again.
    f.window.click(factoryPresetButton);
    f.window.click(browserOpen);
    EXPECT_TRUE(f.browser().isVisible());
    const auto damaged = folder.getChildFile("Damaged.tvg");
    // The closing brace is missing, so the text cannot be parsed as JSON.
    ASSERT_TRUE(damaged.replaceWithText("{\"format\": \"TVGuitar\", \"version\": 7"));
    answer = damaged;
    f.window.click(browserOpen);
    // The first message in the test, which also shows that neither the save, the successful open
    // nor the cancelled dialog produced one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Preset file");
    EXPECT_EQ(messages[0].second, "Unsupported or damaged .tvg preset file.");
    f.window.click(browserCancel);
    EXPECT_EQ(state_test::saveState(f.processor), opened);

    // A valid impulse response names the cabinet; refused ones keep it; reset brings back the
    // built-in one.
    f.openPage(3);
    f.window.click(fxTab(4));
    const auto room = folder.getChildFile("Room.wav");
    const auto wav = state_test::makeWav(0.5f);
    ASSERT_TRUE(room.replaceWithData(wav.getData(), wav.getSize()));
    answer = room;
    EXPECT_EQ(f.window.clickOn(f.find("Load IR")), &f.find("Load IR"));
    EXPECT_EQ(asked.back().title, "Load cabinet IR");
    // Still the one message from the damaged preset, so loading the file was silent.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(f.processor.getCabinetName(), "Room");

    const auto empty = folder.getChildFile("Empty.wav");
    ASSERT_TRUE(empty.create());
    const auto noise = folder.getChildFile("Noise.wav");
    ASSERT_TRUE(noise.replaceWithText("not audio at all"));
    state_test::AiffShape noSound;
    // Leaves the sound data out of the file, which gives a recognisable AIFF header with nothing
    // to decode.
    noSound.soundData = false;
    const auto headerOnly = folder.getChildFile("Header only.aif");
    const auto headerBytes = state_test::makeAiff(noSound);
    ASSERT_TRUE(headerOnly.replaceWithData(headerBytes.getData(), headerBytes.getSize()));
    // An empty and a missing file get the message about type and size, while files with content
    // that holds no usable audio get the one about decoding.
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
        // Emptied for each file, so that the count below is one message per refusal and the first
        // entry belongs to this file.
        messages.clear();
        answer = c.file;
        f.window.clickOn(f.find("Load IR"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, "Cabinet IR");
        EXPECT_EQ(messages[0].second, c.message);
        // The impulse response loaded earlier stays in force after each refusal.
        EXPECT_EQ(f.processor.getCabinetName(), "Room");
    }

    EXPECT_EQ(f.window.clickOn(f.find("Reset IR")), &f.find("Reset IR"));
    EXPECT_EQ(f.processor.getCabinetName(), builtInCabinetName);
}

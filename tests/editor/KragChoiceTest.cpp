#include "editor/widgets/KragChoice.h"
#include "editor/look/KragLookAndFeel.h"
#include "WidgetDriver.h"

#include <gtest/gtest.h>

using widget_driver::mouseEvent;
using widget_driver::pump;

namespace
{

// A host standing in for the panel: a choice box in it, drawn by the panel's look-and-feel.
struct ChoiceFixture
{
    KragLookAndFeel lookAndFeel;
    juce::Component host;
    KragChoice box;
    std::vector<LocalizedChoice> choices;
    int changes = 0;

    explicit ChoiceFixture(juce::Rectangle<int> boxBounds = { 20, 20, 150, 30 },
                           juce::StringArray items = { "Standard", "Baritone", "Bass" })
    {
        host.setLookAndFeel(&lookAndFeel);
        host.setBounds(0, 0, 400, 300);
        setupChoice(host, choices, box, "Guitar type", items);
        box.setBounds(boxBounds);
        box.setVisible(true);
        box.setSelectedId(1, juce::dontSendNotification);
        box.onChange = [this] { ++changes; };
    }
    ~ChoiceFixture() { host.setLookAndFeel(nullptr); }

    ChoiceMenu* menu() const { return box.getMenu(); }

    // A click on the box: the box's own handlers, and the open menu's as a listener of the host.
    void clickBox()
    {
        const auto e = mouseEvent(box, { 10.0f, 10.0f }, widget_driver::leftButton, { 10.0f, 10.0f });
        box.mouseDown(e);
        if (auto* m = menu())
            m->mouseDown(e);
        box.mouseUp(e);
        if (auto* m = menu())
            m->mouseUp(e);
    }
    // Runs the message loop until a posted popup request has run and the menu has finished
    // growing, or has closed and been dismissed (the animation takes 150 ms).
    void settle()
    {
        pump(10);
        for (int waited = 0; waited < 3000; waited += 10)
        {
            if (menu() == nullptr ? !box.isPopupActive() : !menu()->isClosing() && menu()->getProgress() >= 1.0f)
                return;
            pump(10);
        }
    }
    void openAndSettle()
    {
        clickBox();
        settle();
    }
    juce::Point<float> rowCentre(int row) const
    {
        return { 40.0f, float(4 + row * menu()->getRowHeight() + menu()->getRowHeight() / 2) };
    }
    // A press on the menu reaches it twice: as its own event and through the host's listeners.
    void pressMenu(juce::Point<float> at, juce::Point<float> releaseAt,
                   juce::ModifierKeys mods = widget_driver::leftButton)
    {
        auto* m = menu();
        const auto down = mouseEvent(*m, at, mods, at);
        m->mouseDown(down);
        m->mouseDown(down);
        if (releaseAt != at)
        {
            const auto drag = mouseEvent(*m, releaseAt, mods, at);
            m->mouseDrag(drag);
            m->mouseDrag(drag);
        }
        const auto up = mouseEvent(*m, releaseAt, mods, at);
        m->mouseUp(up);
        if (menu() != nullptr)
            m->mouseUp(up);
    }
};
} // namespace

// The mouse chooses a row only on a plain click once the menu is almost open; afterwards the
// menu closes itself and the box opens again.
TEST(KragChoice, MouseChoosesOnceTheMenuIsOpen)
{
    ChoiceFixture f;
    f.clickBox();
    pump(5);
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_TRUE(f.box.isPopupActive());
    EXPECT_FALSE(f.menu()->opensUpwards());
    EXPECT_EQ(f.menu()->getComponentID(), "tg-choice-menu");

    // A click on a row while the menu is still growing chooses nothing. Progress moves only in
    // the timer callback, so it stays put between the steps below.
    while (f.menu()->getProgress() < 0.5f)
    {
        juce::Thread::sleep(1);
        f.menu()->timerCallback();
    }
    if (f.menu()->getProgress() < ChoiceMenu::chooseFromProgress) // unless the machine stalled
    {
        ASSERT_EQ(f.menu()->rowAt(f.rowCentre(0)), 0);
        f.pressMenu(f.rowCentre(0), f.rowCentre(0));
        EXPECT_EQ(f.box.getSelectedId(), 1);
        EXPECT_FALSE(f.menu()->isClosing());
    }

    f.settle();
    ASSERT_FLOAT_EQ(f.menu()->getProgress(), 1.0f);
    EXPECT_EQ(f.menu()->getBounds(), juce::Rectangle<int>(20, 54, 150, 3 * 30 + 8));

    f.pressMenu(f.rowCentre(1), f.rowCentre(1).translated(0.0f, 6.0f)); // dragged: no choice
    f.pressMenu(f.rowCentre(2), f.rowCentre(2), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ(f.box.getSelectedId(), 1);
    EXPECT_EQ(f.changes, 0);

    f.pressMenu(f.rowCentre(1), f.rowCentre(1).translated(3.0f, 3.0f));
    EXPECT_EQ(f.box.getSelectedId(), 2);
    EXPECT_EQ(f.changes, 1); // at once, not later
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_TRUE(f.menu()->isClosing());

    f.settle();
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.box.isPopupActive());
    f.openAndSettle();
    EXPECT_NE(f.menu(), nullptr);

    // A press on the box while its menu is open closes the menu.
    f.clickBox();
    f.settle();
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.box.isPopupActive());
}

TEST(KragChoice, KeysMoveChooseAndClose)
{
    ChoiceFixture f;
    f.openAndSettle();
    auto* menu = f.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey))); // no hovered row: JUCE's key
    EXPECT_FALSE(menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    for (int expected : { 1, 2, 2 })
    {
        EXPECT_TRUE(menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
        EXPECT_EQ(menu->getHoverIndex(), expected);
    }
    EXPECT_TRUE(menu->keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(f.box.getSelectedId(), 2);
    f.settle();
    EXPECT_EQ(f.menu(), nullptr);

    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_TRUE(f.menu()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    f.settle();
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.box.isPopupActive());
    EXPECT_EQ(f.box.getSelectedId(), 2);

    f.openAndSettle();
    EXPECT_NE(f.menu(), nullptr);
}

TEST(KragChoice, SingleItemKeepsTheHoverOnItsRow)
{
    ChoiceFixture f({ 20, 20, 150, 30 }, { "Overdrive" });
    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    for (const int key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
    {
        f.menu()->keyPressed(juce::KeyPress(key));
        EXPECT_EQ(f.menu()->getHoverIndex(), 0);
    }
}

// Upward whenever the menu fits above the box, and also when it fits neither way.
TEST(KragChoice, OpensWhereItFits)
{
    struct Row
    {
        juce::Rectangle<int> box;
        int items;
        bool upward;
    };
    const Row rows[] = {
        { { 20, 20, 150, 30 }, 3, false },
        { { 20, 250, 150, 30 }, 3, true },
        { { 20, 120, 150, 30 }, 8, true }, // fits neither way
        { { 300, 120, 80, 30 }, 2, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.box.toString());
        juce::StringArray items;
        for (int i = 0; i < row.items; ++i)
            items.add("Item " + juce::String(i + 1));
        ChoiceFixture f(row.box, items);
        f.openAndSettle();
        ASSERT_NE(f.menu(), nullptr);
        EXPECT_EQ(f.menu()->opensUpwards(), row.upward);
        const auto bounds = f.menu()->getBounds();
        EXPECT_EQ(row.upward ? bounds.getBottom() : bounds.getY(),
                  row.upward ? row.box.getY() - 4 : row.box.getBottom() + 4);
        EXPECT_LE(bounds.getRight(), 400); // a narrow box's menu is widened and kept inside the host
        EXPECT_EQ(bounds.getWidth(), std::max(118, row.box.getWidth()));
    }
}

// Hiding the box removes its menu at once; a dismissal posted by that menu finds a newer menu
// generation and leaves the next menu alone.
TEST(KragChoice, HidingTheBoxDropsItsMenu)
{
    ChoiceFixture f;
    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    f.menu()->requestClose();
    // The close ends (and posts its dismissal) in the timer callback that finds the animation over;
    // the message loop stays still, so the dismissal waits.
    for (int waited = 0; waited < 3000 && f.menu()->isVisible(); ++waited)
    {
        juce::Thread::sleep(1);
        f.menu()->timerCallback();
    }
    ASSERT_FALSE(f.menu()->isVisible());
    f.box.setVisible(false);
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.box.isPopupActive());
    f.box.setVisible(true);
    f.clickBox();
    f.settle();
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_FALSE(f.menu()->isClosing());
}

// A handler that hides its own box deletes the menu while it runs; the menu has closed itself
// before and touches nothing afterwards.
TEST(KragChoice, HandlerMayHideItsOwnBox)
{
    ChoiceFixture f;
    f.box.onChange = [&f] { f.box.setVisible(false); };
    for (const bool byKey : { false, true })
    {
        SCOPED_TRACE(byKey ? "key" : "mouse");
        f.box.setVisible(true);
        f.openAndSettle();
        ASSERT_NE(f.menu(), nullptr);
        const int row = f.box.getSelectedId() == 3 ? 1 : 2;
        if (byKey)
        {
            auto* menu = f.menu();
            menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
            if (row == 1)
                menu->keyPressed(juce::KeyPress(juce::KeyPress::upKey));
            menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        }
        else
        {
            f.pressMenu(f.rowCentre(row), f.rowCentre(row));
        }
        EXPECT_EQ(f.box.getSelectedId(), row + 1);
        EXPECT_FALSE(f.box.isVisible());
        EXPECT_EQ(f.menu(), nullptr);
        EXPECT_EQ(f.host.getNumChildComponents(), 1);
        f.settle();
        EXPECT_FALSE(f.box.isPopupActive());
    }
}

// JUCE marks the menu active before it asks for the popup; a request that opens nothing must
// clear the mark, or the box never opens again.
TEST(KragChoice, BoxThatCannotOpenStaysAlive)
{
    juce::LookAndFeel_V4 foreign;
    struct Row
    {
        const char* why;
        std::function<void(ChoiceFixture&)> breakIt;
        std::function<void(ChoiceFixture&)> mendIt;
    };
    const Row rows[] = {
        { "parent disabled", [](ChoiceFixture& f) { f.host.setEnabled(false); },
          [](ChoiceFixture& f) { f.host.setEnabled(true); } },
        { "no items", [](ChoiceFixture& f) { f.box.clear(juce::dontSendNotification); },
          [](ChoiceFixture& f) { f.box.addItem("Standard", 1); } },
        { "foreign look-and-feel", [&foreign](ChoiceFixture& f) { f.box.setLookAndFeel(&foreign); },
          [](ChoiceFixture& f) { f.box.setLookAndFeel(nullptr); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.why);
        ChoiceFixture f;
        row.breakIt(f);
        // Return asks for the popup whatever the box's state; JUCE marks the menu active first.
        EXPECT_TRUE(f.box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        EXPECT_TRUE(f.box.isPopupActive());
        pump(20);
        EXPECT_EQ(f.menu(), nullptr);
        EXPECT_FALSE(f.box.isPopupActive());

        row.mendIt(f);
        f.openAndSettle();
        EXPECT_NE(f.menu(), nullptr);
        f.box.setLookAndFeel(nullptr);
    }
}

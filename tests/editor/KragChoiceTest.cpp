#include "editor/widgets/KragChoice.h"
#include "editor/look/KragLookAndFeel.h"
#include "EditorDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// A host standing in for the panel, in a window of its own: a choice box in it, drawn by the
// panel's look-and-feel. Every press, drag and key reaches the box and its menu through the window.
struct ChoiceFixture
{
    KragLookAndFeel lookAndFeel;
    juce::Component host;
    KragChoice box;
    std::vector<LocalizedChoice> choices;
    int changes = 0;
    std::unique_ptr<editor_driver::Window> window;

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
        window = std::make_unique<editor_driver::Window>(host);
    }
    ~ChoiceFixture()
    {
        window.reset();
        host.setLookAndFeel(nullptr);
    }

    ChoiceMenu* menu() const { return box.getMenu(); }

    // Until a posted popup request has run and the menu has finished growing, or has closed and
    // been dismissed (the animation takes 150 ms).
    void settle()
    {
        editor_driver::Window::waitUntil([this] {
            return menu() == nullptr ? !box.isPopupActive() : !menu()->isClosing() && menu()->getProgress() >= 1.0f;
        });
    }
    void clickBox() { window->clickOn(box); }
    void openAndSettle()
    {
        clickBox();
        settle();
    }
    void key(int code, juce::ModifierKeys mods = {}) { window->key(juce::KeyPress(code, mods, 0)); }
    // The centre of a row in menu coordinates, and where that is in the window.
    juce::Point<float> rowCentre(int row) const
    {
        return { 40.0f, float(4 + row * menu()->getRowHeight() + menu()->getRowHeight() / 2) };
    }
    juce::Point<float> onMenu(juce::Point<float> inMenu) { return window->top().getLocalPoint(menu(), inMenu); }
    // A press on the menu at `at`, moved to `releaseAt` (menu coordinates) and released there.
    // Returns how far the menu had grown when the button went up: only its timer grows it, and
    // the message loop does not run between this read and the release.
    float pressMenu(juce::Point<float> at, juce::Point<float> releaseAt,
                    juce::ModifierKeys button = editor_driver::leftButton)
    {
        const auto to = onMenu(releaseAt);
        window->press(onMenu(at), button);
        if (releaseAt != at)
            window->dragTo(to, 3);
        const float progressAtRelease = menu() != nullptr ? menu()->getProgress() : 0.0f;
        window->release();
        window->settle();
        return progressAtRelease;
    }
};
} // namespace

// The mouse chooses a row only on a plain click once the menu is almost open; afterwards the
// menu closes itself and the box opens again.
TEST(KragChoice, MouseChoosesOnceTheMenuIsOpen)
{
    ChoiceFixture f;
    f.clickBox();
    ASSERT_TRUE(editor_driver::Window::waitUntil([&f] { return f.menu() != nullptr; }));
    EXPECT_TRUE(f.box.isPopupActive());
    EXPECT_FALSE(f.menu()->opensUpwards());
    EXPECT_EQ(f.menu()->getComponentID(), "tg-choice-menu");

    // A click on a row while the menu is still growing chooses nothing. Row 0 holds the item
    // already selected, so a click that does choose it only closes the menu.
    ASSERT_TRUE(editor_driver::Window::waitUntil([&f] { return f.menu()->getProgress() >= 0.4f; }));
    ASSERT_EQ(f.menu()->rowAt(f.rowCentre(0)), 0);
    if (f.pressMenu(f.rowCentre(0), f.rowCentre(0)) < ChoiceMenu::chooseFromProgress)
    {
        ASSERT_NE(f.menu(), nullptr);
        EXPECT_FALSE(f.menu()->isClosing());
    }
    else // the machine was too slow to click before the menu had grown: it chose and closes
    {
        f.settle();
        f.openAndSettle();
    }
    EXPECT_EQ(f.box.getSelectedId(), 1);

    f.settle();
    ASSERT_NE(f.menu(), nullptr);
    ASSERT_FLOAT_EQ(f.menu()->getProgress(), 1.0f);
    EXPECT_EQ(f.menu()->getBounds(), juce::Rectangle<int>(20, 54, 150, 3 * 30 + 8));

    f.pressMenu(f.rowCentre(1), f.rowCentre(1).translated(0.0f, 6.0f)); // dragged: no choice
    f.pressMenu(f.rowCentre(2), f.rowCentre(2), editor_driver::rightButton);
    EXPECT_EQ(f.box.getSelectedId(), 1);
    EXPECT_EQ(f.changes, 0);
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_FALSE(f.menu()->isClosing());

    f.pressMenu(f.rowCentre(1), f.rowCentre(1).translated(2.0f, 2.0f)); // a wobble is still a click
    EXPECT_EQ(f.box.getSelectedId(), 2);
    EXPECT_EQ(f.changes, 1); // at once, not later
    EXPECT_TRUE(f.menu() == nullptr || f.menu()->isClosing()); // a slow machine may have ended the close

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
    ASSERT_NE(f.menu(), nullptr);
    EXPECT_TRUE(f.menu()->hasKeyboardFocus(false));
    f.key(juce::KeyPress::returnKey); // no hovered row: nothing to choose
    f.key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(f.menu()->getHoverIndex(), -1);
    EXPECT_FALSE(f.menu()->isClosing());
    EXPECT_EQ(f.box.getSelectedId(), 1);
    for (int expected : { 1, 2, 2 })
    {
        f.key(juce::KeyPress::downKey);
        EXPECT_EQ(f.menu()->getHoverIndex(), expected);
    }
    f.key(juce::KeyPress::upKey);
    f.key(juce::KeyPress::returnKey);
    EXPECT_EQ(f.box.getSelectedId(), 2);
    f.settle();
    EXPECT_EQ(f.menu(), nullptr);

    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    f.key(juce::KeyPress::escapeKey);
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
        f.key(key);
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

// Hiding the box removes its menu at once, open or closed with its dismissal still on its way; a
// dismissal posted by a dropped menu leaves the next menu alone.
TEST(KragChoice, HidingTheBoxDropsItsMenu)
{
    ChoiceFixture f;
    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    f.box.setVisible(false); // its page is left while the menu is open
    EXPECT_EQ(f.menu(), nullptr);
    EXPECT_FALSE(f.box.isPopupActive());
    EXPECT_EQ(f.host.getNumChildComponents(), 1);
    f.box.setVisible(true);

    // The close ends in the timer callback that finds the animation over: the menu hides, then
    // posts its dismissal. An update posted when it hides hides the box before the dismissal runs.
    f.openAndSettle();
    ASSERT_NE(f.menu(), nullptr);
    struct HideOnClose : juce::ComponentListener
    {
        explicit HideOnClose(KragChoice& b)
            : box(&b)
        {
        }
        void componentVisibilityChanged(juce::Component& menu) override
        {
            if (!menu.isVisible())
                juce::MessageManager::callAsync([b = box] {
                    if (b != nullptr)
                        b->setVisible(false);
                });
        }
        juce::Component::SafePointer<KragChoice> box;
    } hideOnClose(f.box);
    f.menu()->addComponentListener(&hideOnClose);
    f.key(juce::KeyPress::escapeKey);
    ASSERT_TRUE(editor_driver::Window::waitUntil([&f] { return !f.box.isVisible(); }));
    EXPECT_EQ(f.menu(), nullptr);
    f.settle();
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
            f.key(juce::KeyPress::downKey);
            if (row == 1)
                f.key(juce::KeyPress::upKey);
            f.key(juce::KeyPress::returnKey);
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
    // The press that asks for the popup also disables the box's page, before the request runs.
    struct DisableOnPress : juce::MouseListener
    {
        juce::Component* page = nullptr;
        void mouseDown(const juce::MouseEvent&) override
        {
            if (page != nullptr)
                page->setEnabled(false);
        }
    };
    DisableOnPress disableOnPress;
    struct Row
    {
        const char* why;
        std::function<void(ChoiceFixture&)> breakIt;
        std::function<void(ChoiceFixture&)> mendIt;
    };
    const Row rows[] = {
        { "page disabled by the press",
          [&disableOnPress](ChoiceFixture& f) {
              disableOnPress.page = &f.host;
              f.box.addMouseListener(&disableOnPress, true);
          },
          [&disableOnPress](ChoiceFixture& f) {
              f.box.removeMouseListener(&disableOnPress);
              f.host.setEnabled(true);
          } },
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
        f.clickBox();
        f.settle();
        EXPECT_EQ(f.menu(), nullptr);
        EXPECT_FALSE(f.box.isPopupActive());

        row.mendIt(f);
        f.openAndSettle();
        EXPECT_NE(f.menu(), nullptr);
        f.box.setLookAndFeel(nullptr);
    }
}

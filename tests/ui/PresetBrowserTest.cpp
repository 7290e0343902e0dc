#include "editor/look/Style.h"
#include "ui/presets/FactoryCatalogue.h"
#include "ui/presets/PresetBrowserComponent.h"
#include "../editor/EditorDriver.h"
#include "ui/BrowserProbe.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tg::ui::PresetBrowserComponent;
using tg::ui::UiLanguage;

namespace
{
// A browser over the full catalogue, shown at the design size in a window of its own, recording
// every callback. Clicks, keys and the wheel reach it through the window.
struct BrowserFixture
{
    BrowserFixture()
        : browser(style)
    {
        browser.setCategories(tg::ui::buildFactoryCatalogue());
        browser.setBounds(0, 0, 1000, 660);
        browser.onPresetHighlighted = [this](int i) { calls.push_back("highlight " + juce::String(i)); };
        browser.onPresetChosen = [this](int i) { calls.push_back("choose " + juce::String(i)); };
        browser.onCancel = [this] { calls.push_back("cancel"); };
        browser.onAuditionToggled = [this](int i) { calls.push_back("audition " + juce::String(i)); };
        browser.onSavePreset = [this] { calls.push_back("save"); };
        browser.onOpenPreset = [this] { calls.push_back("open"); };
        window = std::make_unique<editor_driver::Window>(browser);
        open();
    }

    // As the editor opens it: shown, with the keyboard focus.
    void open()
    {
        browser.setVisible(true);
        browser.grabKeyboardFocus();
    }
    void click(float x, float y) { window->click({ x, y }); }
    void doubleClick(float x, float y) { window->doubleClick({ x, y }); }
    void key(int code, juce::ModifierKeys modifiers = {}) { window->key(juce::KeyPress(code, modifiers, 0)); }
    void wheel(float x, float y, float deltaY) { window->wheel({ x, y }, deltaY); }
    // The list at rest at `value`.
    void at(float value)
    {
        BrowserProbe::scrollPosition(browser) = BrowserProbe::scrollTarget(browser) = value;
        browser.stopTimer();
    }

    juce::String takeCalls()
    {
        juce::StringArray joined;
        for (const auto& c : calls)
            joined.add(c);
        calls.clear();
        return joined.joinIntoString(", ");
    }

    tg::ui::Style style;
    PresetBrowserComponent browser;
    std::vector<juce::String> calls;
    std::unique_ptr<editor_driver::Window> window;
};

// The design-space centre of list row n with the list at rest at `scroll`.
float rowCentreY(int n, float scroll) { return 99.0f + 51.0f * (static_cast<float>(n) - scroll) + 24.0f; }
} // namespace

TEST(PresetBrowser, RowsZonesAndSelectionScroll)
{
    BrowserFixture f;
    auto& b = f.browser;
    ASSERT_EQ(BrowserProbe::rows(b).size(), 26u);
    EXPECT_TRUE(BrowserProbe::rows(b)[0].header);
    EXPECT_EQ(BrowserProbe::rows(b)[3].preset, 2);
    EXPECT_EQ(b.findPresetRow(5, 3), 19); // "MM / Five String"
    EXPECT_EQ(b.selectedIndex(), 0);
    EXPECT_EQ(BrowserProbe::highlightedCategory(b), 0);

    // What a click at each place does, in order, with the list at rest at the top.
    struct ZoneRow
    {
        float x, y;
        const char* calls;
        int highlightedCategory;
    };
    // clang-format off
    const ZoneRow zones[] = {
        { 800, 100, "save", 0 },        { 829.9f, 129.9f, "save", 0 },
        { 830, 110, "", 0 },            { 842, 100, "open", 0 },
        { 714, 498, "choose 0", 0 },    { 602, 531, "cancel", 0 },
        { 570, 510, "", 0 },            // audition without isPresetAvailable
        { 200, 98 + 62 * 6 + 57, "", 6 }, { 106, 98, "", 0 }, // category rows
        { 200, 98 + 62 * 7, "", 0 },    { 300, 110, "", 0 }, // below the categories; a header row
        { 522, 99 + 51 * 7 + 1, "highlight 3", 2 }, { 300, 150, "highlight 0", 0 }, // preset rows 7 and 1
        { 300, 506.9f, "", 0 },         // the gap between rows 7 and 8
    };
    // clang-format on
    for (const auto& z : zones)
    {
        SCOPED_TRACE(juce::String(z.x) + ", " + juce::String(z.y));
        f.at(0.0f);
        f.click(z.x, z.y);
        EXPECT_EQ(f.takeCalls(), z.calls);
        EXPECT_EQ(BrowserProbe::highlightedCategory(b), z.highlightedCategory);
        if (!b.isVisible())
            f.open();
    }
    b.isPresetAvailable = [](int index) { return index >= 0 && index < 19; };
    f.click(570, 510);
    EXPECT_EQ(f.takeCalls(), "audition 0");

    // The list moves only as far as needed to show the selection: the selected row ends up at
    // the bottom when it was below, at the top when it was above, and stays when it was shown.
    f.click(150, 98 + 62 * 5 + 20); // "Bass": rows 15 (header) to 23
    f.wheel(400, 300, 10.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 0.0f);
    f.key(juce::KeyPress::downKey); // row 16
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 9.0f);
    EXPECT_TRUE(b.isTimerRunning());
    f.key(juce::KeyPress::upKey); // wraps to row 23
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 16.0f);
    f.wheel(400, 300, -1.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 23.0f);
    f.key(juce::KeyPress::downKey); // wraps to row 16
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 16.0f);
    f.key(juce::KeyPress::downKey); // row 17, shown
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 16.0f);
    EXPECT_EQ(f.takeCalls(), "highlight 6, highlight 15, highlight 6, highlight 7");

    // The animation eases toward the target and stops there.
    EXPECT_TRUE(editor_driver::Window::waitUntil([&b] { return !b.isTimerRunning(); }));
    EXPECT_EQ(BrowserProbe::scrollPosition(b), 16.0f);
}

TEST(PresetBrowser, MouseKeysAndWheel)
{
    BrowserFixture f;
    auto& b = f.browser;
    const auto categoryAt = [](int category) { return 98.0f + 62.0f * static_cast<float>(category) + 20.0f; };

    // A category click highlights it and brings its header to the top; the selection stays.
    f.click(150, categoryAt(5));
    EXPECT_EQ(BrowserProbe::highlightedCategory(b), 5);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 15.0f);
    EXPECT_EQ(b.selectedIndex(), 0);
    f.key(juce::KeyPress::downKey); // position 0 of the highlighted category
    EXPECT_EQ(b.selectedIndex(), 6);
    f.key(juce::KeyPress::upKey);
    EXPECT_EQ(b.selectedIndex(), 15); // wraps to the category's last preset
    f.key(juce::KeyPress::downKey);
    EXPECT_EQ(b.selectedIndex(), 6);
    EXPECT_EQ(f.takeCalls(), "highlight 6, highlight 15, highlight 6");

    f.click(150, categoryAt(1)); // "T / Bridge": one preset
    f.key(juce::KeyPress::downKey);
    f.key(juce::KeyPress::downKey);
    EXPECT_EQ(b.selectedIndex(), 2);
    EXPECT_EQ(f.takeCalls(), "highlight 2");
    f.click(150, categoryAt(0));
    f.key(juce::KeyPress::leftKey);
    EXPECT_EQ(BrowserProbe::highlightedCategory(b), 6);
    f.key(juce::KeyPress::rightKey);
    EXPECT_EQ(BrowserProbe::highlightedCategory(b), 0);
    EXPECT_EQ(b.selectedIndex(), 2);
    f.key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    f.key(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier);
    f.key('a');
    EXPECT_EQ(b.selectedIndex(), 2);
    EXPECT_EQ(f.takeCalls(), "");
    EXPECT_TRUE(b.isVisible());

    // The wheel scrolls only over the list column, within the rows.
    f.at(0.0f);
    f.wheel(150, 300, -1.0f);
    f.wheel(700, 300, -1.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 0.0f);
    f.wheel(400, 300, -1.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 7.0f);
    for (int i = 0; i < 5; ++i)
        f.wheel(400, 300, -1.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 25.0f);
    f.wheel(400, 300, 10.0f);
    EXPECT_EQ(BrowserProbe::scrollTarget(b), 0.0f);

    // Without isPresetAvailable the audition button is dead, to the mouse and to Space.
    f.at(0.0f);
    f.click(575, 515);
    f.key(juce::KeyPress::spaceKey);
    EXPECT_EQ(f.takeCalls(), "");
    b.isPresetAvailable = [](int index) { return index >= 0; };
    f.click(575, 515);
    f.key(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier);
    f.click(815, 115);
    f.click(857, 115);
    f.click(300, 530);                 // inside the box, on no zone
    f.click(300, rowCentreY(0, 0.0f)); // a header row
    EXPECT_EQ(f.takeCalls(), "audition 2, audition 2, save, open");
    EXPECT_TRUE(b.isVisible());

    // A double-click selects, then chooses and hides; a click outside the box cancels.
    f.doubleClick(300, rowCentreY(1, 0.0f));
    EXPECT_EQ(f.takeCalls(), "highlight 0, choose 0");
    EXPECT_FALSE(b.isVisible());
    f.open();
    f.click(100, 300);
    EXPECT_EQ(f.takeCalls(), "cancel");
    EXPECT_FALSE(b.isVisible());
    f.open();
    f.click(800, 510); // CONFIRM
    f.open();
    f.click(650, 510); // CANCEL
    f.open();
    f.key(juce::KeyPress::returnKey);
    f.open();
    f.key(juce::KeyPress::escapeKey);
    EXPECT_EQ(f.takeCalls(), "choose 0, cancel, choose 0, cancel");

    // A selection that resolves to no preset chooses nothing and auditions -1.
    f.open();
    BrowserProbe::selectedPreset(b) = 7;
    f.key(juce::KeyPress::returnKey);
    f.click(800, 510);
    b.isPresetAvailable = [](int) { return true; };
    f.key(juce::KeyPress::spaceKey);
    EXPECT_EQ(f.takeCalls(), "audition -1");
    EXPECT_TRUE(b.isVisible());
}

#include "editor/look/Style.h"
#include "ui/presets/FactoryCatalogue.h"
#include "ui/presets/PresetBrowserComponent.h"

#include <gtest/gtest.h>

#include <vector>

using tg::ui::BrowserZone;
using tg::ui::PresetBrowserComponent;
using tg::ui::UiLanguage;

namespace
{
// A browser over the full catalogue, shown at the design size, recording every callback.
struct BrowserFixture
{
    BrowserFixture()
        : browser(style)
    {
        browser.setCategories(tg::ui::buildFactoryCatalogue());
        browser.setBounds(0, 0, 1000, 660);
        browser.setVisible(true);
        browser.onPresetHighlighted = [this](int i) { calls.push_back("highlight " + juce::String(i)); };
        browser.onPresetChosen = [this](int i) { calls.push_back("choose " + juce::String(i)); };
        browser.onCancel = [this] { calls.push_back("cancel"); };
        browser.onAuditionToggled = [this](int i) { calls.push_back("audition " + juce::String(i)); };
        browser.onSavePreset = [this] { calls.push_back("save"); };
        browser.onOpenPreset = [this] { calls.push_back("open"); };
    }

    juce::MouseEvent event(float x, float y, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 { x, y },
                 {},
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &browser,
                 &browser,
                 now,
                 { x, y },
                 now,
                 clicks,
                 false };
    }

    void click(float x, float y, int clicks = 1) { browser.mouseUp(event(x, y, clicks)); }

    bool key(int code, juce::ModifierKeys modifiers = {})
    {
        return browser.keyPressed(juce::KeyPress(code, modifiers, 0));
    }

    void wheel(float x, float y, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        browser.mouseWheelMove(event(x, y), details);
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
};

// The design-space centre of list row n with the list at rest at `scroll`.
float rowCentreY(int n, float scroll) { return 99.0f + 51.0f * (static_cast<float>(n) - scroll) + 24.0f; }
} // namespace

TEST(PresetBrowser, RowsZonesAndSelectionScroll)
{
    BrowserFixture f;
    auto& b = f.browser;
    ASSERT_EQ(b.rows.size(), 26u);
    EXPECT_TRUE(b.rows[0].header);
    EXPECT_EQ(b.rows[3].preset, 2);
    EXPECT_EQ(b.findPresetRow(5, 3), 19); // "MM / Five String"
    EXPECT_EQ(b.selectedIndex(), 0);

    struct ZoneRow
    {
        float x, y;
        BrowserZone zone;
        int row;
    };
    // clang-format off
    const ZoneRow zones[] = {
        { 800, 100, BrowserZone::Save, 0 },   { 829.9f, 129.9f, BrowserZone::Save, 0 },
        { 830, 110, BrowserZone::None, -1 },  { 842, 100, BrowserZone::Open, 0 },
        { 714, 498, BrowserZone::Load, 0 },   { 602, 531, BrowserZone::Cancel, 0 },
        { 570, 510, BrowserZone::None, -1 },  // audition without isPresetAvailable
        { 106, 98, BrowserZone::CategoryRow, 0 }, { 200, 98 + 62 * 6 + 57, BrowserZone::CategoryRow, 6 },
        { 200, 98 + 62 * 7, BrowserZone::None, -1 }, { 300, 110, BrowserZone::None, -1 }, // header row
        { 300, 150, BrowserZone::PresetRow, 1 }, { 522, 99 + 51 * 7 + 1, BrowserZone::PresetRow, 7 },
        { 300, 506.9f, BrowserZone::None, -1 }, // the gap between rows 7 and 8
    };
    // clang-format on
    for (const auto& z : zones)
    {
        SCOPED_TRACE(juce::String(z.x) + ", " + juce::String(z.y));
        const auto hit = b.hitTestBrowser({ z.x, z.y });
        EXPECT_EQ(hit.zone, z.zone);
        EXPECT_EQ(hit.row, z.row);
    }
    b.isPresetAvailable = [](int index) { return index >= 0 && index < 19; };
    EXPECT_EQ(b.hitTestBrowser({ 570, 510 }).zone, BrowserZone::Audition);

    // The list moves only as far as needed to show the selection.
    b.selectPreset(20);
    EXPECT_EQ(b.scrollTarget, 13.0f);
    EXPECT_TRUE(b.isTimerRunning());
    b.selectPreset(3);
    EXPECT_EQ(b.scrollTarget, 3.0f);
    b.selectPreset(9);
    EXPECT_EQ(b.scrollTarget, 3.0f);
    EXPECT_EQ(f.takeCalls(), "highlight 10, highlight 12, highlight 4");
    b.selectPreset(9); // same index: no highlight
    b.selectPreset(4); // a header row
    EXPECT_EQ(f.takeCalls(), "");

    // The animation eases toward the target and stops there.
    b.scrollPosition = 0.0f;
    for (int step = 0; step < 200 && b.isTimerRunning(); ++step)
    {
        b.lastScrollTime -= 16.0;
        b.timerCallback();
    }
    EXPECT_FALSE(b.isTimerRunning());
    EXPECT_EQ(b.scrollPosition, 3.0f);
}

TEST(PresetBrowser, MouseKeysAndWheel)
{
    BrowserFixture f;
    auto& b = f.browser;
    const auto at = [&b](float value) {
        b.scrollPosition = b.scrollTarget = value;
        b.stopTimer();
    };

    // A category click highlights it and brings its header to the top; the selection stays.
    f.click(150, 98 + 62 * 5 + 20);
    EXPECT_EQ(b.highlightedCategory, 5);
    EXPECT_EQ(b.scrollTarget, 15.0f);
    EXPECT_EQ(b.selectedIndex(), 0);
    EXPECT_TRUE(f.key(juce::KeyPress::downKey)); // position 0 of the highlighted category
    EXPECT_EQ(b.selectedIndex(), 6);
    EXPECT_TRUE(f.key(juce::KeyPress::upKey));
    EXPECT_EQ(b.selectedIndex(), 15); // wraps to the category's last preset
    EXPECT_TRUE(f.key(juce::KeyPress::downKey));
    EXPECT_EQ(b.selectedIndex(), 6);
    EXPECT_EQ(f.takeCalls(), "highlight 6, highlight 15, highlight 6");

    b.highlightedCategory = 1; // "T / Bridge": one preset
    EXPECT_TRUE(f.key(juce::KeyPress::downKey));
    EXPECT_TRUE(f.key(juce::KeyPress::downKey));
    EXPECT_EQ(b.selectedIndex(), 2);
    b.highlightedCategory = 0;
    EXPECT_TRUE(f.key(juce::KeyPress::leftKey));
    EXPECT_EQ(b.highlightedCategory, 6);
    EXPECT_TRUE(f.key(juce::KeyPress::rightKey));
    EXPECT_EQ(b.highlightedCategory, 0);
    EXPECT_EQ(b.selectedIndex(), 2);
    EXPECT_FALSE(f.key(juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE(f.key(juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE(f.key('a'));
    f.takeCalls();

    // The wheel scrolls only over the list column, within the rows.
    at(0.0f);
    f.wheel(150, 300, -1.0f);
    f.wheel(700, 300, -1.0f);
    EXPECT_EQ(b.scrollTarget, 0.0f);
    f.wheel(400, 300, -1.0f);
    EXPECT_EQ(b.scrollTarget, 7.0f);
    for (int i = 0; i < 5; ++i)
        f.wheel(400, 300, -1.0f);
    EXPECT_EQ(b.scrollTarget, 25.0f);
    f.wheel(400, 300, 10.0f);
    EXPECT_EQ(b.scrollTarget, 0.0f);

    // Without isPresetAvailable the audition button is dead, to the mouse and to Space.
    at(0.0f);
    f.click(575, 515);
    EXPECT_TRUE(f.key(juce::KeyPress::spaceKey));
    EXPECT_EQ(f.takeCalls(), "");
    b.isPresetAvailable = [](int index) { return index >= 0; };
    f.click(575, 515);
    EXPECT_TRUE(f.key(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier));
    f.click(815, 115);
    f.click(857, 115);
    f.click(300, 530);                 // inside the box, on no zone
    f.click(300, rowCentreY(0, 0.0f)); // a header row
    EXPECT_EQ(f.takeCalls(), "audition 2, audition 2, save, open");
    EXPECT_TRUE(b.isVisible());

    // A double-click selects, then chooses and hides; a click outside the box cancels.
    f.click(300, rowCentreY(1, 0.0f), 2);
    EXPECT_EQ(f.takeCalls(), "highlight 0, choose 0");
    EXPECT_FALSE(b.isVisible());
    b.setVisible(true);
    f.click(100, 300);
    EXPECT_EQ(f.takeCalls(), "cancel");
    EXPECT_FALSE(b.isVisible());
    b.setVisible(true);
    f.click(800, 510); // CONFIRM
    b.setVisible(true);
    f.click(650, 510); // CANCEL
    b.setVisible(true);
    EXPECT_TRUE(f.key(juce::KeyPress::returnKey));
    b.setVisible(true);
    EXPECT_TRUE(f.key(juce::KeyPress::escapeKey));
    EXPECT_EQ(f.takeCalls(), "choose 0, cancel, choose 0, cancel");

    // A selection that resolves to no preset chooses nothing and auditions -1.
    b.setVisible(true);
    b.selectedPreset = 7;
    EXPECT_TRUE(f.key(juce::KeyPress::returnKey));
    f.click(800, 510);
    b.isPresetAvailable = [](int) { return true; };
    EXPECT_TRUE(f.key(juce::KeyPress::spaceKey));
    EXPECT_EQ(f.takeCalls(), "audition -1");
    EXPECT_TRUE(b.isVisible());
}

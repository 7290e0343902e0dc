#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"
#include "processor/StateTestSupport.h"
#include "EditorDriver.h"
#include "PanelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

// The refresh tick redraws only what changed. A window keeps the pixels it was not asked to
// redraw, so after every change the window's picture, built from the regions the editor asked
// to repaint, must equal a whole paint of a freshly opened editor in the same state: a region
// left out, or a drawing cached from an older state, shows up as a difference.
namespace
{
// Which page, tab or effect section a view shows.
struct View
{
    PanelPage page;
    int tab;
    const char* name;
};

const View views[] = {
    { PanelPage::Basic, 0, "basic" },
    { PanelPage::String, 0, "string" },
    { PanelPage::Performance, 0, "performance" },
    { PanelPage::Performance, 1, "keys" },
    { PanelPage::FxAndCab, 0, "drive" },
    { PanelPage::FxAndCab, 1, "mod" },
    { PanelPage::FxAndCab, 2, "delay" },
    { PanelPage::FxAndCab, 3, "reverb" },
    { PanelPage::FxAndCab, 4, "cab" },
    { PanelPage::FxAndCab, 5, "output" },
};

void show(TavoPanel& panel, const View& view)
{
    panel.showPage(view.page);
    if (view.page == PanelPage::Performance)
        panel.showPerformanceTab(view.tab);
    if (view.page == PanelPage::FxAndCab)
        panel.showFxSection(view.tab);
}

juce::Image blankScreen(juce::Rectangle<int> bounds)
{
    return juce::Image(juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
}

// Where two pictures of one size and format differ: empty when they are the same.
juce::Rectangle<int> differences(const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> found;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(pa.getLinePointer(y), pb.getLinePointer(y), static_cast<size_t>(a.getWidth() * pa.pixelStride))
            != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (pa.getPixelColour(x, y) != pb.getPixelColour(x, y))
                    found = found.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : found.getUnion({ x, y, 1, 1 });
    return found;
}

// An editor at `scale` times the design size in a host's window, whose picture is kept from the
// regions the editor asks to redraw.
struct RefreshFixture
{
    explicit RefreshFixture(float windowScale)
        : scale(windowScale)
    {
        harness.prepare(48000.0, 128);
        editor = open();
        window = std::make_unique<editor_driver::Window>(*editor);
        screen = blankScreen(editor->getLocalBounds());
        window->paintRepaints(screen);
    }

    // A newly opened editor on the same instrument, showing `view` when given.
    std::unique_ptr<juce::AudioProcessorEditor> open(const View* view = nullptr)
    {
        std::unique_ptr<juce::AudioProcessorEditor> opened(harness.processor().createEditor());
        auto& openedPanel = dynamic_cast<TavoEditor&>(*opened).getPanel();
        PanelProbe::tooltipWindow(openedPanel).setMillisecondsBeforeTipAppears(1 << 30);
        opened->setSize(juce::roundToInt(TavoPanel::designWidth * scale),
                        juce::roundToInt(TavoPanel::designHeight * scale));
        if (view != nullptr)
            show(openedPanel, *view);
        return opened;
    }

    TavoPanel& panel() { return dynamic_cast<TavoEditor&>(*editor).getPanel(); }

    // One refresh tick, then the window paints what it was asked to redraw.
    void tick()
    {
        editor_driver::Window::runPending();
        panel().timerCallback();
        editor_driver::Window::runPending();
        window->paintRepaints(screen);
    }

    // The same editor painted whole.
    juce::Image wholePaint()
    {
        auto image = blankScreen(editor->getLocalBounds());
        juce::Graphics g(image);
        window->top().paintEntireComponent(g, true);
        return image;
    }

    // A fresh editor showing `view`, painted whole after its first tick.
    juce::Image freshPaint(const View& view)
    {
        // An editor opening or closing changes the process's default look-and-feel, which asks
        // every window to redraw whole; that redraw would hide what this editor's own refresh
        // failed to ask for, so the window keeps only what it had been asked before.
        auto& peer = static_cast<editor_driver::HeadlessPeer&>(*window->top().getPeer());
        const auto asked = peer.dirty;
        auto image = blankScreen(editor->getLocalBounds());
        {
            auto fresh = open(&view);
            dynamic_cast<TavoEditor&>(*fresh).getPanel().timerCallback();
            juce::Graphics g(image);
            fresh->paintEntireComponent(g, true);
        }
        editor_driver::Window::runPending();
        peer.dirty = asked;
        return image;
    }

    void play(const juce::MidiBuffer& midi, int blocks)
    {
        harness.processBlock(harness.blockSize(), midi);
        for (int i = 1; i < blocks; ++i)
            harness.processBlock(harness.blockSize());
    }

    float scale;
    ScopedSettingsHome home;
    ProcessorHarness harness { 48000.0, 128, false };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<editor_driver::Window> window;
    juce::Image screen;
};
} // namespace

// Every parameter, changed through the host on every page, tab and effect section: the window's
// picture after the next tick equals the editor painted whole, and at the end of each view a
// fresh editor's.
TEST(PanelRefresh, HostChangesRepaintEveryPixelTheyMove)
{
    RefreshFixture fixture(1.0f);
    auto& parameters = fixture.harness.processor().getParameters();
    for (const auto& view : views)
    {
        SCOPED_TRACE(view.name);
        show(fixture.panel(), view);
        fixture.tick();
        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            ASSERT_NE(ranged, nullptr);
            SCOPED_TRACE(ranged->getParameterID().toStdString());
            const float before = parameter->getValue();
            parameter->setValueNotifyingHost(before < 0.5f ? juce::jmin(1.0f, before + 0.6f) : before - 0.55f);
            fixture.tick();
            ASSERT_EQ(differences(fixture.screen, fixture.wholePaint()).toString(), "0 0 0 0");
        }
        EXPECT_EQ(differences(fixture.screen, fixture.freshPaint(view)).toString(), "0 0 0 0");
    }
}

// Notes sound and stop: the meters and the voice dots on the neck follow at the next tick, at
// the design size, at one and a half times it and at twice it.
TEST(PanelRefresh, MetersAndVoicesRepaintAsTheyMove)
{
    for (float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE(scale);
        RefreshFixture fixture(scale);
        for (const auto& view : { views[0], views[9] })
        {
            SCOPED_TRACE(view.name);
            show(fixture.panel(), view);
            fixture.tick();

            juce::MidiBuffer chord;
            for (int note : { 40, 47, 52, 56 })
                chord.addEvent(ProcessorHarness::noteOn(1, note, 110), 0);
            fixture.play(chord, 8);
            fixture.tick();
            EXPECT_EQ(differences(fixture.screen, fixture.freshPaint(view)).toString(), "0 0 0 0") << "notes sounding";

            fixture.play({}, 40);
            fixture.tick();
            EXPECT_EQ(differences(fixture.screen, fixture.freshPaint(view)).toString(), "0 0 0 0") << "notes ringing";

            juce::MidiBuffer release;
            for (int note : { 40, 47, 52, 56 })
                release.addEvent(ProcessorHarness::noteOff(1, note), 0);
            fixture.play(release, 400);
            fixture.tick();
            EXPECT_EQ(differences(fixture.screen, fixture.freshPaint(view)).toString(), "0 0 0 0") << "notes released";
        }
    }
}

namespace
{
const auto& basicView = views[0];
const auto& keysView = views[3];
const auto& outputView = views[9];

juce::MidiBuffer notes(std::initializer_list<int> keys, bool on)
{
    juce::MidiBuffer midi;
    for (int note : keys)
        midi.addEvent(on ? ProcessorHarness::noteOn(1, note, 110) : ProcessorHarness::noteOff(1, note), 0);
    return midi;
}

float meterDecibels(TavoProcessor& processor) { return 20.0f * std::log10(processor.published().peakLevel.load()); }

// The Peak readout shows "-inf dB".
bool meterReadsSilence(TavoProcessor& processor) { return !(meterDecibels(processor) > -59.9f); }

// Whether the neck shows a dot for the voice in slot 0: the level the drawing still marks.
bool firstVoiceShown(TavoProcessor& processor)
{
    const auto& voice = processor.published().voiceDisplay[0];
    return voice.note.load() >= 0 && voice.level.load() >= 0.0001f;
}

// A host restore of the instrument as it is, under another preset name and no factory preset.
void restoreNamed(TavoProcessor& processor, const char* name)
{
    auto tree = state_test::stateTree(processor);
    tree.setProperty("presetIndex", -1, nullptr);
    tree.setProperty("presetName", name, nullptr);
    state_test::restore(processor, state_test::blockOf(tree));
}

// One thing the panel shows moves while everything else it shows stays as it was.
struct LoneChange
{
    const char* name;
    const View& view;
    std::function<void(RefreshFixture&)> before, change;
};

const LoneChange loneChanges[] = {
    { "one held note decays: the peak alone falls", outputView,
      [](RefreshFixture& f) { f.play(notes({ 40 }, true), 100); },
      [](RefreshFixture& f) {
          f.play({}, 100);
          EXPECT_EQ(f.harness.processor().published().activeVoiceCount.load(), 1);
      } },
    { "a released chord falls silent, then its voices end: the count alone falls", outputView,
      [](RefreshFixture& f) {
          f.play(notes({ 40, 47, 52, 56 }, true), 8);
          f.tick(); // the panel counts the chord while it sounds
          f.play(notes({ 40, 47, 52, 56 }, false), 100);
          ASSERT_TRUE(meterReadsSilence(f.harness.processor()));
          ASSERT_FALSE(firstVoiceShown(f.harness.processor()));
          ASSERT_EQ(f.harness.processor().published().activeVoiceCount.load(), 4);
      },
      [](RefreshFixture& f) {
          for (int i = 0; i < 2000 && f.harness.processor().published().activeVoiceCount.load() > 0; ++i)
              f.play({}, 1);
          ASSERT_EQ(f.harness.processor().published().activeVoiceCount.load(), 0);
      } },
    { "a key typed into a string's field takes technique key 10", keysView,
      [](RefreshFixture& f) { f.harness.set("allocationMode", 1.0f); },
      [](RefreshFixture& f) {
          auto& field = panel_test::widget<juce::TextEditor>(f.panel(), "tg-keyswitch-0");
          f.window->clickOn(field);
          ASSERT_TRUE(field.hasKeyboardFocus(true));
          f.window->type("10");
          f.window->pressReturn();
          f.window->click(panel_test::focusElsewhere);
          ASSERT_EQ(f.harness.processor().keySwitchWord().load() & 0x3f, 10u);
      } },
    { "a note that no meter reads is let go: its dot alone turns from held to ringing", basicView,
      [](RefreshFixture& f) {
          f.harness.set("outputDb", -36.0f);
          f.play(notes({ 40 }, true), 40);
          ASSERT_FALSE(meterReadsSilence(f.harness.processor()));
          // Well below the readout's floor, so that the release's own contact noise stays below it.
          for (int i = 0; i < 4000 && !(meterDecibels(f.harness.processor()) < -70.0f); ++i)
              f.play({}, 1);
          ASSERT_LT(meterDecibels(f.harness.processor()), -70.0f);
          ASSERT_TRUE(firstVoiceShown(f.harness.processor()));
      },
      [](RefreshFixture& f) {
          auto& processor = f.harness.processor();
          // The release reaches the voice after the pre-pick look-ahead.
          f.play(notes({ 40 }, false), 1);
          for (int i = 0; i < 400 && processor.published().voiceDisplay[0].held.load(); ++i)
              f.play({}, 1);
          ASSERT_FALSE(processor.published().voiceDisplay[0].held.load());
          ASSERT_TRUE(firstVoiceShown(processor));
          ASSERT_TRUE(meterReadsSilence(processor));
          ASSERT_EQ(processor.published().activeVoiceCount.load(), 1);
      } },
    { "a host restores the same instrument under another preset name", basicView,
      [](RefreshFixture& f) {
          restoreNamed(f.harness.processor(), "Glass Harbour");
          f.harness.set("decay", 2.5f); // a change the panel redraws for in any case
      },
      [](RefreshFixture& f) { restoreNamed(f.harness.processor(), "Iron Orchard"); } },
};
} // namespace

// Each value the panel shows, changing while nothing else shown changes, is redrawn at the next
// tick: the window's picture then equals a freshly opened editor's.
TEST(PanelRefresh, EachShownValueRepaintsWhenItAloneChanges)
{
    for (const auto& lone : loneChanges)
    {
        SCOPED_TRACE(lone.name);
        RefreshFixture fixture(1.0f);
        show(fixture.panel(), lone.view);
        fixture.tick();
        lone.before(fixture);
        if (::testing::Test::HasFatalFailure())
            return;
        fixture.tick();
        const auto freshBefore = fixture.freshPaint(lone.view);
        ASSERT_EQ(differences(fixture.screen, freshBefore).toString(), "0 0 0 0") << "before the change";
        lone.change(fixture);
        if (::testing::Test::HasFatalFailure())
            return;
        fixture.tick();
        const auto freshAfter = fixture.freshPaint(lone.view);
        ASSERT_NE(differences(freshBefore, freshAfter).toString(), "0 0 0 0") << "the change shows nothing";
        EXPECT_EQ(differences(fixture.screen, freshAfter).toString(), "0 0 0 0");
    }
}

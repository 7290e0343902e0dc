#include "editor/panel/TavoEditor.h"
#include "editor/panel/TavoPanel.h"
#include "harness/HeapInUse.h"
#include "harness/ProcessorHarness.h"
#include "harness/ScopedSettingsHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// One copy of the CJK face alone is 4 MB.
constexpr std::size_t allowedGrowth = 1u << 20;

std::unique_ptr<juce::AudioProcessorEditor> openAndPaint(ProcessorHarness& harness)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    auto& panel = dynamic_cast<TavoEditor&>(*editor).getPanel();
    for (int page = 0; page < 4; ++page)
    {
        panel.showPage(static_cast<PanelPage>(page));
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    }
    return editor;
}
} // namespace

// Hosts open and close the window all day: an editor that has painted, in a language that draws
// from the CJK face, leaves nothing behind once it is closed, however often it was opened.
TEST(EditorLifetime, OpeningAndClosingPaintedEditorsDoesNotGrowTheHeap)
{
    ScopedSettingsHome home;
    home.write("{\"language\": \"ja\"}");
    ProcessorHarness harness(48000.0, 128, false);

    const auto openPaintClose = [&harness] { openAndPaint(harness); };

    // The first editors fill what is made once per process (the shared faces, JUCE's caches).
    for (int i = 0; i < 3; ++i)
        openPaintClose();
    const auto before = heapBytesInUse();
    constexpr int cycles = 20;
    for (int i = 0; i < cycles; ++i)
        openPaintClose();
    const auto after = heapBytesInUse();

    EXPECT_LT(after, before + allowedGrowth)
        << "grew by " << (after - before) / 1024 << " KiB over " << cycles << " editors";
}

// Two windows of the instrument (two instances in a host) draw with the very same faces: the
// second editor makes no copy of the font files.
TEST(EditorLifetime, TwoOpenEditorsShareTheEmbeddedFaces)
{
    ScopedSettingsHome home;
    ProcessorHarness harness(48000.0, 128, false);
    ProcessorHarness secondInstance(48000.0, 128, false);
    const auto first = openAndPaint(harness);
    const auto second = openAndPaint(secondInstance);
    const auto& a = dynamic_cast<KragLookAndFeel&>(dynamic_cast<TavoEditor&>(*first).getPanel().getLookAndFeel());
    const auto& b = dynamic_cast<KragLookAndFeel&>(dynamic_cast<TavoEditor&>(*second).getPanel().getLookAndFeel());
    ASSERT_NE(a.cjkTypeface, nullptr);
    EXPECT_EQ(a.cjkTypeface, b.cjkTypeface);
    EXPECT_EQ(a.textTypeface, b.textTypeface);
    EXPECT_EQ(a.lightTypeface, b.lightTypeface);
    EXPECT_EQ(a.latinTypeface, b.latinTypeface);
    EXPECT_EQ(a.latinBoldTypeface, b.latinBoldTypeface);
}

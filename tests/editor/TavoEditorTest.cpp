/*
 * Creates the plugin's editor through the processor, as a host would, and checks its opening size
 * and the limits of its constrainer. It then sends a list of requested sizes through that
 * constrainer and checks that the editor ends up inside the limits and on the design's aspect,
 * whatever was asked.
 */
#include "editor/panel/TavoEditor.h"
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// The window opens at the design size and only scales: any size a user or host asks for keeps
// the 1000:660 aspect within half and double the design.
TEST(TavoEditor, OpensAtDesignSizeAndScalesWithFixedAspect)
{
    ProcessorHarness harness(48000.0, 128, false);
    std::unique_ptr<juce::AudioProcessorEditor> editor(harness.processor().createEditor());
    ASSERT_NE(dynamic_cast<TavoEditor*>(editor.get()), nullptr);
    EXPECT_EQ(editor->getWidth(), 1000);
    EXPECT_EQ(editor->getHeight(), 660);
    EXPECT_TRUE(editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1000.0 / 660.0);
    EXPECT_EQ(constrainer->getMinimumWidth(), 500);
    EXPECT_EQ(constrainer->getMinimumHeight(), 330);
    EXPECT_EQ(constrainer->getMaximumWidth(), 2000);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1320);

    struct Request
    {
        int width;
        int height;
    };
    const Request requests[] = { { 1500, 990 }, { 1500, 700 }, { 3000, 3000 }, { 100, 100 },
                                 { 2000, 500 }, { 640, 1320 }, { 1000, 660 } };
    for (const auto& request : requests)
    {
        SCOPED_TRACE(juce::String(request.width) + " x " + juce::String(request.height));
        constrainer->setBoundsForComponent(editor.get(), { 0, 0, request.width, request.height }, false, false, true,
                                           true);
        const int width = editor->getWidth();
        const int height = editor->getHeight();
        EXPECT_GE(width, 500);
        EXPECT_LE(width, 2000);
        EXPECT_GE(height, 330);
        EXPECT_LE(height, 1320);
        // Cross-multiplying keeps the check in integers. One pixel of height shifts the difference
        // by 1000 and one of width by 660, so 1000 leaves room for rounding: 1061 by 700 gives
        // 700260 - 700000 = 260.
        EXPECT_LE(std::abs(width * 660 - height * 1000), 1000) << "within a pixel of the aspect";
    }
}

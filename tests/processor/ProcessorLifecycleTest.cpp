#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

TEST(ProcessorLifecycle, ReportsNameTailAndMidiRoles)
{
    ProcessorHarness harness;
    auto& processor = harness.processor();
    EXPECT_EQ(processor.getName(), "Torvale Guitar");
    EXPECT_DOUBLE_EQ(processor.getTailLengthSeconds(), 60.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ(processor.getTotalNumOutputChannels(), 2);
}

#include "ui/EmbeddedResources.h"

#include "TAVOFonts.h"

#include <gtest/gtest.h>

TEST(EmbeddedResources, FindsByFileNameTailIgnoringCase)
{
    struct Row
    {
        const char* asked;
        bool found;
    };
    const Row rows[] = {
        { "TestCabinetIR.wav", true },
        { "testcabinetir.WAV", true },
        { "IR.wav", true },
        { "", true }, // every name ends with the empty text: the first entry
        { "TestCabinetIR.aiff", false },
        { "xTestCabinetIR.wav", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.asked);
        int size = -1;
        const char* data = findResourceByFilename(row.asked, size);
        if (row.found)
        {
            EXPECT_EQ(data, TAVOFonts::TestCabinetIR_wav);
            EXPECT_EQ(size, TAVOFonts::TestCabinetIR_wavSize);
        }
        else
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0);
        }
    }
}

TEST(EmbeddedResources, GeneratedTableLooksUpByVariableName)
{
    int size = -1;
    EXPECT_EQ(TAVOFonts::getNamedResource("TestCabinetIR_wav", size), TAVOFonts::TestCabinetIR_wav);
    EXPECT_EQ(size, 15982);
    EXPECT_EQ(TAVOFonts::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TAVOFonts::getNamedResource("", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_STREQ(TAVOFonts::getNamedResourceOriginalFilename("TestCabinetIR_wav"), "TestCabinetIR.wav");
    EXPECT_EQ(TAVOFonts::getNamedResourceOriginalFilename("NoSuchResource_wav"), nullptr);
}

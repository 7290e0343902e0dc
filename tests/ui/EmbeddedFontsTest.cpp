#include "ui/files/EmbeddedResources.h"

#include "TAVOFonts.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// File-name lookups take the first entry, in table order, whose name ends with the asked name:
// a tail shared by two fonts finds the earlier one.
TEST(EmbeddedResources, FontsAreFoundByFileNameTail)
{
    struct Row
    {
        const char* asked;
        const char* expected;
        int expectedSize;
    };
    const Row rows[] = {
        { "NotoSansMedium.ttf", TAVOFonts::NotoSansMedium_ttf, TAVOFonts::NotoSansMedium_ttfSize },
        { "notosansMEDIUM.TTF", TAVOFonts::NotoSansMedium_ttf, TAVOFonts::NotoSansMedium_ttfSize },
        { "Medium.ttf", TAVOFonts::NotoSansMedium_ttf, TAVOFonts::NotoSansMedium_ttfSize },
        { "SCMedium.ttf", TAVOFonts::NotoSansSCMedium_ttf, TAVOFonts::NotoSansSCMedium_ttfSize },
        { "NotoSansLight.ttf", TAVOFonts::NotoSansLight_ttf, TAVOFonts::NotoSansLight_ttfSize },
        { "ArimoRegular.ttf", TAVOFonts::ArimoRegular_ttf, TAVOFonts::ArimoRegular_ttfSize },
        { "ArimoBold.ttf", TAVOFonts::ArimoBold_ttf, TAVOFonts::ArimoBold_ttfSize },
        { "", TAVOFonts::ArimoRegular_ttf, TAVOFonts::ArimoRegular_ttfSize },
        { "NotoSansBold.ttf", nullptr, 0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.asked);
        int size = -1;
        EXPECT_EQ(findResourceByFilename(row.asked, size), row.expected);
        EXPECT_EQ(size, row.expectedSize);
    }
}

// Each embedded array ends in a zero byte its size does not count; the fonts are real TrueType
// files.
TEST(EmbeddedResources, FontsByVariableNameEndInAZeroByte)
{
    const char* const names[] = { "ArimoRegular_ttf", "ArimoBold_ttf", "NotoSansMedium_ttf", "NotoSansLight_ttf",
                                  "NotoSansSCMedium_ttf" };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        int size = 0;
        const char* data = TAVOFonts::getNamedResource(name, size);
        ASSERT_NE(data, nullptr);
        ASSERT_GT(size, 12);
        EXPECT_EQ(data[size], 0);
        EXPECT_EQ(juce::ByteOrder::bigEndianInt(data), 0x00010000u);
        EXPECT_NE(TAVOFonts::getNamedResourceOriginalFilename(name), nullptr);
    }
}

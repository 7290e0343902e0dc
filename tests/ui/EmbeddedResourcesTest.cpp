/*
 * Checks two ways into the embedded files: findResourceByFilename, which matches the tail of an
 * original file name, and the TAVOFonts functions, which look up a variable name. Hits are
 * compared as pointers, so a lookup must return the table's own array and not merely equal bytes.
 * Sizes start at -1, a value no row expects, so a lookup that left its size unwritten would fail.
 * The tests share no state and can run in any order.
 */
#include "ui/files/EmbeddedResources.h"

#include "TAVOFonts.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EmbeddedResources, FindsByFileNameTailIgnoringCase)
{
    struct Row
    {
        const char* asked;
        bool found;
    };
    // The asked name must be a tail of the stored one, not the reverse: "IR.wav" ends
    // "TestCabinetIR.wav", while "xTestCabinetIR.wav" is longer than it and misses. The extension
    // takes part in the match, so ".aiff" misses too.
    const Row rows[] = {
        { "TestCabinetIR.wav", true },   { "testcabinetir.WAV", true },   { "IR.wav", true },
        { "TestCabinetIR.aiff", false }, { "xTestCabinetIR.wav", false },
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

// The lookup takes the first match, so the table keeps a fixed order whatever files exist: an
// empty name (which every file name ends with) finds the first entry of that order.
TEST(EmbeddedResources, TableKeepsItsFixedOrder)
{
    // Only the relative order counts. A listed file that the table lacks is skipped, and a table
    // entry not listed here, such as ArimoBold.ttf, is ignored.
    const char* const order[] = { "ArimoRegular.ttf",          "NotoSansMedium.ttf",   "NotoSansLight.ttf",
                                  "NotoSansSCMedium.ttf",      "KorvexLogo.zepui",     "TorvaleLabsLogo.zepui",
                                  "TorvaleGuitarWordmark.svg", "KragAboutLayout.json", "KragUiTranslations.json",
                                  "TestCabinetIR.wav" };
    // Carried over from one name to the next, so the positions found must rise strictly; -1 lets
    // the first one be entry 0.
    int previous = -1;
    const char* firstPresent = nullptr;
    for (const char* fileName : order)
    {
        for (int i = 0; i < TAVOFonts::namedResourceListSize; ++i)
            if (std::strcmp(TAVOFonts::originalFilenames[i], fileName) == 0)
            {
                SCOPED_TRACE(fileName);
                EXPECT_GT(i, previous);
                previous = i;
                if (firstPresent == nullptr)
                    firstPresent = fileName;
            }
    }
    // Stops here when no listed file was found, since the lookup below needs a real name.
    ASSERT_NE(firstPresent, nullptr);

    int size = -1;
    int expectedSize = -1;
    EXPECT_EQ(findResourceByFilename("", size), findResourceByFilename(firstPresent, expectedSize));
    EXPECT_EQ(size, expectedSize);
}

TEST(EmbeddedResources, GeneratedTableLooksUpByVariableName)
{
    int size = -1;
    EXPECT_EQ(TAVOFonts::getNamedResource("TestCabinetIR_wav", size), TAVOFonts::TestCabinetIR_wav);
    // The size is a literal, so replacing the WAV with one of another length means updating this
    // number.
    EXPECT_EQ(size, 15982);
    // The size still holds 15982 here, so the zero checked next was written by this failed lookup.
    EXPECT_EQ(TAVOFonts::getNamedResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TAVOFonts::getNamedResource("", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_STREQ(TAVOFonts::getNamedResourceOriginalFilename("TestCabinetIR_wav"), "TestCabinetIR.wav");
    EXPECT_EQ(TAVOFonts::getNamedResourceOriginalFilename("NoSuchResource_wav"), nullptr);
}

TEST(EmbeddedResources, FindsTheAboutPageFilesByTheirNames)
{
    // "Logo.zepui" ends both logo names and so gets the earlier entry; "LabsLogo.zepui" is long
    // enough to reach the second.
    struct Row
    {
        const char* asked;
        const char* expected;
        int expectedSize;
    };
    // clang-format off
    const Row rows[] = {
        { "KorvexLogo.zepui", TAVOFonts::KorvexLogo_zepui, TAVOFonts::KorvexLogo_zepuiSize },
        { "torvalelabslogo.ZEPUI", TAVOFonts::TorvaleLabsLogo_zepui, TAVOFonts::TorvaleLabsLogo_zepuiSize },
        { "Logo.zepui", TAVOFonts::KorvexLogo_zepui, TAVOFonts::KorvexLogo_zepuiSize }, // first in table order
        { "LabsLogo.zepui", TAVOFonts::TorvaleLabsLogo_zepui, TAVOFonts::TorvaleLabsLogo_zepuiSize },
        { "Wordmark.svg", TAVOFonts::TorvaleGuitarWordmark_svg, TAVOFonts::TorvaleGuitarWordmark_svgSize },
        { "KragAboutLayout.json", TAVOFonts::KragAboutLayout_json, TAVOFonts::KragAboutLayout_jsonSize },
        { "AboutLayout.jsonx", nullptr, 0 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.asked);
        int size = -1;
        EXPECT_EQ(findResourceByFilename(row.asked, size), row.expected);
        EXPECT_EQ(size, row.expectedSize);
    }

    // Text resources can be read as zero-terminated strings.
    int size = -1;
    const char* layout = TAVOFonts::getNamedResource("KragAboutLayout_json", size);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(size, TAVOFonts::KragAboutLayout_jsonSize);
    EXPECT_EQ(layout[size], '\0');
    // Equal lengths also show that the text has no zero byte inside it, which would cut a string
    // read short.
    EXPECT_EQ(std::strlen(layout), static_cast<size_t>(size));
}

#include "editor/text/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
struct ParseRow
{
    const char* text;
    const char* unit;
    double current;
    bool ok;
    double value;
};

// Bare numbers are in the unit on screen; a seconds knob shows milliseconds below 1 s.
const ParseRow parseRows[] = {
    { "500", "s", 0.3, true, 0.5 },
    { "2", "s", 0.3, true, 0.002 },
    { "2 s", "s", 0.3, true, 2.0 },
    { "2", "s", 4.8, true, 2.0 },
    { "250ms", "s", 4.8, true, 0.25 },
    { "  250 MS ", "s", 4.8, true, 0.25 },
    { "2 min", "s", 4.8, false, 0.0 },
    { "40", "ms", 40.0, true, 40.0 },
    { "0.04 s", "ms", 40.0, true, 40.0 },
    { "55", "%", 0.5, true, 0.55 },
    { "55 %", "%", 0.5, true, 0.55 },
    { "55 percent", "%", 0.5, false, 0.0 },
    { "1.2 kHz", "Hz", 100.0, true, 1200.0 },
    { "440hz", "Hz", 100.0, true, 440.0 },
    { "1.2k", "Hz", 100.0, false, 0.0 },
    { "25.5\"", "in", 25.5, true, 25.5 },
    { "25.5 inches", "in", 25.5, true, 25.5 },
    { "25.5", "in", 25.5, true, 25.5 },
    { "25.5 cm", "in", 25.5, false, 0.0 },
    { "-9", "dB", 0.0, true, -9.0 },
    { "+3 dB", "dB", 0.0, true, 3.0 },
    { "-9 dbfs", "dB", 0.0, false, 0.0 },
    { "64", "", 90.0, true, 64.0 },
    { "64 notes", "", 90.0, false, 0.0 },
    { ".5", "", 0.0, true, 0.5 },
    { "", "s", 4.8, false, 0.0 },
    { "loud", "dB", 0.0, false, 0.0 },
    { "inf", "dB", 0.0, false, 0.0 },
    { "nan", "", 0.0, false, 0.0 },
    { "1e999", "dB", 0.0, false, 0.0 },
    { "+-3", "dB", 0.0, false, 0.0 },
    { "1,5", "s", 4.8, false, 0.0 },
};

void expectParses(const ParseRow& row)
{
    SCOPED_TRACE(juce::String("\"") + row.text + "\" " + row.unit);
    juce::String text(row.text);
    const auto parsed = parseValueWithUnit(text, row.unit, row.current);
    EXPECT_EQ(parsed.ok, row.ok);
    if (row.ok)
    {
        EXPECT_NEAR(parsed.value, row.value, 1e-9);
    }
    EXPECT_EQ(text, juce::String(row.text).trim().toLowerCase());
}

// A German locale for this process: installed, or made from the system's locale sources into a
// temporary folder. False when neither works.
bool useGermanNumbers(const juce::File& folder)
{
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
        return true;
    juce::ChildProcess localedef;
    const auto target = folder.getChildFile("de_DE.UTF-8").getFullPathName();
    if (!localedef.start(juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8", target }))
        return false;
    localedef.waitForProcessToFinish(30000);
    setenv("LOCPATH", folder.getFullPathName().toRawUTF8(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}
} // namespace

TEST(ValueText, TypedEntriesReadTheirUnits)
{
    for (const auto& row : parseRows)
        expectParses(row);
}

// Typed numbers read the same whatever the process locale.
TEST(ValueText, TypedNumbersIgnoreTheProcessLocale)
{
    // Restores the C locale and removes the locale folder however the test ends, a failed
    // assertion included, so the tests after it run in the locale they expect.
    struct GermanLocaleFolder
    {
        const juce::File folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("tvg-locale", "", false);
        ~GermanLocaleFolder()
        {
            std::setlocale(LC_NUMERIC, "C");
            unsetenv("LOCPATH");
            folder.deleteRecursively();
        }
    } locale;
    ASSERT_TRUE(locale.folder.createDirectory());
    if (!useGermanNumbers(locale.folder))
        GTEST_SKIP() << "no German locale on this machine";

    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    for (const auto& row : parseRows)
        expectParses(row);
    juce::String text("1.2");
    EXPECT_DOUBLE_EQ(parseValueWithUnit(text, "", 0.0).value, 1.2);
}

TEST(ValueText, TimesBelowOneSecondAreShownInMilliseconds)
{
    const std::pair<double, const char*> rows[] = {
        { 0.25, "250.0 ms" }, { 4.8, "4.80 s" }, { 0.9999, "999.9 ms" }, { 1.0, "1.00 s" }, { -0.5, "-500.0 ms" },
    };
    for (const auto& [seconds, expected] : rows)
        EXPECT_EQ(formatTimeValue(seconds), expected) << seconds;
}

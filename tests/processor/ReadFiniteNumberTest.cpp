/*
 * Checks that readFiniteNumber takes a juce::var only when the whole of it is a finite number,
 * whether stored as a number or as text.
 */
#include "processor/ReadFiniteNumber.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ReadFiniteNumber, AcceptsOnlyWholeFiniteNumbers)
{
    struct Row
    {
        const char* name;
        juce::var value;
        bool accepted;
        double expected;
    };
    // Blanks around a number are fine, but "12 ms" is refused instead of being read as 12. A bool
    // is refused although JUCE would convert it to 1, and "1e999" because it is too large for a
    // double.
    const Row rows[] = {
        { "int", juce::var(7), true, 7.0 },
        { "int64", juce::var(static_cast<juce::int64>(1) << 40), true, 1099511627776.0 },
        { "double", juce::var(2.25), true, 2.25 },
        { "text", juce::var("1.5"), true, 1.5 },
        { "text with blanks", juce::var("  2 \t"), true, 2.0 },
        { "exponent", juce::var("1e3"), true, 1000.0 },
        { "negative", juce::var("-0.125"), true, -0.125 },
        { "decimal comma", juce::var("1,5"), false, 0.0 },
        { "with a unit", juce::var("12 ms"), false, 0.0 },
        { "empty", juce::var(""), false, 0.0 },
        { "nan text", juce::var("nan"), false, 0.0 },
        { "inf text", juce::var("inf"), false, 0.0 },
        { "bool", juce::var(true), false, 0.0 },
        { "void", juce::var(), false, 0.0 },
        { "infinite double", juce::var(std::numeric_limits<double>::infinity()), false, 0.0 },
        { "overflowing text", juce::var("1e999"), false, 0.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // No row expects -1, so an accepted row whose result was never written fails.
        double result = -1.0;
        EXPECT_EQ(readFiniteNumber(row.value, result), row.accepted);
        if (row.accepted)
        {
            EXPECT_EQ(result, row.expected);
        }
    }
}

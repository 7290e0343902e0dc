#pragma once

#include <juce_core/juce_core.h>

namespace tg::ui
{
// The largest JSON file the instrument reads: a preset's limit, far above any settings file.
inline constexpr juce::int64 maxJsonFileBytes = 16 * 1024 * 1024;

// A preset nests two deep (the object, then its parameters and key switches); the limit leaves
// room for members a later version or another tool may add while keeping JUCE's recursive parser
// far from the end of its stack.
inline constexpr int maxJsonNesting = 64;

// A preset holds 97 members in all, a settings file a handful. JUCE's parser looks each new member
// up among those of its object before adding it, and each new name is inserted into JUCE's global
// identifier pool, which moves every later entry: both grow with the square of the member count.
inline constexpr int maxJsonMembers = 4096;

// A preset holds 106 values (the object's seven, the parameters and key switches within), a
// settings file a handful. JUCE's parser allocates for each value, so 16 MiB of tiny values
// (empty arrays, zeros, empty texts) take it seconds and a gigabyte or more. Every member holds a
// value, so the limit stays well above the member limit: a file of as many members as allowed
// still reads.
inline constexpr int maxJsonValues = 16384;

enum class JsonFileRead
{
    unreadable, // missing, not a regular file, empty, larger than maxJsonFileBytes or a read error
    unparsable, // not JSON, or beyond what the parser can be given safely
    parsed
};

// What to do with an integer of more than 18 digits, which JUCE's parser gathers in a signed
// 64-bit value without an overflow check (a 20-digit integer wraps into any value, even a valid
// version).
enum class LongIntegers
{
    refuse,       // the file is unparsable
    keepAsWritten // it reads as an object that writes the number back exactly as the file has it
};

// Reads a whole regular file of 1 to maxJsonFileBytes bytes as text, as File::loadFileAsString
// would (UTF-8, or UTF-16 with its byte-order mark; a UTF-8 byte-order mark is skipped), and
// parses it with JUCE's parser once the text is known to be safe for it: brackets nest at most
// maxJsonNesting deep, there are at most maxJsonMembers object members and maxJsonValues values
// in all, and long integers are met as asked.
JsonFileRead readJsonFile(const juce::File& file, LongIntegers longIntegers, juce::var& result);

// Whether `text`, written to a file as UTF-8, is within every limit readJsonFile holds a file to
// (its size, nesting, members, values and long integers). Its syntax is not checked: this is for
// text JSON::toString has just made, before it replaces a file that must stay readable.
bool isWithinJsonLimits(const juce::String& text, LongIntegers longIntegers);
} // namespace tg::ui

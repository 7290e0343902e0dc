#include "ui/GuardedJson.h"

namespace tg::ui
{
namespace
{
// 18 digits stay below 10^18, well inside a signed 64-bit integer.
constexpr int maxIntegerDigits = 18;

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Skips one number starting at its first digit. False when its integer part is too long.
bool skipNumber(juce::String::CharPointerType& p)
{
    int digits = 0;
    while (isDigit(*p))
    {
        if (++digits > maxIntegerDigits)
            return false;
        ++p;
    }
    // Fraction and exponent go to a double reader, which copes with any length.
    while (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-')
        ++p;
    return true;
}
} // namespace

bool readFileWithin(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    if (!file.existsAsFile())
        return false;
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        return false;
    juce::MemoryBlock read;
    // One byte past the limit, so a file larger than it is told apart from one of exactly it.
    stream.readIntoMemoryBlock(read, static_cast<ssize_t>(maxBytes + 1));
    if (read.isEmpty() || static_cast<juce::int64>(read.getSize()) > maxBytes || stream.getStatus().failed())
        return false;
    bytes.swapWith(read);
    return true;
}

bool isSafeToParseAsJson(const juce::String& text, int maxNesting)
{
    int depth = 0;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto c = *p;
        if (c == '"' || c == '\'')
        {
            // JUCE reads texts in either quote; a backslash escapes the next character.
            for (++p; !p.isEmpty() && *p != c; ++p)
                if (*p == '\\' && (++p).isEmpty())
                    break;
            if (!p.isEmpty())
                ++p;
            continue;
        }
        if (c == '{' || c == '[')
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
        else if (c == '-')
        {
            // The parser takes the character after the sign (and any blanks) as a digit unchecked.
            ++p;
            p = p.findEndOfWhitespace();
            if (!isDigit(*p))
                return false;
            continue;
        }
        else if (isDigit(c))
        {
            if (!skipNumber(p))
                return false;
            continue;
        }
        ++p;
    }
    return true;
}
} // namespace tg::ui

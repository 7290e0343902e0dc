#include "ui/files/GuardedJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace tg::ui
{
namespace
{
// 18 digits stay below 10^18, well inside a signed 64-bit integer.
constexpr int maxIntegerDigits = 18;

class ScopedDescriptor
{
public:
    explicit ScopedDescriptor(int descriptor)
        : fd(descriptor)
    {
    }
    ~ScopedDescriptor()
    {
        if (fd >= 0)
            close(fd);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    const int fd;
};

// Reads a whole regular file of 1 to `maxBytes` bytes. A FIFO would block the open until some
// program writes to it, and a device may never end, so only a regular file is opened, and the
// open itself cannot block: it is checked again once open, in case the path changed meanwhile.
// The limit holds for what is actually read as well, so a file that grows is refused too.
bool readRegularFileWithin(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
{
    const auto& fullPath = file.getFullPathName();
    const auto* path = fullPath.toRawUTF8();
    struct stat named
    {
    };
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode) || named.st_size < 1 || named.st_size > maxBytes)
        return false;
    const ScopedDescriptor opened(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat same
    {
    };
    if (opened.fd < 0 || fstat(opened.fd, &same) != 0 || !S_ISREG(same.st_mode) || same.st_dev != named.st_dev
        || same.st_ino != named.st_ino)
        return false;

    juce::MemoryBlock contents(static_cast<size_t>(named.st_size) + 1);
    juce::int64 total = 0;
    for (;;)
    {
        // One byte past the limit, so a file larger than it is told apart from one of exactly it.
        if (total == static_cast<juce::int64>(contents.getSize()))
            contents.setSize(static_cast<size_t>(std::min(total * 2, maxBytes + 1)));
        const auto room = static_cast<juce::int64>(contents.getSize()) - total;
        if (room <= 0)
            return false;
        const auto n = ::read(opened.fd, static_cast<char*>(contents.getData()) + total, static_cast<size_t>(room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        total += n;
    }
    if (total == 0)
        return false;
    contents.setSize(static_cast<size_t>(total));
    bytes.swapWith(contents);
    return true;
}

bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
bool isLetter(juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An integer of more than maxIntegerDigits digits, its sign included.
struct LongInteger
{
    juce::String::CharPointerType start, end;
    bool negative;
};

// Walks the text as JUCE's parser will read it, outside texts in either quote (a backslash
// escapes the next character). False when the text must not reach the parser. Long integers are
// gathered into `longIntegers` when `keepLongIntegers`, else refused.
bool scanJson(const juce::String& text, bool keepLongIntegers, std::vector<LongInteger>& longIntegers)
{
    int depth = 0;
    int members = 0;
    // Each value the parser would make: a bracket, a text that is no member's name, a number, or
    // a word (true, false, null; any other word stops the parser).
    int values = 0;
    const auto countValue = [&values] { return ++values <= maxJsonValues; };
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto c = *p;
        if (c == '"' || c == '\'')
        {
            for (++p; !p.isEmpty() && *p != c; ++p)
                if (*p == '\\' && (++p).isEmpty())
                    break;
            if (!p.isEmpty())
                ++p;
            if (*p.findEndOfWhitespace() != ':' && !countValue())
                return false;
            continue;
        }
        if (isLetter(c))
        {
            while (isLetter(*p))
                ++p;
            if (!countValue())
                return false;
            continue;
        }
        if (c == '{' || c == '[')
        {
            if (++depth > maxJsonNesting || !countValue())
                return false;
        }
        else if (c == '}' || c == ']')
        {
            // The parser stops at a bracket that closes nothing, so it never counts against the depth.
            if (depth > 0)
                --depth;
        }
        else if (c == ':')
        {
            // Every object member has its colon, and outside texts nothing else has one.
            if (++members > maxJsonMembers)
                return false;
        }
        else if (c == '-' || isDigit(c))
        {
            const auto start = p;
            if (c == '-')
            {
                // The parser takes the character after the sign (and any blanks) as a digit unchecked.
                p = (++p).findEndOfWhitespace();
                if (!isDigit(*p))
                    return false;
            }
            int digits = 0;
            for (; isDigit(*p); ++p)
                ++digits;
            // Fraction and exponent go to a double reader, which copes with any length.
            while (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-')
                ++p;
            if (digits > maxIntegerDigits)
            {
                // Its stand-in is a text, which could pass for a member's name where a number cannot.
                if (!keepLongIntegers || *p.findEndOfWhitespace() == ':')
                    return false;
                longIntegers.push_back({ start, p, c == '-' });
            }
            if (!countValue())
                return false;
            continue;
        }
        ++p;
    }
    return true;
}

// A number as the file wrote it. JSON::toString asks an object to write itself, so the number
// goes back out digit for digit.
class NumberAsWritten : public juce::DynamicObject
{
public:
    explicit NumberAsWritten(juce::String numberText)
        : text(std::move(numberText))
    {
    }

    void writeAsJSON(juce::OutputStream& out, int, bool, int) override { out << text; }
    juce::DynamicObject::Ptr clone() override { return new NumberAsWritten(text); }

private:
    const juce::String text;
};

// Long integers never reach the parser: each becomes a text of `marker` and its index, which this
// turns back into the number once parsed. The marker holds a random part, so no text of the
// file's own can pass for one.
struct LongIntegerStandIns
{
    juce::String marker;
    juce::StringArray numbers;

    juce::String replaceIn(const juce::String& text, const std::vector<LongInteger>& longIntegers)
    {
        marker = "tvg-long-integer-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + "-";
        juce::MemoryOutputStream out(text.getNumBytesAsUTF8() + longIntegers.size() * 40);
        auto from = text.getCharPointer();
        for (const auto& number : longIntegers)
        {
            out.write(from.getAddress(), static_cast<size_t>(number.start.getAddress() - from.getAddress()));
            auto digits = number.start;
            if (number.negative)
                digits = (++digits).findEndOfWhitespace();
            out << '"' << marker << numbers.size() << '"';
            numbers.add((number.negative ? "-" : "") + juce::String(digits, number.end));
            from = number.end;
        }
        out << juce::String(from);
        return out.toUTF8();
    }

    void restore(juce::var& value) const
    {
        if (value.isString())
        {
            const auto standIn = value.toString();
            if (!standIn.startsWith(marker))
                return;
            const int index = standIn.substring(marker.length()).getIntValue();
            if (juce::isPositiveAndBelow(index, numbers.size()) && standIn == marker + juce::String(index))
                value = juce::var(new NumberAsWritten(numbers[index]));
        }
        else if (auto* array = value.getArray())
        {
            for (auto& element : *array)
                restore(element);
        }
        else if (auto* object = value.getDynamicObject())
        {
            auto& members = object->getProperties();
            for (int i = 0; i < members.size(); ++i)
                restore(*members.getVarPointerAt(i));
        }
    }
};
} // namespace

bool isWithinJsonLimits(const juce::String& text, LongIntegers longIntegers)
{
    const auto bytes = static_cast<juce::int64>(text.getNumBytesAsUTF8());
    std::vector<LongInteger> found;
    return bytes >= 1 && bytes <= maxJsonFileBytes
           && scanJson(text, longIntegers == LongIntegers::keepAsWritten, found);
}

JsonFileRead readJsonFile(const juce::File& file, LongIntegers longIntegers, juce::var& result)
{
    juce::MemoryBlock bytes;
    if (!readRegularFileWithin(file, maxJsonFileBytes, bytes))
        return JsonFileRead::unreadable;
    auto text = juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));

    std::vector<LongInteger> found;
    if (!scanJson(text, longIntegers == LongIntegers::keepAsWritten, found))
        return JsonFileRead::unparsable;
    LongIntegerStandIns standIns;
    if (!found.empty())
        text = standIns.replaceIn(text, found);

    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed())
        return JsonFileRead::unparsable;
    if (!found.empty())
        standIns.restore(parsed);
    result = std::move(parsed);
    return JsonFileRead::parsed;
}
} // namespace tg::ui

#include "processor/ReadFiniteNumber.h"

#include <cmath>
#include <locale>
#include <sstream>

bool readFiniteNumber(const juce::var& value, double& result)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
    {
        result = static_cast<double>(value);
        return std::isfinite(result);
    }
    if (!value.isString())
        return false;

    // A stream in the classic locale, so a saved "1.5" reads the same under every user locale;
    // the whole text must be the number ("1.5 ms" or "1,5" is not one).
    std::istringstream stream(value.toString().trim().toStdString());
    stream.imbue(std::locale::classic());
    stream >> std::noskipws;
    double parsed = 0.0;
    stream >> parsed;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof())
        return false;
    result = parsed;
    return std::isfinite(result);
}

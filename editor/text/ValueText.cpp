#include "editor/text/ValueText.h"

#include "engine/ParameterTable.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace
{
bool isTimeUnit(const juce::String& unit) { return unit == "s" || unit == "ms"; }

// The leading decimal number of a trimmed text as strtod reads it in the classic locale, whatever
// the process locale says: a German locale must not turn "1.2" into 1. Returns the characters
// used, 0 when there is no finite number.
size_t readLeadingNumber(const std::string& text, double& number)
{
    // from_chars takes no leading plus sign; strtod does.
    const bool plus = !text.empty() && text[0] == '+';
    const char* first = text.data() + (plus ? 1 : 0);
    if (plus && text.size() > 1 && text[1] == '-')
        return 0;
    const auto result = std::from_chars(first, text.data() + text.size(), number);
    if (result.ec != std::errc() || !std::isfinite(number))
        return 0;
    return static_cast<size_t>(result.ptr - text.data());
}
} // namespace

juce::String formatTimeValue(double seconds)
{
    if (std::abs(seconds) < 1.0)
        return juce::String(seconds * 1000.0, 1) + " ms";
    return juce::String(seconds, 2) + " s";
}

juce::String formatKnobValue(const juce::String& parameterId, const juce::String& unit, double value)
{
    const int index = parameterIndex(parameterId.toStdString());
    const int precision = index >= 0 ? parameterSpecs[static_cast<size_t>(index)].precision : 1;
    if (unit == "%")
        return juce::String(value * 100.0, precision) + " %";
    if (unit == "s")
        return formatTimeValue(value);
    if (unit == "Hz") // one more decimal below 10 Hz
        return juce::String(value, value < 10.0 ? precision + 1 : precision) + " Hz";
    return juce::String(value, precision) + " " + unit;
}

ParsedValue parseValueWithUnit(juce::String& text, const juce::String& unit, double currentValue)
{
    text = text.trim().toLowerCase();
    const std::string utf8 = text.toStdString();
    double number = 0.0;
    const size_t used = readLeadingNumber(utf8, number);
    if (used == 0)
        return {};
    const auto suffix = juce::String::fromUTF8(utf8.c_str() + used).trim();

    if (isTimeUnit(unit))
    {
        double seconds = 0.0;
        if (suffix == "ms")
            seconds = number * 0.001;
        else if (suffix == "s")
            seconds = number;
        else if (suffix.isEmpty())
            // A bare number is in the unit on screen: a seconds knob shows milliseconds below 1 s.
            seconds = (unit == "ms" || std::abs(currentValue) < 1.0) ? number * 0.001 : number;
        else
            return {};
        return { unit == "ms" ? seconds * 1000.0 : seconds, true };
    }
    if (unit == "%")
    {
        if (suffix.isNotEmpty() && suffix != "%")
            return {};
        return { number / 100.0, true };
    }
    if (unit == "Hz")
    {
        if (suffix == "khz")
            return { number * 1000.0, true };
        if (suffix.isEmpty() || suffix == "hz")
            return { number, true };
        return {};
    }
    if (unit == "in")
    {
        if (suffix.isEmpty() || suffix == "in" || suffix == "inch" || suffix == "inches" || suffix == "\"")
            return { number, true };
        return {};
    }
    if (suffix.isNotEmpty() && suffix != unit.toLowerCase())
        return {};
    return { number, true };
}

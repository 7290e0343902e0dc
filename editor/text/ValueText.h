#pragma once

#include <juce_core/juce_core.h>

// Value texts of knobs and readouts: how a value is written, and how a typed entry is read back.

// Seconds below one are written in milliseconds with one decimal, longer times in seconds with two.
juce::String formatTimeValue(double seconds);

// A knob's value text for its unit ("%", "s", "ms", "in", "Hz", "dB") with the parameter's
// precision from the parameter table; the value is in the parameter's own units.
juce::String formatKnobValue(const juce::String& parameterId, const juce::String& unit, double value);

struct ParsedValue
{
    double value = 0.0;
    bool ok = false;
};

// Reads a typed entry for a control showing `unit`: a leading number, then an optional unit
// suffix. A bare number is in the displayed unit, so for a time shown in milliseconds
// (`currentValue` below one second) "2" means 2 ms. The number is read the same way whatever the
// process locale. `text` becomes its trimmed, lower-case form. No range is applied here.
ParsedValue parseValueWithUnit(juce::String& text, const juce::String& unit, double currentValue);

/*
 * Turns the rows of the parameter table into JUCE parameters for the value tree state.
 * createParameterLayout walks the table, makeParameter picks the JUCE class by the row's kind, and
 * two helpers supply the choice texts and the value range. Parameters are added in table order, so
 * moving a row also moves its parameter in the layout.
 */
#include "processor/ParameterLayout.h"

juce::StringArray choiceTexts(const ParameterChoices& choices)
{
    juce::StringArray texts;
    for (int i = 0; i < choices.count; ++i)
        texts.add(choices.items[i]);
    return texts;
}

namespace
{

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    switch (spec.kind)
    {
        case ParameterKind::choice:
            return std::make_unique<juce::AudioParameterChoice>(id, spec.name, choiceTexts(spec.choices),
                                                                static_cast<int>(spec.defaultValue));
        case ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt>(id, spec.name, static_cast<int>(spec.minimum),
                                                             static_cast<int>(spec.maximum),
                                                             static_cast<int>(spec.defaultValue));
        case ParameterKind::toggle:
            // A toggle's default counts as on above 0.5, the same threshold switchIsOn applies to
            // live values.
            return std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f);
        // Real parameters leave the switch and are built after it, so each path returns a
        // parameter.
        case ParameterKind::real:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat>(id, spec.name, parameterRange(spec), spec.defaultValue);
}
} // namespace

juce::NormalisableRange<float> parameterRange(const ParameterSpec& spec)
{
    return { spec.minimum, spec.maximum, spec.interval, spec.skew };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterSpecs)
        layout.add(makeParameter(spec));
    return layout;
}

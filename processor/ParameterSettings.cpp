/*
 * Moves values between the host's parameter tree and plain settings structs. The constructor
 * caches one atomic pointer per parameter in table order, and the readers go through rawValue by
 * table index, driven by lists that pair an index with a struct member. Real values are rounded to
 * their grid, whole ones truncated and switches compared with 0.5, while the strum reader takes
 * its two numbers raw. Writing goes the other way, by id and through the host parameter, so the
 * host is told.
 */
#include "processor/ParameterSettings.h"

#include "processor/ParameterRounding.h"

#include <cmath>

namespace
{
constexpr int woundSlots = 8;
} // namespace

ParameterSettings::ParameterSettings(juce::AudioProcessorValueTreeState& state)
    : valueTreeState(state)
{
    // Looked up once, so the audio thread reads each parameter with one atomic load.
    for (size_t i = 0; i < rawValues.size(); ++i)
        rawValues[i] = valueTreeState.getRawParameterValue(parameterIds[i]);
}

float ParameterSettings::rawValue(int index) const
{
    const auto* value = rawValues[static_cast<size_t>(index)];
    // A parameter the tree did not know when the constructor ran reads as 0.
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

float ParameterSettings::readReal(int index) const
{
    // With 1000 steps per unit, for example, 0.12345 becomes 123.45, rounds to 123 and reads as
    // 0.123.
    return roundToGrid(rawValue(index), parameterSpecs[static_cast<size_t>(index)].readSteps);
}

EngineSettings ParameterSettings::readEngineSettings() const
{
    EngineSettings s;
    for (const auto& [index, field] : engineRealFields)
        s.*field = readReal(index);
    // The field's own initial value is the fallback, so a non-finite parameter leaves it as it
    // was.
    for (const auto& [index, field] : engineWholeFields)
        s.*field = truncateParameter(rawValue(index), s.*field);
    for (const auto& [index, field] : engineSwitchFields)
        s.*field = switchIsOn(rawValue(index));

    // Relies on the eight wound switches standing next to each other in the table from wound0.
    // Slot n sets bit n: slots 0 and 2 on give binary 101, which is 5.
    s.woundMask = 0;
    for (int slot = 0; slot < woundSlots; ++slot)
        if (switchIsOn(rawValue(TVG_PARAMETER_INDEX("wound0") + slot)))
            s.woundMask |= 1u << slot;

    const int32_t polyphonyDefault = static_cast<int32_t>(TVG_PARAMETER_SPEC("polyphony").defaultValue);
    s.voices = voicesForPolyphony(truncateParameter(rawValue(TVG_PARAMETER_INDEX("polyphony")), polyphonyDefault));
    return s;
}

StrumSettings ParameterSettings::readStrumSettings() const
{
    return { rawValue(TVG_PARAMETER_INDEX("strumTime")), rawValue(TVG_PARAMETER_INDEX("strumDynamics")),
             switchIsOn(rawValue(TVG_PARAMETER_INDEX("strumMode"))) };
}

EffectSettings ParameterSettings::readEffectSettings() const
{
    EffectSettings s;
    for (const auto& [index, field] : effectRealFields)
        s.*field = readReal(index);
    for (const auto& [index, field] : effectWholeFields)
        s.*field = truncateParameter(rawValue(index), s.*field);
    for (const auto& [index, field] : effectSwitchFields)
        s.*field = switchIsOn(rawValue(index));
    return s;
}

void ParameterSettings::writeEngineSettings(const EngineSettings& settings)
{
    setParameterById(TVG_PARAMETER_ID("pickupTypeBridge"), static_cast<float>(settings.pickupTypeBridge));
    setParameterById(TVG_PARAMETER_ID("pickupTypeNeck"), static_cast<float>(settings.pickupTypeNeck));
    for (const auto& spec : advancedParameterSpecs)
        setParameterById(spec.id, settings.*spec.field);
    setParameterById(TVG_PARAMETER_ID("ordinaryPassiveContact"), settings.ordinaryPassiveContact ? 1.0f : 0.0f);
}

// NaN has no place on a parameter's range and would be stored as it is, so it changes nothing.
void ParameterSettings::setParameterById(const char* id, float value)
{
    if (id == nullptr || std::isnan(value))
        return;
    if (auto* parameter = valueTreeState.getParameter(id))
    {
        parameter->beginChangeGesture();
        // The value arrives in the parameter's own units, but the host is notified in 0 to 1,
        // hence the conversion.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

float ParameterSettings::getParameterValue(const char* id) const
{
    if (id == nullptr)
        return 0.0f;
    if (const auto* value = valueTreeState.getRawParameterValue(id))
        return value->load();
    return 0.0f;
}

#include "processor/ParameterRounding.h"
#include "processor/TavoProcessor.h"

#include <cmath>

namespace
{
constexpr double milliGrid = 1000.0;
constexpr double gaugeGrid = 10000.0;
} // namespace

EngineSettings TavoProcessor::readEngineSettings() const
{
    EngineSettings s;
    const auto fine = [this](int index) { return roundToGrid(rawValue(index), milliGrid); };
    const auto whole = [this](int index, int32_t fallback) { return truncateParameter(rawValue(index), fallback); };
    const auto on = [this](int index) { return switchIsOn(rawValue(index)); };

    s.decay = fine(TVG_PARAMETER_INDEX("decay"));
    s.release = fine(TVG_PARAMETER_INDEX("release"));
    s.brightness = fine(TVG_PARAMETER_INDEX("brightness"));
    s.stiffness = fine(TVG_PARAMETER_INDEX("stiffness"));
    s.pluckMin = fine(TVG_PARAMETER_INDEX("pluckMin"));
    s.pluckMax = fine(TVG_PARAMETER_INDEX("pluckMax"));
    s.pickup = fine(TVG_PARAMETER_INDEX("pickup"));
    s.variation = fine(TVG_PARAMETER_INDEX("variation"));
    s.pickupNeck = fine(TVG_PARAMETER_INDEX("pickupNeck"));
    s.pickupBlend = fine(TVG_PARAMETER_INDEX("pickupBlend"));
    s.bodyMix = fine(TVG_PARAMETER_INDEX("bodyMix"));
    s.material = whole(TVG_PARAMETER_INDEX("material"), s.material);
    s.seed = whole(TVG_PARAMETER_INDEX("seed"), s.seed);
    s.seedLock = on(TVG_PARAMETER_INDEX("seedLock"));
    s.outputDb = fine(TVG_PARAMETER_INDEX("outputDb"));
    s.guitarModel = whole(TVG_PARAMETER_INDEX("guitarModel"), s.guitarModel);
    s.pickupTypeBridge = whole(TVG_PARAMETER_INDEX("pickupTypeBridge"), s.pickupTypeBridge);
    s.pickupTypeNeck = whole(TVG_PARAMETER_INDEX("pickupTypeNeck"), s.pickupTypeNeck);

    for (int i = 0; i < advancedParameterCount; ++i)
    {
        const int index = firstAdvancedParameterIndex + i;
        s.*advancedParameterSpecs[i].field = roundToGrid(rawValue(index), parameterSpecs[static_cast<size_t>(index)].readSteps);
    }

    s.ordinaryPassiveContact = on(TVG_PARAMETER_INDEX("ordinaryPassiveContact"));
    s.stringCharacter = whole(TVG_PARAMETER_INDEX("stringCharacter"), s.stringCharacter);
    s.scaleLength = fine(TVG_PARAMETER_INDEX("scaleLength"));
    s.gaugeSet = whole(TVG_PARAMETER_INDEX("gaugeSet"), s.gaugeSet);
    s.guitarRange = whole(TVG_PARAMETER_INDEX("guitarRange"), s.guitarRange);
    s.stringCount = whole(TVG_PARAMETER_INDEX("stringCount"), s.stringCount);
    s.fretless = on(TVG_PARAMETER_INDEX("fretless"));
    s.gaugeLow = roundToGrid(rawValue(TVG_PARAMETER_INDEX("gaugeLow")), gaugeGrid);
    s.gaugeHigh = roundToGrid(rawValue(TVG_PARAMETER_INDEX("gaugeHigh")), gaugeGrid);

    s.woundMask = 0;
    for (int slot = 0; slot < 8; ++slot)
        if (switchIsOn(rawValue(TVG_PARAMETER_INDEX("wound0") + slot)))
            s.woundMask |= 1u << slot;

    s.allocationMode = whole(TVG_PARAMETER_INDEX("allocationMode"), s.allocationMode);
    s.voices = 1 << juce::jlimit(0, 7, whole(TVG_PARAMETER_INDEX("polyphony"), 4));
    s.legato = on(TVG_PARAMETER_INDEX("legato"));
    s.articulationEnabled = on(TVG_PARAMETER_INDEX("articulationEnabled"));
    s.articulationMode = whole(TVG_PARAMETER_INDEX("articulationMode"), s.articulationMode);
    s.articulationSplit = whole(TVG_PARAMETER_INDEX("articulationSplit"), s.articulationSplit);
    s.slapVelocity = whole(TVG_PARAMETER_INDEX("slapVelocity"), s.slapVelocity);
    s.popVelocity = whole(TVG_PARAMETER_INDEX("popVelocity"), s.popVelocity);
    s.prePickMs = fine(TVG_PARAMETER_INDEX("prePickMs"));
    s.pickNoise = fine(TVG_PARAMETER_INDEX("pickNoise"));
    s.fretNoise = fine(TVG_PARAMETER_INDEX("fretNoise"));
    s.muteNoise = fine(TVG_PARAMETER_INDEX("muteNoise"));
    return s;
}

void TavoProcessor::writeEngineSettings(const EngineSettings& settings)
{
    const auto write = [this](const char* id, float value) { setParameterById(id, value); };

    write("pickupTypeBridge", static_cast<float>(settings.pickupTypeBridge));
    write("pickupTypeNeck", static_cast<float>(settings.pickupTypeNeck));
    for (const auto& spec : advancedParameterSpecs)
        write(spec.id, settings.*spec.field);
    write("ordinaryPassiveContact", settings.ordinaryPassiveContact ? 1.0f : 0.0f);
}

// One complete host gesture per call. The value is snapped to the parameter's range and step;
// NaN has no place on that range and would be stored as it is, so it changes nothing.
void TavoProcessor::setParameterById(const char* id, float value)
{
    if (id == nullptr || std::isnan(value))
        return;
    if (auto* parameter = valueTreeState.getParameter(id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }
}

float TavoProcessor::getParameterValue(const char* id) const
{
    if (id == nullptr)
        return 0.0f;
    if (const auto* value = valueTreeState.getRawParameterValue(id))
        return value->load();
    return 0.0f;
}

juce::String TavoProcessor::getCabinetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return cabinet.name();
}

juce::String TavoProcessor::getPresetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return presetName;
}

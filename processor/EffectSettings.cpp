/*
 * Takes one snapshot of the effect parameters: switches become bools, the two types whole numbers,
 * and the real values are rounded to one shared grid. A field without a line here would keep its
 * table default whatever the parameter is set to.
 */
#include "processor/EffectSettings.h"

#include "processor/ParameterRounding.h"
#include "processor/TavoProcessor.h"

namespace
{
constexpr double milliGrid = 1000.0;
} // namespace

EffectSettings TavoProcessor::readEffectSettings() const
{
    EffectSettings s;
    const auto fine = [this](int index) { return roundToGrid(rawValue(index), milliGrid); };
    const auto on = [this](int index) { return switchIsOn(rawValue(index)); };

    s.driveEnabled = on(TVG_PARAMETER_INDEX("driveEnabled"));
    s.modEnabled = on(TVG_PARAMETER_INDEX("modEnabled"));
    s.delayEnabled = on(TVG_PARAMETER_INDEX("delayEnabled"));
    s.reverbEnabled = on(TVG_PARAMETER_INDEX("reverbEnabled"));
    s.cabEnabled = on(TVG_PARAMETER_INDEX("cabEnabled"));
    // The second argument is read before the assignment, so it is still the table default that `s`
    // was built with.
    s.driveType = truncateParameter(rawValue(TVG_PARAMETER_INDEX("driveType")), s.driveType);
    s.modType = truncateParameter(rawValue(TVG_PARAMETER_INDEX("modType")), s.modType);
    s.driveDb = fine(TVG_PARAMETER_INDEX("driveDb"));
    s.driveMix = fine(TVG_PARAMETER_INDEX("driveMix"));
    s.modRate = fine(TVG_PARAMETER_INDEX("modRate"));
    s.modDepth = fine(TVG_PARAMETER_INDEX("modDepth"));
    s.modMix = fine(TVG_PARAMETER_INDEX("modMix"));
    s.delayMs = fine(TVG_PARAMETER_INDEX("delayMs"));
    s.delayFeedback = fine(TVG_PARAMETER_INDEX("delayFeedback"));
    s.delayMix = fine(TVG_PARAMETER_INDEX("delayMix"));
    s.reverbSize = fine(TVG_PARAMETER_INDEX("reverbSize"));
    s.reverbDamping = fine(TVG_PARAMETER_INDEX("reverbDamping"));
    s.reverbMix = fine(TVG_PARAMETER_INDEX("reverbMix"));
    s.cabMix = fine(TVG_PARAMETER_INDEX("cabMix"));
    // Rounding is all these two get here; the chain later limits them to 10 to 2000 and 500 to
    // 20000.
    s.cabLowCut = fine(TVG_PARAMETER_INDEX("cabLowCut"));
    s.cabHighCut = fine(TVG_PARAMETER_INDEX("cabHighCut"));
    return s;
}

/*
 * Turns a raw settings struct into one whose clamped fields lie within their limits. It works on a
 * copy, field by field: most limits come from the shared parameter table, a few are written here
 * where the engine's span differs from the host's. Pairs that form a span are put in order last,
 * once both ends have been clamped, so the input may give them either way round.
 */
#include "engine/EngineSettings.h"

#include "engine/InstrumentVocabulary.h"
#include "engine/VoicePool.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampFloat(float value, float low, float high, float fallback)
{
    // NaN fails both comparisons below and would pass through unchanged. Infinities take the
    // fallback too, not the nearer limit.
    if (!std::isfinite(value))
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

int32_t clampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }
} // namespace

EngineSettings clampEngineSettings(const EngineSettings& in)
{
    const EngineSettings defaults;
    // A field that is not assigned below keeps the caller's value.
    EngineSettings s = in;
    // Decay and release keep a wider span than the host's: direct callers play values beyond it.
    s.decay = clampFloat(in.decay, 0.1f, 30.0f, defaults.decay);
    s.release = clampFloat(in.release, 0.02f, 10.0f, defaults.release);
    s.brightness = clampToRange(in.brightness, TVG_PARAMETER_SPEC("brightness"));
    s.stiffness = clampToRange(in.stiffness, TVG_PARAMETER_SPEC("stiffness"));
    s.pluckMin = clampToRange(in.pluckMin, TVG_PARAMETER_SPEC("pluckMin"));
    s.pluckMax = clampToRange(in.pluckMax, TVG_PARAMETER_SPEC("pluckMax"));
    s.pickup = clampToRange(in.pickup, TVG_PARAMETER_SPEC("pickup"));
    s.variation = clampToRange(in.variation, TVG_PARAMETER_SPEC("variation"));
    s.pickupNeck = clampToRange(in.pickupNeck, TVG_PARAMETER_SPEC("pickupNeck"));
    s.pickupBlend = clampToRange(in.pickupBlend, TVG_PARAMETER_SPEC("pickupBlend"));
    s.bodyMix = clampToRange(in.bodyMix, TVG_PARAMETER_SPEC("bodyMix"));
    s.material = clampToRange(in.material, TVG_PARAMETER_SPEC("material"));
    // The processor runs the engine at a fixed level; the host's output range applies after the effects.
    s.outputDb = clampFloat(in.outputDb, -60.0f, 12.0f, defaults.outputDb);
    s.guitarModel = clampToRange(in.guitarModel, TVG_PARAMETER_SPEC("guitarModel"));
    s.pickupTypeBridge = clampToRange(in.pickupTypeBridge, TVG_PARAMETER_SPEC("pickupTypeBridge"));
    s.pickupTypeNeck = clampToRange(in.pickupTypeNeck, TVG_PARAMETER_SPEC("pickupTypeNeck"));
    for (int i = 0; i < advancedParameterCount; ++i)
    {
        // The field comes from one table and its range from another, so entry i here must describe
        // the same parameter as entry firstAdvancedParameterIndex + i of parameterSpecs.
        const auto field = advancedParameterSpecs[i].field;
        s.*field = clampToRange(in.*field, parameterSpecs[static_cast<size_t>(firstAdvancedParameterIndex + i)]);
    }
    // Acts as a switch: 5 becomes 1, while 0 and -3 become 0.
    s.stringCharacter = in.stringCharacter > 0 ? 1 : 0;
    s.scaleLength = clampToRange(in.scaleLength, TVG_PARAMETER_SPEC("scaleLength"));
    s.gaugeSet = clampToRange(in.gaugeSet, TVG_PARAMETER_SPEC("gaugeSet"));
    s.guitarRange = clampToRange(in.guitarRange, TVG_PARAMETER_SPEC("guitarRange"));
    s.stringCount = clampToRange(in.stringCount, TVG_PARAMETER_SPEC("stringCount"));
    // Ties the parameter's upper limit to the engine's string slots; changing one without the
    // other stops the build.
    static_assert(TVG_PARAMETER_SPEC("stringCount").maximum == maxStringSlots);
    s.gaugeLow = clampToRange(in.gaugeLow, TVG_PARAMETER_SPEC("gaugeLow"));
    s.gaugeHigh = clampToRange(in.gaugeHigh, TVG_PARAMETER_SPEC("gaugeHigh"));
    // Keeps the low eight bits, so 0x1FF becomes 0xFF.
    s.woundMask = in.woundMask & 0xFFu;
    s.allocationMode = clampToRange(in.allocationMode, TVG_PARAMETER_SPEC("allocationMode"));
    // The upper limit is the engine's own slot count, and at least one voice remains for zero or
    // negative input.
    s.voices = clampInt(in.voices, 1, noteSlotCount);
    s.articulationMode = in.articulationMode > 0 ? 1 : 0;
    s.articulationSplit = clampToRange(in.articulationSplit, TVG_PARAMETER_SPEC("articulationSplit"));
    s.slapVelocity = clampToRange(in.slapVelocity, TVG_PARAMETER_SPEC("slapVelocity"));
    s.popVelocity = clampToRange(in.popVelocity, TVG_PARAMETER_SPEC("popVelocity"));
    s.prePickMs = clampToRange(in.prePickMs, TVG_PARAMETER_SPEC("prePickMs"));
    s.pickNoise = clampToRange(in.pickNoise, TVG_PARAMETER_SPEC("pickNoise"));
    s.fretNoise = clampToRange(in.fretNoise, TVG_PARAMETER_SPEC("fretNoise"));
    s.muteNoise = clampToRange(in.muteNoise, TVG_PARAMETER_SPEC("muteNoise"));

    // Both ends are worked out before either field is written, since storing one first would lose
    // the value the other still needs. A minimum of 0.8 with a maximum of 0.2 comes out as 0.2 and
    // 0.8.
    const float pluckLow = std::min(s.pluckMin, s.pluckMax);
    const float pluckHigh = std::max(s.pluckMin, s.pluckMax);
    s.pluckMin = pluckLow;
    s.pluckMax = pluckHigh;
    // Runs opposite to the pluck pair: gaugeLow ends up with the larger number.
    const float thickest = std::max(s.gaugeLow, s.gaugeHigh);
    const float thinnest = std::min(s.gaugeLow, s.gaugeHigh);
    s.gaugeLow = thickest;
    s.gaugeHigh = thinnest;
    return s;
}

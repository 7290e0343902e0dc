#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <string_view>
#include <type_traits>

// Every parameter's facts in one place: the host layout, the settings readers, the state
// migration, the editor's value texts and the engine's clamps all read this table. The order is
// the host's parameter order, the order of the raw values and of the preset baseline, and every
// saved-state and preset-file version carries a leading part of it: never reorder it.

enum class ParameterKind
{
    real,    // continuous float on (minimum, maximum, interval, skew)
    choice,  // index into `choices`
    integer, // whole numbers from minimum to maximum
    toggle,  // off 0, on 1
};

// Which settings a parameter feeds.
enum class ParameterRoute
{
    engine,    // EngineSettings
    effects,   // EffectSettings
    strum,     // the scheduler's strum settings
    processor, // read by the processor itself (technique keys)
};

struct ParameterChoices
{
    const char* const* items = nullptr;
    int count = 0;
};

struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
    ParameterRoute route;
    const char* unit; // the editor's unit text, empty when the value has none
    int precision;    // decimals the editor writes in that unit
    ParameterChoices choices;
    // Steps per unit of the grid the settings readers round a raw value to. The advanced rows have
    // always rounded on the reciprocal of their single-precision step, the others on whole steps.
    double readSteps;
};

namespace parameter_table_detail
{
inline constexpr const char* materialItems[] = { "Direct", "Spruce", "Maple", "Metal" };
inline constexpr const char* guitarModelItems[] = { "S / Single Coil", "T / Single Coil",      "LP / Humbucker",
                                                    "P / Split Coil",  "J / Dual Single Coil", "MM / Humbucker Bass" };
inline constexpr const char* gaugeSetItems[] = { "09 - 42", "10 - 46", "11 - 49", "12 - 54" };
inline constexpr const char* allocationItems[] = { "Auto / strings", "Manual / Next note", "Free / voices" };
inline constexpr const char* guitarRangeItems[] = { "Standard", "Baritone", "Bass" };
inline constexpr const char* articulationModeItems[] = { "Velocity", "Key split" };
inline constexpr const char* driveTypeItems[] = { "Overdrive", "Distortion", "Fuzz" };
inline constexpr const char* modTypeItems[] = { "Chorus", "Flanger", "Phaser", "Tremolo" };
inline constexpr const char* polyphonyItems[] = { "1", "2", "4", "8", "16", "32", "64", "128" };
inline constexpr const char* pickupTypeItems[] = { "S / Single coil", "T / Single coil", "Humbucker", "P / Split coil",
                                                   "J / Single coil", "MM / Humbucker",  "Off" };
inline constexpr const char* stringCharacterItems[] = { "Bright strings", "Vintage strings" };

constexpr double wholeStepsPerUnit(float interval)
{
    return static_cast<double>(static_cast<long long>(1.0 / static_cast<double>(interval) + 0.5));
}

constexpr ParameterSpec real(const char* id, const char* name, float minimum, float maximum, float defaultValue,
                             ParameterRoute route, const char* unit = "", int precision = 1, float skew = 1.0f,
                             float interval = 0.001f)
{
    return { id,        name, ParameterKind::real,        minimum, maximum, interval, skew, defaultValue, route, unit,
             precision, {},   wholeStepsPerUnit(interval) };
}

constexpr ParameterSpec advanced(const char* id, const char* name, float minimum, float maximum, float defaultValue,
                                 float interval = 0.001f)
{
    return { id,
             name,
             ParameterKind::real,
             minimum,
             maximum,
             interval,
             1.0f,
             defaultValue,
             ParameterRoute::engine,
             "",
             3,
             {},
             1.0 / static_cast<double>(interval) };
}

template <size_t n>
constexpr ParameterSpec choice(const char* id, const char* name, const char* const (&items)[n], int defaultIndex,
                               ParameterRoute route = ParameterRoute::engine)
{
    return { id,
             name,
             ParameterKind::choice,
             0.0f,
             static_cast<float>(n - 1),
             1.0f,
             1.0f,
             static_cast<float>(defaultIndex),
             route,
             "",
             0,
             { items, static_cast<int>(n) },
             1.0 };
}

constexpr ParameterSpec integer(const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    return { id,
             name,
             ParameterKind::integer,
             static_cast<float>(minimum),
             static_cast<float>(maximum),
             1.0f,
             1.0f,
             static_cast<float>(defaultValue),
             ParameterRoute::engine,
             "",
             0,
             {},
             1.0 };
}

constexpr ParameterSpec toggle(const char* id, const char* name, bool defaultValue,
                               ParameterRoute route = ParameterRoute::engine)
{
    return {
        id, name, ParameterKind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, route, "", 0, {}, 1.0
    };
}

constexpr auto engine = ParameterRoute::engine;
constexpr auto effects = ParameterRoute::effects;
constexpr auto strum = ParameterRoute::strum;
} // namespace parameter_table_detail

inline constexpr int parameterCount = 90;

inline constexpr std::array<ParameterSpec, parameterCount> parameterSpecs = [] {
    using namespace parameter_table_detail;
    return std::array<ParameterSpec, parameterCount> {
        real("decay", "Decay T60", 0.15f, 20.0f, 4.8f, engine, "s", 2, 0.4f),
        real("release", "Release damping", 0.03f, 5.0f, 0.04f, engine, "s", 2, 0.45f),
        real("brightness", "Brightness", 0.0f, 1.0f, 0.7f, engine, "%"),
        real("stiffness", "String stiffness", 0.0f, 1.0f, 0.12f, engine, "%"),
        real("pluckMin", "Pluck lower bound", 0.02f, 0.98f, 0.1f, engine, "%"),
        real("pluckMax", "Pluck upper bound", 0.02f, 0.98f, 0.17f, engine, "%"),
        real("pickup", "Pickup position", 0.02f, 0.24f, 0.1f, engine),
        real("variation", "Random variation", 0.0f, 1.0f, 0.13f, engine, "%"),
        real("bodyMix", "Legacy acoustic body (inactive)", 0.0f, 1.0f, 0.0f, engine),
        choice("material", "Legacy material (inactive)", materialItems, 0),
        integer("seed", "Random seed", 1, 999999, 4242),
        toggle("seedLock", "Lock random seed", true),
        real("outputDb", "Output level", -36.0f, 6.0f, -9.0f, engine, "dB"),
        choice("guitarModel", "Instrument profile", guitarModelItems, 0),
        choice("gaugeSet", "String gauge", gaugeSetItems, 1),
        choice("allocationMode", "String allocation", allocationItems, 0),
        toggle("legato", "Legato", true),
        real("prePickMs", "Pre-pick lead (ms)", 0.0f, 80.0f, 20.0f, engine, "ms"),
        real("pickNoise", "Pick contact", 0.0f, 1.0f, 0.36f, engine, "%"),
        real("fretNoise", "Fret contact", 0.0f, 1.0f, 0.18f, engine, "%"),
        real("muteNoise", "Mute contact", 0.0f, 1.0f, 0.18f, engine, "%"),
        real("pickupNeck", "Neck pickup position", 0.02f, 0.24f, 0.22f, engine),
        real("pickupBlend", "Bridge / neck pickup blend", 0.0f, 1.0f, 0.5f, engine),
        choice("guitarRange", "Guitar type", guitarRangeItems, 0),
        integer("stringCount", "String count", 1, 8, 6),
        toggle("fretless", "Fretless", false),
        real("gaugeLow", "Thickest string (in)", 0.006f, 0.16f, 0.046f, engine, "in", 4, 0.7f, 0.0001f),
        real("gaugeHigh", "Thinnest string (in)", 0.006f, 0.16f, 0.01f, engine, "in", 4, 0.7f, 0.0001f),
        toggle("wound0", "Wound string slot 1", true),
        toggle("wound1", "Wound string slot 2", true),
        toggle("wound2", "Wound string slot 3", true),
        toggle("wound3", "Wound string slot 4", false),
        toggle("wound4", "Wound string slot 5", false),
        toggle("wound5", "Wound string slot 6", false),
        toggle("wound6", "Wound string slot 7", false),
        toggle("wound7", "Wound string slot 8", false),
        real("scaleLength", "Scale length (in)", 20.0f, 38.0f, 25.5f, engine, "in", 2),
        toggle("articulationEnabled", "Auto Slap / Pop", false),
        choice("articulationMode", "Slap / Pop mode", articulationModeItems, 0),
        integer("articulationSplit", "Slap / Pop split note", 0, 127, 48),
        integer("slapVelocity", "Slap velocity (128 off)", 1, 128, 90),
        integer("popVelocity", "Pop velocity (128 off)", 1, 128, 115),
        toggle("techniqueEnabled", "Technique keys", true, ParameterRoute::processor),
        toggle("driveEnabled", "Drive enabled", false, effects),
        choice("driveType", "Drive type", driveTypeItems, 0, effects),
        real("driveDb", "Drive", 0.0f, 36.0f, 18.0f, effects, "dB"),
        real("driveMix", "Drive mix", 0.0f, 1.0f, 1.0f, effects, "%"),
        toggle("modEnabled", "Modulation enabled", false, effects),
        choice("modType", "Modulation type", modTypeItems, 0, effects),
        real("modRate", "Modulation rate", 0.05f, 10.0f, 0.8f, effects, "Hz", 1, 0.4f),
        real("modDepth", "Modulation depth", 0.0f, 1.0f, 0.5f, effects, "%"),
        real("modMix", "Modulation mix", 0.0f, 1.0f, 0.35f, effects, "%"),
        toggle("delayEnabled", "Delay enabled", false, effects),
        real("delayMs", "Delay time (ms)", 1.0f, 2000.0f, 320.0f, effects, "ms", 1, 0.4f),
        real("delayFeedback", "Delay feedback", 0.0f, 0.92f, 0.3f, effects, "%"),
        real("delayMix", "Delay mix", 0.0f, 1.0f, 0.2f, effects, "%"),
        toggle("reverbEnabled", "Reverb enabled", false, effects),
        real("reverbSize", "Reverb size", 0.0f, 1.0f, 0.5f, effects, "%"),
        real("reverbDamping", "Reverb damping", 0.0f, 1.0f, 0.5f, effects, "%"),
        real("reverbMix", "Reverb mix", 0.0f, 1.0f, 0.15f, effects, "%"),
        toggle("cabEnabled", "Cabinet enabled", false, effects),
        real("cabMix", "Cabinet mix", 0.0f, 1.0f, 1.0f, effects, "%"),
        real("cabLowCut", "Cabinet low cut", 20.0f, 400.0f, 30.0f, effects, "Hz", 1, 0.4f),
        real("cabHighCut", "Cabinet high cut", 1000.0f, 20000.0f, 12000.0f, effects, "Hz", 1, 0.5f),
        choice("polyphony", "Polyphony", polyphonyItems, 4),
        choice("pickupTypeBridge", "Bridge pickup type", pickupTypeItems, 0),
        choice("pickupTypeNeck", "Neck pickup type", pickupTypeItems, 0),
        toggle("strumMode", "Strum mode", false, strum),
        real("strumTime", "Strum time (ms)", 8.0f, 160.0f, 40.0f, strum, "ms", 0),
        advanced("materialLossAnchor", "Material Loss Anchor", 0.1f, 30.0f, 4.8f),
        advanced("directLossBlend", "Direct Material Loss", 0.0f, 1.0f, 0.0f),
        advanced("directLossSqrt", "Material Root Loss", 0.0f, 5.0f, 0.0f),
        advanced("directLossSquare", "Material Square Loss", 0.0f, 5.0f, 0.0f),
        advanced("bendingLossPlain", "Plain Bending Loss", 0.0f, 0.1f, 0.004f, 0.0001f),
        advanced("bendingLossWound", "Wound Bending Loss", 0.0f, 0.1f, 0.012f, 0.0001f),
        advanced("bendingGaugeScale", "Bending Gauge Scaling", 0.0f, 1.0f, 1.0f),
        advanced("terminationHz1", "Boundary Frequency 1", 20.0f, 2000.0f, 196.0f, 0.01f),
        advanced("terminationQ1", "Boundary Q 1", 0.1f, 30.0f, 8.0f),
        advanced("terminationMobility1", "Boundary Mobility 1", 0.0f, 0.1f, 0.0f, 0.0001f),
        advanced("terminationHz2", "Boundary Frequency 2", 20.0f, 2000.0f, 199.0f, 0.01f),
        advanced("terminationQ2", "Boundary Q 2", 0.1f, 30.0f, 8.0f),
        advanced("terminationMobility2", "Boundary Mobility 2", 0.0f, 0.1f, 0.0f, 0.0001f),
        advanced("terminationNutOnly", "Nut Boundary Participation", 0.0f, 1.0f, 0.0f),
        advanced("ordinaryContactStiffness", "Pick Contact Stiffness", 100.0f, 20000.0f, 8000.0f, 1.0f),
        advanced("ordinaryContactResistance", "Pick Contact Resistance", 0.0f, 1.0f, 0.0f),
        advanced("ordinaryContactCycles", "Pick Contact Cycles", 1.0f, 1000.0f, 4.0f),
        advanced("ordinaryContactSeconds", "Pick Contact Window", 0.005f, 0.5f, 0.1f),
        toggle("ordinaryPassiveContact", "Compliant ordinary fret contact", true),
        choice("stringCharacter", "String character", stringCharacterItems, 0),
        real("strumDynamics", "Strum velocity speed", 0.0f, 1.0f, 0.5f, strum, "%", 0),
    };
}();

// The 18 advanced physical rows sit together from this index.
inline constexpr int advancedParameterCount = 18;
inline constexpr int firstAdvancedParameterIndex = 69;

// The ids alone, in table order.
inline constexpr std::array<const char*, parameterCount> parameterIds = [] {
    std::array<const char*, parameterCount> ids {};
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = parameterSpecs[i].id;
    return ids;
}();

// Index of an id in the table, or -1: for ids that arrive at run time (host, saved state, files).
constexpr int parameterIndex(std::string_view id)
{
    for (int i = 0; i < parameterCount; ++i)
        if (std::string_view(parameterSpecs[static_cast<size_t>(i)].id) == id)
            return i;
    return -1;
}

namespace parameter_table_detail
{
struct UnknownParameterId
{
};

// Not a constant expression for an unknown id, so a misspelt literal does not compile.
constexpr int knownParameterIndex(std::string_view id)
{
    const int index = parameterIndex(id);
    return index >= 0 ? index : throw UnknownParameterId {};
}
} // namespace parameter_table_detail

// The index of a literal id, fixed at compile time so the audio thread never searches. An id
// that is not in the table is a compile-time error.
#define TVG_PARAMETER_INDEX(id) (std::integral_constant<int, parameter_table_detail::knownParameterIndex(id)>::value)

// The table row of a literal id, checked at compile time like TVG_PARAMETER_INDEX.
#define TVG_PARAMETER_SPEC(id) (parameterSpecs[static_cast<size_t>(TVG_PARAMETER_INDEX(id))])

// A literal id itself, checked at compile time like TVG_PARAMETER_INDEX: for lookups by name
// (the host's parameter tree, saved states), so a misspelt id does not compile.
#define TVG_PARAMETER_ID(literal) (TVG_PARAMETER_SPEC(literal).id)

// The highest value of a choice or integer parameter.
constexpr int highestValue(const ParameterSpec& spec) { return static_cast<int>(spec.maximum); }

// A value held to the parameter's range; a non-finite one takes the parameter's default.
inline float clampToRange(float value, const ParameterSpec& spec)
{
    if (!std::isfinite(value))
        return spec.defaultValue;
    return value < spec.minimum ? spec.minimum : (value > spec.maximum ? spec.maximum : value);
}

inline int32_t clampToRange(int32_t value, const ParameterSpec& spec)
{
    const auto low = static_cast<int32_t>(spec.minimum);
    const auto high = static_cast<int32_t>(spec.maximum);
    return value < low ? low : (value > high ? high : value);
}

// Where a parameter lands in a settings record: its table index and the field it fills.
template <typename Settings, typename T>
struct ParameterField
{
    int index;
    T Settings::*field;
};

/*
 * Turns a preset number into a recipe: an optional guitar range and lists of parameter writes,
 * which the caller carries out in order. The lists are constant arrays, and presetTable pairs them
 * with a range by preset number. factoryPresetRecipe() clamps the number, copies the row and adds
 * the late lists of the two slap presets. A recipe points into these arrays instead of copying
 * them, so building one allocates nothing and its pointers stay valid while the program runs. No
 * parameter is changed here.
 */
#include "processor/FactoryPresets.h"

#include "engine/InstrumentVocabulary.h"

#include <juce_core/juce_core.h>

namespace
{
// A factory preset: every parameter at its default and the built-in cabinet, then an optional
// guitar range, then its own writes in order.
struct FactoryPreset
{
    int guitarRange; // noRange keeps the standard guitar the defaults give
    FactoryPresetWrites writes;
};

// Has to lie outside the GuitarRange values, because 0 is a real choice, the standard range; it
// equals the default of FactoryPresetRecipe::guitarRange.
constexpr int noRange = -1;
constexpr int baritone = static_cast<int>(GuitarRange::baritone);
constexpr int bass = static_cast<int>(GuitarRange::bass);

// The two slap presets share their writes; the vintage one then changes its strings and pluck.
constexpr int brightSlapPreset = 14;
// Both slap numbers are positions in presetTable and factoryPresetNames. Inserting or moving a row
// before them means changing them too, or the late writes go to another preset.
constexpr int vintageSlapPreset = 15;

// clang-format off
constexpr FactoryPresetWrite softFingers[] = {
    { "brightness", 0.44f }, { "pickup", 0.19f }, { "pluckMin", 0.22f }, { "pluckMax", 0.3f }, { "pickNoise", 0.1f },
};
constexpr FactoryPresetWrite bridgePick[] = {
    { "guitarModel", 1 }, { "pickup", 0.045f }, { "brightness", 0.82f }, { "pluckMin", 0.07f }, { "pluckMax", 0.12f },
};
// Choosing guitarModel 2 by a plain write does not bring its short scale or pickup position along,
// so the list spells them out.
constexpr FactoryPresetWrite bridgeDynamics[] = {
    { "guitarModel", 2 }, { "scaleLength", 24.75f }, { "pickup", 0.065f }, { "pickupBlend", 0 },
    { "gaugeHigh", 0.012f }, { "stiffness", 0.18f }, { "brightness", 0.85f }, { "decay", 18 },
    { "pluckMin", 0.14f }, { "pluckMax", 0.18f }, { "pickNoise", 0.1f },
};
constexpr FactoryPresetWrite palmMuted[] = {
    { "decay", 0.45f }, { "release", 0.06f }, { "brightness", 0.36f }, { "muteNoise", 0.36f }, { "legato", 0 },
};
constexpr FactoryPresetWrite layeredStrings[] = {
    { "allocationMode", 2 }, { "decay", 6.8f }, { "release", 1.1f }, { "variation", 0.28f },
};
constexpr FactoryPresetWrite fingeredBass[] = {
    { "brightness", 0.6f }, { "decay", 17 }, { "stiffness", 0.1f }, { "pluckMin", 0.115f }, { "pluckMax", 0.19f },
    { "pickup", 0.155f }, { "pickupBlend", 0 }, { "pickNoise", 0 }, { "fretNoise", 0.08f }, { "muteNoise", 0.1f },
};
constexpr FactoryPresetWrite bridgeFingers[] = {
    { "guitarModel", 4 }, { "brightness", 0.45f }, { "decay", 22 }, { "pickup", 0.075f }, { "pickupBlend", 0 },
    { "pickNoise", 0.06f }, { "fretNoise", 0.12f }, { "pluckMin", 0.35f }, { "pluckMax", 0.39f },
};
constexpr FactoryPresetWrite humbuckerSlap[] = {
    { "guitarModel", 5 }, { "gaugeLow", 0.1f }, { "articulationEnabled", 1 }, { "brightness", 0.76f },
    { "pickupBlend", 0 }, { "pickup", 0.16f }, { "fretNoise", 0.55f },
};
// Writes run after the range, which is why the count of 5 and the thicker low gauge hold: the bass
// range itself sets 4 strings and 0.105.
constexpr FactoryPresetWrite fiveString[] = {
    { "guitarModel", 5 }, { "stringCount", 5 }, { "gaugeLow", 0.13f }, { "pickupBlend", 0 }, { "pickup", 0.16f },
    { "brightness", 0.62f },
};
// Replaces the 34 inch scale that the bass range sets; the gauges of the range stay.
constexpr FactoryPresetWrite mutedBass[] = {
    { "scaleLength", 30 }, { "brightness", 0.32f }, { "decay", 0.7f }, { "release", 0.045f }, { "pickNoise", 0.22f },
    { "muteNoise", 0.5f }, { "legato", 0 },
};
constexpr FactoryPresetWrite baritoneClean[] = {
    { "brightness", 0.62f }, { "decay", 5.5f },
};
constexpr FactoryPresetWrite middlePickup[] = {
    { "pickup", 0.151f }, { "pickupBlend", 0 }, { "brightness", 0.8f }, { "pluckMin", 0.2f }, { "pluckMax", 0.24f },
};
constexpr FactoryPresetWrite dualPickupDynamics[] = {
    { "guitarModel", 4 }, { "pickup", 0.075f }, { "pickupNeck", 0.22f }, { "pickupBlend", 0.5f }, { "brightness", 0.45f },
    { "decay", 20 }, { "pluckMin", 0.35f }, { "pluckMax", 0.39f }, { "pickNoise", 0.06f }, { "fretNoise", 0.12f },
    { "articulationEnabled", 1 }, { "slapVelocity", 128 }, { "popVelocity", 115 },
};
// pluckMin and pluckMax are equal and variation is 0, so the pluck range has no width. Preset 15
// starts from this list too, and vintageStrings then replaces some of its values.
constexpr FactoryPresetWrite slapAndPop[] = {
    { "guitarModel", 4 }, { "stiffness", 0.1f }, { "pickup", 0.08105604f }, { "pickupNeck", 0.17369153f },
    { "pickupBlend", 0 }, { "brightness", 0.45f }, { "decay", 20 }, { "pluckMin", 0.13895322f },
    { "pluckMax", 0.13895322f }, { "variation", 0 }, { "outputDb", -6 }, { "pickNoise", 0 }, { "fretNoise", 0 },
    { "muteNoise", 0.1f }, { "articulationEnabled", 1 }, { "slapVelocity", 90 }, { "popVelocity", 115 },
};
constexpr FactoryPresetWrite openStrums[] = {
    { "guitarModel", 0 }, { "strumMode", 1 }, { "strumTime", 38 }, { "strumDynamics", 0.65f }, { "brightness", 0.72f },
    { "decay", 6.5f }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f },
};
constexpr FactoryPresetWrite warmRhythm[] = {
    { "guitarModel", 2 }, { "strumMode", 1 }, { "strumTime", 65 }, { "strumDynamics", 0.45f }, { "brightness", 0.58f },
    { "decay", 6.5f }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f },
    { "scaleLength", 24.75f }, { "pickupBlend", 0.28f },
};
constexpr FactoryPresetWrite wideStrums[] = {
    { "guitarModel", 0 }, { "strumMode", 1 }, { "strumTime", 90 }, { "strumDynamics", 0.75f }, { "brightness", 0.72f },
    { "decay", 8 }, { "pickNoise", 0.28f }, { "release", 0.08f }, { "pluckMin", 0.14f }, { "pluckMax", 0.2f },
};

// The slap presets voice both pickups as single coils whatever their profile says.
constexpr FactoryPresetWrite slapPickupTypes[] = { { "pickupTypeBridge", 0 }, { "pickupTypeNeck", 0 } };
// Overrides what slapAndPop wrote: decay goes from 20 to 12 and variation from 0 to 0.13. The
// pluck range opens to a width of about 0.0046, still centred on 0.13895, the single value used
// there.
constexpr FactoryPresetWrite vintageStrings[] = {
    { "stringCharacter", 1 }, { "decay", 12 }, { "release", 0.07f }, { "seed", 1 }, { "variation", 0.13f },
    { "pluckMin", 0.13663733f }, { "pluckMax", 0.1412691f },
};
// clang-format on

template <size_t count>
constexpr FactoryPreset preset(int range, const FactoryPresetWrite (&writes)[count])
{
    // The count is deduced from the array, so it cannot disagree with the list. The pointer is
    // kept, so the array must have static storage.
    return { range, { writes, count } };
}

// An empty list has equal begin() and end(), so a loop over it does nothing.
constexpr FactoryPreset preset(int range) { return { range, { nullptr, 0 } }; }

// Indexed by preset number, like factoryPresetNames.
constexpr std::array<FactoryPreset, factoryPresetCount> presetTable = {
    preset(noRange),
    preset(noRange, softFingers),
    preset(noRange, bridgePick),
    preset(noRange, bridgeDynamics),
    preset(noRange, palmMuted),
    preset(noRange, layeredStrings),
    preset(bass, fingeredBass),
    preset(bass, bridgeFingers),
    preset(bass, humbuckerSlap),
    preset(bass, fiveString),
    preset(bass, mutedBass),
    preset(baritone, baritoneClean),
    preset(noRange, middlePickup),
    preset(bass, dualPickupDynamics),
    preset(bass, slapAndPop),
    preset(bass, slapAndPop),
    preset(noRange, openStrums),
    preset(noRange, warmRhythm),
    preset(baritone, wideStrums),
};

} // namespace

// Numbers outside the table go to its nearest end: -3 gives 0 and 40 gives 18.
int clampPresetIndex(int index) { return juce::jlimit(0, factoryPresetCount - 1, index); }

FactoryPresetRecipe factoryPresetRecipe(int index)
{
    FactoryPresetRecipe recipe;
    recipe.index = clampPresetIndex(index);
    // The clamped index keeps this access in bounds. A row missing from the table would still
    // compile: std::array fills the tail with zeros, which means the standard range and not
    // noRange.
    const auto& chosen = presetTable[static_cast<size_t>(recipe.index)];
    recipe.guitarRange = chosen.guitarRange;
    recipe.writes = chosen.writes;
    // Preset 14 fills the first late slot and 15 fills both, in the order they are to be written;
    // other presets leave both empty.
    if (recipe.index == brightSlapPreset || recipe.index == vintageSlapPreset)
        recipe.afterProfile[0] = { slapPickupTypes, std::size(slapPickupTypes) };
    if (recipe.index == vintageSlapPreset)
        recipe.afterProfile[1] = { vintageStrings, std::size(vintageStrings) };
    return recipe;
}

#pragma once

#include <cstdint>

// How automatic slap and pop is chosen when articulation is on ("articulationMode").
enum class ArticulationMode : int32_t
{
    Velocity = 0, // slap and pop thresholds on the note velocity
    KeySplit = 1, // slap below the split note, pop from it upwards
};

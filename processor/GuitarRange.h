#pragma once

#include <cstdint>

// The "guitarRange" choice: which instrument the strings are tuned and strung for.
enum class GuitarRange : int32_t
{
    standard = 0,
    baritone = 1,
    bass = 2,
};

// The "guitarModel" choice, the instrument profile: 0 to 2 are guitars, 3 to 5 basses. Pickup
// types use the same numbering, with 6 meaning off.
enum class GuitarModel : int32_t
{
    singleCoilS = 0,
    singleCoilT = 1,
    humbuckerLP = 2,
    splitCoilP = 3,
    dualCoilJ = 4,
    humbuckerMM = 5,
};

inline constexpr int32_t firstBassModel = 3;
inline constexpr int32_t pickupTypeOff = 6;

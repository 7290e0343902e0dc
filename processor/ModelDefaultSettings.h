#pragma once

#include "engine/EngineSettings.h"

// The settings defaults with the pickups, the contact model and the string losses of one
// instrument profile (0 to 5, clamped) and, for basses, of the bass range.
EngineSettings modelDefaultSettings(int guitarModel, bool isBass);

// The humbucker guitar's scale, shorter than the standard range's.
inline constexpr float humbuckerGuitarScaleInches = 24.75f;

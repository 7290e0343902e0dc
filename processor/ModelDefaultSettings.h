#pragma once

#include "engine/EngineSettings.h"

// The settings defaults with the pickups, the contact model and the string losses of one
// instrument profile (0 to 5, clamped) and, for basses, of the bass range.
EngineSettings modelDefaultSettings(int guitarModel, bool isBass);

#pragma once

#include "engine/EngineSettings.h"

// Engine settings of a four-string bass on a 34-inch scale with its four strings wound.
inline EngineSettings fourStringBassSettings()
{
    EngineSettings bass;
    bass.guitarRange = 2;
    bass.stringCount = 4;
    bass.scaleLength = 34.0f;
    bass.gaugeLow = 0.105f;
    bass.gaugeHigh = 0.045f;
    bass.woundMask = 15;
    return bass;
}

/*
 * Starts from the EngineSettings defaults and overwrites fields in layers: the pickups, then the
 * shared contact, then the string losses of a guitar or a bass. An early return leaves the
 * remaining fields at their defaults.
 */
#include "processor/ModelDefaultSettings.h"

#include <algorithm>

namespace
{
// The profiles other than the default guitar share a stiffer, lossy contact; basses hold it for
// a shorter time.
constexpr float profileContactStiffness = 12000.0f;
constexpr float profileContactResistance = 0.16f;
constexpr float profileContactCycles = 1000.0f;
constexpr float guitarContactSeconds = 0.35f;
constexpr float bassContactSeconds = 0.18f;
} // namespace

EngineSettings modelDefaultSettings(int guitarModel, bool isBass)
{
    // Out-of-range models take the nearest end: -1 becomes 0 and 7 becomes 5.
    const int m = std::clamp(guitarModel, 0, 5);
    EngineSettings s;
    s.pickupTypeBridge = m;
    s.pickupTypeNeck = m;
    // isBass is independent of the model, so model 0 with it set goes on to the bass values.
    if (m == 0 && !isBass)
        return s;

    s.ordinaryPassiveContact = false;
    s.ordinaryContactStiffness = profileContactStiffness;
    s.ordinaryContactResistance = profileContactResistance;
    s.ordinaryContactCycles = profileContactCycles;
    s.ordinaryContactSeconds = isBass ? bassContactSeconds : guitarContactSeconds;

    if (!isBass)
    {
        if (m == 2)
        {
            s.materialLossAnchor = 9.0f;
            s.terminationMobility1 = 0.024f;
        }
        return s;
    }

    s.bendingGaugeScale = 0.0f;
    if (m == 3)
    {
        s.materialLossAnchor = 17.0f;
        s.bendingLossPlain = 0.004f;
        s.bendingLossWound = 0.004f;
        s.terminationHz1 = 124.0f;
        s.terminationQ1 = 6.0f;
        s.terminationMobility1 = 0.0032f;
        s.terminationMobility2 = 0.0024f;
        s.terminationNutOnly = 1.0f;
        return s;
    }

    // Reached by basses other than model 3: model 4 adds its own losses below, while model 5 keeps
    // the default terminations.
    s.bendingLossPlain = 0.0f;
    s.bendingLossWound = 0.0f;
    if (m == 4)
    {
        s.directLossBlend = 1.0f;
        s.directLossSqrt = 0.05f;
        s.directLossSquare = 0.55f;
        s.terminationHz1 = 294.0f;
        s.terminationQ1 = 5.0f;
        s.terminationMobility1 = 0.012f;
    }
    return s;
}

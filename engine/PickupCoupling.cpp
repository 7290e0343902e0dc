#include "engine/PickupCoupling.h"

double pickupModeCoupling(const EngineSettings&, int32_t, int32_t, int32_t, double, double, double, double)
{
    return 0.0;
}

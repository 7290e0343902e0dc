#include "engine/PickupToneFilter.h"

ToneFilterCoefficients designPickupToneFilter(int32_t, double) { return {}; }

void PickupToneFilter::reset()
{
    current = target;
    s1 = s2 = 0.0;
}

void PickupToneFilter::glide(double) {}

double PickupToneFilter::process(double) { return 0.0; }

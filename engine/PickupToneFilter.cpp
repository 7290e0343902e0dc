/*
 * Derives a biquad from a pickup type's electrical values and runs it one sample at a time.
 * Processing uses only the live coefficients, so a new target has no effect until reset or glide
 * moves them.
 */
#include "engine/PickupToneFilter.h"

#include "engine/PickupElectrics.h"

#include <algorithm>
#include <cmath>

// The pickup as a series coil resistance and inductance with its winding capacitance across a
// resistive load: H(s) = RL / (L RL C s^2 + (Rdc RL C + L) s + Rdc + RL), bilinear-transformed.
ToneFilterCoefficients designPickupToneFilter(int32_t type, double sampleRate)
{
    const int32_t t = std::clamp(type, 0, pickupTypeOff);
    // An off pickup borrows type 5's poles, but its b coefficients stay zero.
    const PickupTypeElectrics& e = pickupTypeElectrics[std::min(t, 5)];
    const double K = 2.0 * sampleRate;
    const double a = e.inductanceHenries * e.loadOhms * e.capacitanceFarads * K * K;
    const double b = (e.resistanceOhms * e.loadOhms * e.capacitanceFarads + e.inductanceHenries) * K;
    const double c = e.resistanceOhms + e.loadOhms;
    const double D = a + b + c;

    ToneFilterCoefficients coefficients;
    coefficients.a1 = (2.0 * c - 2.0 * a) / D;
    coefficients.a2 = (a - b + c) / D;
    if (t != pickupTypeOff)
    {
        // At DC the gain comes to load / (resistance + load), about 0.95 for type 0.
        coefficients.b0 = e.loadOhms / D;
        coefficients.b1 = 2.0 * coefficients.b0;
        coefficients.b2 = coefficients.b0;
    }
    return coefficients;
}

void PickupToneFilter::reset()
{
    current = target;
    s1 = 0.0;
    s2 = 0.0;
}

void PickupToneFilter::glide(double smoothingCoeff)
{
    current.b0 += (target.b0 - current.b0) * smoothingCoeff;
    current.b1 += (target.b1 - current.b1) * smoothingCoeff;
    current.b2 += (target.b2 - current.b2) * smoothingCoeff;
    current.a1 += (target.a1 - current.a1) * smoothingCoeff;
    current.a2 += (target.a2 - current.a2) * smoothingCoeff;
}

double PickupToneFilter::process(double x)
{
    constexpr double denormalFloor = 1e-24;
    const double y = current.b0 * x + s1;
    // Must run before s2 is updated, since it needs the previous sample's s2.
    s1 = current.b1 * x - current.a1 * y + s2;
    s2 = current.b2 * x - current.a2 * y;
    // Flushes a decaying tail to zero before it reaches slow denormal arithmetic.
    if (std::abs(s1) < denormalFloor)
        s1 = 0.0;
    if (std::abs(s2) < denormalFloor)
        s2 = 0.0;
    return y;
}

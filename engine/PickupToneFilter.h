#pragma once

#include <cstdint>

// Biquad coefficients of one pickup tone filter (a0 normalised to 1).
struct ToneFilterCoefficients
{
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// The coil's resonant low-pass into its load for a pickup type (0..5; 6 is silent).
ToneFilterCoefficients designPickupToneFilter(int32_t type, double sampleRate);

// One pickup tone filter as the render loop runs it: live coefficients gliding toward their
// targets, transposed direct form II.
struct PickupToneFilter
{
    ToneFilterCoefficients current;
    ToneFilterCoefficients target;
    double s1 = 0.0;
    double s2 = 0.0;

    // Live coefficients jump to their targets and the state clears.
    void reset();
    // Moves every live coefficient toward its target by smoothingCoeff (one sample).
    void glide(double smoothingCoeff);
    double process(double x);
};

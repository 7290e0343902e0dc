#pragma once

#include "engine/MathConstants.h"

#include <cmath>
#include <cstdint>

// Sine and cosine for the set-up of partials, cheaper than the library's and the same value
// wherever they are called: rotations, band fades and pick phases only ever need angles in
// [0, pi], where the Taylor series to the 27th and 28th power is exact to a few units in the
// last place. Pure arithmetic, so a loop over partials vectorises.
namespace angle_trig
{
constexpr int32_t sineTerms = 14;   // x, x^3, ..., x^27
constexpr int32_t cosineTerms = 15; // 1, x^2, ..., x^28

struct Coefficients
{
    double sine[sineTerms];
    double cosine[cosineTerms];
};

constexpr Coefficients makeCoefficients()
{
    Coefficients c {};
    double inverseFactorial = 1.0; // 1 / k!
    for (int32_t k = 0; k <= 2 * cosineTerms - 2; ++k)
    {
        if (k > 0)
            inverseFactorial /= k;
        const double sign = (k / 2) % 2 == 0 ? 1.0 : -1.0;
        if (k % 2 == 0)
            c.cosine[k / 2] = sign * inverseFactorial;
        else
            c.sine[k / 2] = sign * inverseFactorial;
    }
    return c;
}

inline constexpr Coefficients coefficients = makeCoefficients();
} // namespace angle_trig

// The series alone, for an angle known to lie in [0, pi]: straight-line arithmetic, so a loop
// over partials that calls it vectorises.
inline void sinCosSeries(double theta, double& sine, double& cosine)
{
    const double x2 = theta * theta;
    double s = angle_trig::coefficients.sine[angle_trig::sineTerms - 1];
    for (int32_t k = angle_trig::sineTerms - 2; k >= 0; --k)
        s = s * x2 + angle_trig::coefficients.sine[k];
    double c = angle_trig::coefficients.cosine[angle_trig::cosineTerms - 1];
    for (int32_t k = angle_trig::cosineTerms - 2; k >= 0; --k)
        c = c * x2 + angle_trig::coefficients.cosine[k];
    sine = s * theta;
    cosine = c;
}

inline bool seriesCovers(double theta) { return theta >= 0.0 && theta <= pi; }

inline void sinCosOfAngle(double theta, double& sine, double& cosine)
{
    if (!seriesCovers(theta))
    {
        sine = std::sin(theta);
        cosine = std::cos(theta);
        return;
    }
    sinCosSeries(theta, sine, cosine);
}

// sinCosOfAngle of count angles: the series for all of them in one pass, then the library for
// any angle outside [0, pi].
inline void sinCosOfAngles(const double* theta, int32_t count, double* sine, double* cosine)
{
    for (int32_t i = 0; i < count; ++i)
        sinCosSeries(theta[i], sine[i], cosine[i]);
    for (int32_t i = 0; i < count; ++i)
    {
        if (!seriesCovers(theta[i]))
        {
            sine[i] = std::sin(theta[i]);
            cosine[i] = std::cos(theta[i]);
        }
    }
}

inline double cosOfAngle(double theta)
{
    double sine = 0.0;
    double cosine = 0.0;
    sinCosOfAngle(theta, sine, cosine);
    return cosine;
}

// sin(n a) for n = 1..count into out[0..count-1], by turning a unit vector n times: the error
// grows by about one rounding per step, no more than std::sin(n * a) has from rounding n * a.
inline void harmonicSines(double a, int32_t count, double* out)
{
    const double stepCos = std::cos(a);
    const double stepSin = std::sin(a);
    double c = stepCos;
    double s = stepSin;
    for (int32_t n = 0; n < count; ++n)
    {
        out[n] = s;
        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;
    }
}

// harmonicSines of several angles, the turns run side by side: each angle's turn is the same
// arithmetic as harmonicSines, but the chains of dependent multiplies overlap instead of each
// waiting for the one before. alongside(n) runs in the same loop after the sines of partial n + 1,
// for other chains of steps to overlap with them.
template <int32_t Angles, typename Alongside>
inline void harmonicSinesSideBySide(const double (&a)[Angles], int32_t count, double* const (&out)[Angles],
                                    Alongside&& alongside)
{
    double stepCos[Angles];
    double stepSin[Angles];
    double c[Angles];
    double s[Angles];
    for (int32_t k = 0; k < Angles; ++k)
    {
        stepCos[k] = std::cos(a[k]);
        stepSin[k] = std::sin(a[k]);
        c[k] = stepCos[k];
        s[k] = stepSin[k];
    }
    for (int32_t n = 0; n < count; ++n)
    {
        for (int32_t k = 0; k < Angles; ++k)
        {
            out[k][n] = s[k];
            const double nextC = c[k] * stepCos[k] - s[k] * stepSin[k];
            s[k] = s[k] * stepCos[k] + c[k] * stepSin[k];
            c[k] = nextC;
        }
        alongside(n);
    }
}

template <int32_t Angles>
inline void harmonicSinesSideBySide(const double (&a)[Angles], int32_t count, double* const (&out)[Angles])
{
    harmonicSinesSideBySide(a, count, out, [](int32_t) {});
}

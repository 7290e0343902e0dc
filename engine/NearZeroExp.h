#pragma once

#include <cmath>
#include <cstdint>

// exp of the small exponents a partial's loss per sample has, for the bank's set-up: the library's
// exp is a call per partial, and a chord of many voices starts in one block. Within reach the
// Taylor series to the 13th power is within an ulp of the library (the same bits for all but a few
// exponents in a thousand); it is pure arithmetic, so a loop over partials vectorises. Exponents
// beyond reach go to the library.
namespace near_zero_exp
{
constexpr int32_t terms = 14; // 1, x, ..., x^13
inline constexpr double reach = 0.125;

struct Coefficients
{
    double values[terms];
};

constexpr Coefficients makeCoefficients()
{
    Coefficients c {};
    double inverseFactorial = 1.0; // 1 / k!
    for (int32_t k = 0; k < terms; ++k)
    {
        if (k > 0)
            inverseFactorial /= k;
        c.values[k] = inverseFactorial;
    }
    return c;
}

inline constexpr Coefficients coefficients = makeCoefficients();

inline double series(double x)
{
    double e = coefficients.values[terms - 1];
    for (int32_t k = terms - 2; k >= 0; --k)
        e = e * x + coefficients.values[k];
    return e;
}
} // namespace near_zero_exp

// exp of count exponents: the series for all of them in one pass, then the library for any
// exponent beyond its reach.
inline void expsNearZero(const double* x, int32_t count, double* out)
{
    bool beyond = false;
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = near_zero_exp::series(x[i]);
        beyond |= std::abs(x[i]) > near_zero_exp::reach;
    }
    if (!beyond)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (std::abs(x[i]) > near_zero_exp::reach)
            out[i] = std::exp(x[i]);
}

#include "processor/BlockTanh.h"

#include <cstdint>
#include <cstring>

namespace
{
typedef float Floats __attribute__((vector_size(32)));
typedef int32_t Ints __attribute__((vector_size(32)));
typedef uint32_t Bits __attribute__((vector_size(32)));
constexpr Floats noFloats {};
constexpr Ints noInts {};

// Lane-wise choice: where `mask` is all ones, `a`; elsewhere `b`.
#define TVG_PICK(mask, a, b) ((Floats)(((Bits)(mask) & (Bits)(a)) | (~(Bits)(mask) & (Bits)(b))))

// expm1 of each lane for |x| < 44, the range tanh feeds it: the argument reduced by k ln 2, a
// rational approximation on the rest, then k put back by each of the original's cases, all
// computed and the lane's own case kept.
__attribute__((always_inline)) inline void expm1Lanes(const Floats& x, Floats& result)
{
    const float ln2Hi = 6.9313812256e-01f, ln2Lo = 9.0580006145e-06f, invLn2 = 1.4426950216e+00f;
    const float q1 = -3.3333335072e-02f, q2 = 1.5873016091e-03f, q3 = -7.9365076090e-05f, q4 = 4.0082177293e-06f,
                q5 = -2.0109921195e-07f;
    const Bits bits = (Bits)x;
    const Bits magnitude = bits & 0x7fffffffu;
    const Ints negative = (Ints)(bits >> 31) != 0;

    // |x| in (0.5 ln 2, 1.5 ln 2): k = +-1; above: k rounded from x / ln 2; below: k = 0.
    const Ints reduced = (Ints)(magnitude > 0x3eb17218u);
    const Ints near = reduced & (Ints)(magnitude < 0x3F851592u);
    const Floats half = TVG_PICK(negative, noFloats - 0.5f, noFloats + 0.5f);
    const Ints rounded = __builtin_convertvector(invLn2 * x + half, Ints);
    const Ints sign = negative ? noInts - 1 : noInts + 1;
    const Ints k = reduced & (near ? sign : rounded);
    const Floats t = __builtin_convertvector(k, Floats);
    // With k = +-1 these are exactly x -+ ln2Hi and +-ln2Lo.
    const Floats hi = x - t * ln2Hi;
    const Floats lo = t * ln2Lo;
    const Floats r = TVG_PICK(reduced, hi - lo, x);
    const Floats c = TVG_PICK(reduced, (hi - r) - lo, noFloats);

    const Floats hfx = 0.5f * r;
    const Floats hxs = r * hfx;
    const Floats r1 = 1.0f + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const Floats t3 = 3.0f - r1 * hfx;
    Floats e = hxs * ((r1 - t3) / (6.0f - r * t3));
    const Floats whenZero = r - (r * e - hxs);

    e = (r * (e - c) - c);
    e -= hxs;
    const Floats whenMinusOne = 0.5f * (r - e) - 0.5f;
    const Floats whenOne = TVG_PICK(r < -0.25f, -2.0f * (e - (r + 0.5f)), 1.0f + 2.0f * (r - e));
    const Bits exponentStep = (Bits)k << 23;
    const Floats whenFar = (Floats)((Bits)(1.0f - (e - r)) + exponentStep) - 1.0f;
    const Ints smallK = k < 2 ? noInts + 2 : (k > 22 ? noInts + 22 : k);
    // 1 - 2^-k, exact.
    const Floats oneLess = 1.0f - (Floats)((Bits)(0x7f - smallK) << 23);
    const Floats whenMiddle = (Floats)((Bits)(oneLess - (e - r)) + exponentStep);
    const Ints largeK = k < 23 ? noInts + 23 : (k > 126 ? noInts + 126 : k);
    const Floats tiny = (Floats)((Bits)(0x7f - largeK) << 23);
    const Floats whenLarge = (Floats)((Bits)((r - (e + tiny)) + 1.0f) + exponentStep);

    Floats y = TVG_PICK(k < 23, whenMiddle, whenLarge);
    y = TVG_PICK((k <= -2) | (k > 56), whenFar, y);
    y = TVG_PICK(k == 1, whenOne, y);
    y = TVG_PICK(k == -1, whenMinusOne, y);
    y = TVG_PICK(k == 0, whenZero, y);
    // |x| < 2^-25 gives x itself.
    result = TVG_PICK(magnitude < 0x33000000u, x, y);
}

__attribute__((always_inline)) inline void tanhLanesBody(const float* input, float* output, int count)
{
    for (int i = 0; i < count; i += 8)
    {
        Floats x;
        std::memcpy(&x, input + i, sizeof x);
        const Bits bits = (Bits)x;
        const Bits magnitude = bits & 0x7fffffffu;
        const Floats absolute = (Floats)magnitude;
        const Ints large = (Ints)(magnitude >= 0x3f800000u);
        // |x| >= 1: 1 - 2 / (expm1(2|x|) + 2); below: -expm1(-2|x|) / (expm1(-2|x|) + 2).
        Floats t;
        expm1Lanes(TVG_PICK(large, 2.0f * absolute, -2.0f * absolute), t);
        Floats z = TVG_PICK(large, 1.0f - 2.0f / (t + 2.0f), -t / (t + 2.0f));
        z = TVG_PICK(magnitude >= 0x41b00000u, noFloats + (1.0f - 1.0e-30f), z);
        z = TVG_PICK((Ints)(bits >> 31) != 0, -z, z);
        // Below 2^-55 x (1 + x); zero itself; NaN stays NaN.
        z = TVG_PICK(magnitude < 0x24000000u, x * (1.0f + x), z);
        z = TVG_PICK(magnitude == 0u, x, z);
        z = TVG_PICK(magnitude > 0x7f800000u, x + x, z);
        std::memcpy(output + i, &z, sizeof z);
    }
}

// AVX2 (not FMA, so every product is rounded as the library's is) keeps the integer half in one
// register too; without it the lanes run in two halves, to the same bits.
__attribute__((target("avx2"))) void tanhLanesAvx2(const float* input, float* output, int count)
{
    tanhLanesBody(input, output, count);
}

void tanhLanesPlain(const float* input, float* output, int count) { tanhLanesBody(input, output, count); }

#undef TVG_PICK

// Picked once while the program loads, after the sanitizers' runtimes have started: an ifunc
// resolver (target_clones) runs before them and crashes an instrumented build.
using TanhLanes = void (*)(const float*, float*, int);
TanhLanes pickTanhLanes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &tanhLanesAvx2 : &tanhLanesPlain;
}
const TanhLanes tanhLanes = pickTanhLanes();
} // namespace

void blockTanh(const float* input, float* output, int count) { tanhLanes(input, output, count); }

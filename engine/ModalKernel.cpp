#include "engine/ModalKernel.h"

#include <cstring>
#if TVG_HAS_X86_KERNELS
#include <immintrin.h>
#endif
#include <initializer_list>
#include <type_traits>

// The lane vectors never cross a function boundary (every helper is inlined), so the calling
// convention GCC warns about for them never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
// n^2 of partial n = index + 1, the weight of the tension energy.
struct PartialNumberSquared
{
    alignas(64) double values[maxModesPerVoice];
};

constexpr PartialNumberSquared makePartialNumberSquared()
{
    PartialNumberSquared table {};
    for (int32_t i = 0; i < maxModesPerVoice; ++i)
        table.values[i] = static_cast<double>(i + 1) * static_cast<double>(i + 1);
    return table;
}

constexpr PartialNumberSquared partialNumberSquared = makePartialNumberSquared();
} // namespace

// The per-partial step is written once, in ModalKernelLanes.inc, and compiled here once per
// instruction set. Every kernel keeps its sums in lanes (four, or eight for AVX-512) and adds the
// lanes in one fixed order, so a given kernel always produces the same samples.

#define TVG_KERNEL_SOURCE "engine/ModalKernelLanes.inc"
#include "engine/KernelCopies.inc"

bool modalKernelSupported(ModalKernelIsa isa)
{
    switch (isa)
    {
        case ModalKernelIsa::Generic:
            return true;
        case ModalKernelIsa::Avx2Fma:
#if TVG_HAS_X86_KERNELS
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
            return false;
#endif
        case ModalKernelIsa::Avx512:
#if TVG_HAS_X86_KERNELS
            __builtin_cpu_init();
            return modalKernelSupported(ModalKernelIsa::Avx2Fma) && __builtin_cpu_supports("avx512f")
                   && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
            return false;
#endif
    }
    return false;
}

ModalKernelIsa fastestModalKernel()
{
    static const ModalKernelIsa fastest = [] {
        for (const ModalKernelIsa isa : { ModalKernelIsa::Avx512, ModalKernelIsa::Avx2Fma })
            if (modalKernelSupported(isa))
                return isa;
        return ModalKernelIsa::Generic;
    }();
    return fastest;
}

ModalStepFunction modalStepFunction(ModalKernelIsa isa) { return TVG_KERNEL_COPY(isa, step); }

ModalRunFunction modalRunFunction(ModalKernelIsa isa) { return TVG_KERNEL_COPY(isa, runSamples); }

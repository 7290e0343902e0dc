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

#define TVG_KERNEL_LANES 4
#define TVG_KERNEL_FMA 0
#define TVG_MODAL_KERNEL_NAMESPACE genericModalKernel
#include "engine/ModalKernelLanes.inc"
#undef TVG_MODAL_KERNEL_NAMESPACE

#if TVG_HAS_X86_KERNELS
TVG_BEGIN_AVX2_CODE
#undef TVG_KERNEL_FMA
#define TVG_KERNEL_FMA 1
#define TVG_MODAL_KERNEL_NAMESPACE avx2ModalKernel
#include "engine/ModalKernelLanes.inc"
#undef TVG_MODAL_KERNEL_NAMESPACE
TVG_END_ISA_CODE

#undef TVG_KERNEL_LANES
#define TVG_KERNEL_LANES 8
TVG_BEGIN_AVX512_CODE
#define TVG_MODAL_KERNEL_NAMESPACE avx512ModalKernel
#include "engine/ModalKernelLanes.inc"
#undef TVG_MODAL_KERNEL_NAMESPACE
TVG_END_ISA_CODE
#endif
#undef TVG_KERNEL_LANES
#undef TVG_KERNEL_FMA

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

ModalStepFunction modalStepFunction(ModalKernelIsa isa)
{
    if (!modalKernelSupported(isa))
        return &genericModalKernel::step;
    switch (isa)
    {
#if TVG_HAS_X86_KERNELS
    case ModalKernelIsa::Avx2Fma:
        return &avx2ModalKernel::step;
    case ModalKernelIsa::Avx512:
        return &avx512ModalKernel::step;
#endif
    default:
        return &genericModalKernel::step;
    }
}

ModalRunFunction modalRunFunction(ModalKernelIsa isa)
{
    if (!modalKernelSupported(isa))
        return &genericModalKernel::runSamples;
    switch (isa)
    {
#if TVG_HAS_X86_KERNELS
    case ModalKernelIsa::Avx2Fma:
        return &avx2ModalKernel::runSamples;
    case ModalKernelIsa::Avx512:
        return &avx512ModalKernel::runSamples;
#endif
    default:
        return &genericModalKernel::runSamples;
    }
}

#include "engine/ModalKernel.h"

#include <cstring>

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
// instruction set. Every kernel keeps its sums in four lanes and adds the lanes in one fixed
// order, so a given kernel always produces the same samples.

#define TVG_MODAL_KERNEL_NAMESPACE genericModalKernel
#include "engine/ModalKernelLanes.inc"
#undef TVG_MODAL_KERNEL_NAMESPACE

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TVG_HAS_AVX2_KERNEL 1
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define TVG_MODAL_KERNEL_NAMESPACE avx2ModalKernel
#include "engine/ModalKernelLanes.inc"
#undef TVG_MODAL_KERNEL_NAMESPACE
#pragma GCC pop_options
#else
#define TVG_HAS_AVX2_KERNEL 0
#endif

bool modalKernelSupported(ModalKernelIsa isa)
{
    switch (isa)
    {
    case ModalKernelIsa::Generic:
        return true;
    case ModalKernelIsa::Avx2Fma:
#if TVG_HAS_AVX2_KERNEL
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }
    return false;
}

ModalKernelIsa fastestModalKernel()
{
    static const ModalKernelIsa fastest =
        modalKernelSupported(ModalKernelIsa::Avx2Fma) ? ModalKernelIsa::Avx2Fma : ModalKernelIsa::Generic;
    return fastest;
}

ModalStepFunction modalStepFunction(ModalKernelIsa isa)
{
#if TVG_HAS_AVX2_KERNEL
    if (isa == ModalKernelIsa::Avx2Fma && modalKernelSupported(isa))
        return &avx2ModalKernel::step;
#endif
    return &genericModalKernel::step;
}

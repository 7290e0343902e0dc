#include "engine/SlapModeKernel.h"

#include <cstring>

// The lane vectors never cross a function boundary (every helper is inlined), so the calling
// convention GCC warns about for them never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

static_assert(maxSlapModes % 4 == 0, "the modes must split into whole lane groups");

#define TVG_SLAP_KERNEL_NAMESPACE genericSlapKernel
#include "engine/SlapModeKernelLanes.inc"
#undef TVG_SLAP_KERNEL_NAMESPACE

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TVG_HAS_AVX2_SLAP_KERNEL 1
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#define TVG_SLAP_KERNEL_NAMESPACE avx2SlapKernel
#include "engine/SlapModeKernelLanes.inc"
#undef TVG_SLAP_KERNEL_NAMESPACE
#pragma GCC pop_options
#else
#define TVG_HAS_AVX2_SLAP_KERNEL 0
#endif

SlapModeStepFunction slapModeStepFunction(ModalKernelIsa isa)
{
#if TVG_HAS_AVX2_SLAP_KERNEL
    if (isa == ModalKernelIsa::Avx2Fma && modalKernelSupported(isa))
        return &avx2SlapKernel::step;
#endif
    (void)isa;
    return &genericSlapKernel::step;
}

SlapContactFunction slapContactFunction(ModalKernelIsa isa)
{
#if TVG_HAS_AVX2_SLAP_KERNEL
    if (isa == ModalKernelIsa::Avx2Fma && modalKernelSupported(isa))
        return &avx2SlapKernel::contact;
#endif
    (void)isa;
    return &genericSlapKernel::contact;
}

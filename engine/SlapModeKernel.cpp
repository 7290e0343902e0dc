#include "engine/SlapModeKernel.h"

#include <cstring>
#if TVG_HAS_X86_KERNELS
#include <immintrin.h>
#endif

// The lane vectors never cross a function boundary (every helper is inlined), so the calling
// convention GCC warns about for them never applies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

static_assert(maxSlapModes % 8 == 0, "the modes must split into whole lane groups");

#define TVG_KERNEL_LANES 4
#define TVG_KERNEL_FMA 0
#define TVG_SLAP_KERNEL_NAMESPACE genericSlapKernel
#include "engine/SlapModeKernelLanes.inc"
#undef TVG_SLAP_KERNEL_NAMESPACE

#if TVG_HAS_X86_KERNELS
TVG_BEGIN_AVX2_CODE
#undef TVG_KERNEL_FMA
#define TVG_KERNEL_FMA 1
#define TVG_SLAP_KERNEL_NAMESPACE avx2SlapKernel
#include "engine/SlapModeKernelLanes.inc"
#undef TVG_SLAP_KERNEL_NAMESPACE
TVG_END_ISA_CODE

#undef TVG_KERNEL_LANES
#define TVG_KERNEL_LANES 8
TVG_BEGIN_AVX512_CODE
#define TVG_SLAP_KERNEL_NAMESPACE avx512SlapKernel
#include "engine/SlapModeKernelLanes.inc"
#undef TVG_SLAP_KERNEL_NAMESPACE
TVG_END_ISA_CODE
#endif
#undef TVG_KERNEL_LANES
#undef TVG_KERNEL_FMA

SlapModeStepFunction slapModeStepFunction(ModalKernelIsa isa)
{
    if (!modalKernelSupported(isa))
        return &genericSlapKernel::step;
    switch (isa)
    {
#if TVG_HAS_X86_KERNELS
    case ModalKernelIsa::Avx2Fma:
        return &avx2SlapKernel::step;
    case ModalKernelIsa::Avx512:
        return &avx512SlapKernel::step;
#endif
    default:
        return &genericSlapKernel::step;
    }
}

SlapContactFunction slapContactFunction(ModalKernelIsa isa)
{
    if (!modalKernelSupported(isa))
        return &genericSlapKernel::contact;
    switch (isa)
    {
#if TVG_HAS_X86_KERNELS
    case ModalKernelIsa::Avx2Fma:
        return &avx2SlapKernel::contact;
    case ModalKernelIsa::Avx512:
        return &avx512SlapKernel::contact;
#endif
    default:
        return &genericSlapKernel::contact;
    }
}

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

#define TVG_KERNEL_SOURCE "engine/SlapModeKernelLanes.inc"
#include "engine/KernelCopies.inc"

SlapModeStepFunction slapModeStepFunction(ModalKernelIsa isa) { return TVG_KERNEL_COPY(isa, step); }

SlapContactFunction slapContactFunction(ModalKernelIsa isa) { return TVG_KERNEL_COPY(isa, contact); }

#pragma once

#include "engine/ModalResonator.h"

#include <cstdint>

// What one sample of an ordinary voice's partial bank needs from the voice.
struct ModalStepInput
{
    double pickLevel = 0.0;      // h: the partials swing about h times their pick displacement
    double tensionShift = 0.0;   // pitch shift of the tension modulation
    double dampingGain = 1.0;    // choke factor of the whole voice
    int32_t couplingRamp = 0;    // samples left of the pickup-coupling ramp (0: none)
    int32_t gainRamp = 0;        // samples left of the partial-gain ramp (0: none)
    bool contactWindow = false;  // sum the fret-point displacement and velocity
    bool passiveContact = false; // also the passive contact's response terms
    bool energyPass = false;     // sum the tension energy this sample
    // Hints that let the kernel skip arrays whose values it knows, with the same result:
    bool unityGains = false;  // every partial's gain, twin gain and mute damping is exactly 1
    int32_t bandFadeFrom = 0; // partials below this index have a band fade of exactly 1
};

// The bank's sums over its partials for one sample.
struct ModalStepSums
{
    double bridge = 0.0;            // bridge pickup signal
    double neck = 0.0;              // neck pickup signal
    double absoluteSum = 0.0;       // sum of |state| of both oscillators: the voice's energy
    double tensionEnergy = 0.0;     // sum of n^2 (x^2 + y^2 + twinX^2 + twinY^2), energy passes only
    double fretDisplacement = 0.0;  // D: displacement at the fret point
    double fretVelocity = 0.0;      // V: velocity at the fret point
    double contactCompliance = 0.0; // J0 of the passive contact
    double freeDisplacement = 0.0;  // J1: undisturbed next displacement at the fret point
};

// A short run of samples of the same bank, for a voice with nothing per sample but its pick
// release and ramps (no contact window; the tension shift is held over the run): each lane group
// of partials keeps its coefficients, with the tension turn folded in, in registers over the
// whole run, and the bridge and neck sums of the run's samples stay in L1. Every sample's
// arithmetic is the per-sample step's, so a run gives the same bits as that many steps with the
// same shift.
inline constexpr int32_t maxModalRun = 16;

struct ModalRunInput
{
    int32_t length = 0;                   // samples, 1..maxModalRun
    const double* pickLevel = nullptr;    // h of each sample, or nullptr when the pick is off the string
    double tensionShift = 0.0;            // tension shift, held over the run
    // Or, in a run without ramps, each sample's held shift (the first equal to tensionShift): the
    // turn is worked out again wherever it changes, with the partials still in registers.
    const double* heldShifts = nullptr;
    double dampingGain = 1.0;
    int32_t couplingRamp = 0; // samples left of the pickup-coupling ramp at the first sample (0: none)
    int32_t gainRamp = 0;     // samples left of the partial-gain ramp at the first sample (0: none)
    bool energyPass = false;  // sum the tension energy after the last sample
    bool unityGains = false;  // as ModalStepInput
    int32_t bandFadeFrom = 0;
};

struct ModalRunSums
{
    double bridge[maxModalRun]; // bridge pickup signal of each sample
    double neck[maxModalRun];   // neck pickup signal of each sample
    double absoluteSum = 0.0;   // after the last sample
    double tensionEnergy = 0.0; // after the last sample, energy passes only
};

// The instruction sets the bank's kernel is built for. The generic one runs on any x86-64
// processor; wider ones are chosen at run time only where the processor has them.
enum class ModalKernelIsa : int32_t
{
    Generic = 0,
    Avx2Fma = 1,
    Avx512 = 2, // AVX-512 F, DQ and VL: eight partials per register
};

// Advances the first modeCount partials (in whole lane groups; the idle tail adds nothing) by one
// sample and returns their sums.
using ModalStepFunction = ModalStepSums (*)(ModalBank& bank, int32_t modeCount, const ModalStepInput& input);
// Advances the first modeCount partials by input.length samples.
using ModalRunFunction = void (*)(ModalBank& bank, int32_t modeCount, const ModalRunInput& input, ModalRunSums& sums);

// The x86 kernels are built with per-function instruction sets, so the release build runs on any
// x86-64 processor and picks the widest kernel at run time. Code between a begin and
// TVG_END_ISA_CODE is compiled for that instruction set only. GCC and Clang build the same
// operations in the same order, so their kernels give the same samples.
#if defined(__x86_64__) && defined(__clang__)
#define TVG_HAS_X86_KERNELS 1
#define TVG_BEGIN_AVX2_CODE _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define TVG_BEGIN_AVX512_CODE \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512dq,avx512vl,avx2,fma\"), \
                                             min_vector_width(512))), apply_to = function)")
#define TVG_END_ISA_CODE _Pragma("clang attribute pop")
#elif defined(__x86_64__) && defined(__GNUC__)
#define TVG_HAS_X86_KERNELS 1
#define TVG_BEGIN_AVX2_CODE _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define TVG_BEGIN_AVX512_CODE \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512dq,avx512vl,avx2,fma,prefer-vector-width=512\")")
#define TVG_END_ISA_CODE _Pragma("GCC pop_options")
#else
#define TVG_HAS_X86_KERNELS 0
#endif

bool modalKernelSupported(ModalKernelIsa isa);

// The copy of a kernel function for an instruction set (see KernelCopies.inc); an unsupported
// one gets the generic copy.
template <typename Function>
Function pickKernelCopy(ModalKernelIsa isa, Function generic, Function avx2, Function avx512)
{
    if (!modalKernelSupported(isa))
        return generic;
    return isa == ModalKernelIsa::Avx512 ? avx512 : (isa == ModalKernelIsa::Avx2Fma ? avx2 : generic);
}

#if TVG_HAS_X86_KERNELS
#define TVG_KERNEL_COPY(isa, function) \
    pickKernelCopy(isa, &genericCopy::function, &avx2Copy::function, &avx512Copy::function)
#else
#define TVG_KERNEL_COPY(isa, function) \
    pickKernelCopy(isa, &genericCopy::function, &genericCopy::function, &genericCopy::function)
#endif
// The widest kernel this processor runs; asked of the processor once and then remembered.
ModalKernelIsa fastestModalKernel();
// The step of a kernel; an unsupported one falls back to the generic kernel.
ModalStepFunction modalStepFunction(ModalKernelIsa isa);
ModalRunFunction modalRunFunction(ModalKernelIsa isa);

#pragma once

#include "engine/ModalKernel.h"
#include "engine/SlapModelState.h"

#include <cstdint>

// What one sample of a slap-model string's modes needs from the voice.
struct SlapModeStepInput
{
    double commonGain = 1.0;  // release decay times the choke factor
    int32_t responseRamp = 0; // samples left of the coil-response ramp (0: none)
};

// The modes' sums for one sample: the two coils' EMFs (from the old state) and the energy
// measure's sum of |displacement| + |quadrature| (of the new state).
struct SlapModeSums
{
    double bridge = 0.0;
    double neck = 0.0;
    double absoluteSum = 0.0;
};

// A fret contact's view of the string: displacement, velocity and summed squared weight.
struct SlapContactSums
{
    double displacement = 0.0;
    double velocity = 0.0;
    double weightSquares = 0.0;
};

// Advances the first modeCount modes (in whole lane groups; the idle tail adds nothing) by one
// sample: the coil responses ramp, each mode rotates and decays, the coils read its velocity.
using SlapModeStepFunction = SlapModeSums (*)(SlapModeBank& modes, int32_t modeCount, const SlapModeStepInput& input);
// The string at one fret contact, through the contact's mode weights.
using SlapContactFunction = SlapContactSums (*)(const SlapModeBank& modes, const double* weights, int32_t modeCount);

// The kernels of an instruction set, as for the ordinary partial bank; an unsupported one falls
// back to the generic kernels.
SlapModeStepFunction slapModeStepFunction(ModalKernelIsa isa);
SlapContactFunction slapContactFunction(ModalKernelIsa isa);

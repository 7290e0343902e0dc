#pragma once

#include "engine/ModalKernel.h"

#include <cstdint>
#include <vector>

// The benchmarks' yardstick: decaying complex oscillators in the engine's layout, a lane group
// of them side by side with a sum per lane. Its step is compiled for the same instruction sets
// as the engine's partial kernel and picked by the same processor test, with the same lane count
// (eight on AVX-512, else four), so a ratio against it compares like with like. Its whole sample
// loop is one function per instruction set, as a plain bank would be.
class BareOscillatorBank
{
public:
    explicit BareOscillatorBank(int32_t partials, ModalKernelIsa isa = fastestModalKernel());
    // Runs the bank for the given samples; returns the sum of the new velocities.
    double run(int64_t samples);

private:
    using RunFunction = double (*)(double* x, double* y, const double* rotCos, const double* rotSin, int32_t count,
                                   int64_t samples);
    int32_t count;
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> rotCos;
    std::vector<double> rotSin;
    RunFunction runFunction;
};

// Nanoseconds per partial and sample of the bare bank built for isa, timed over the given
// partial-samples.
double bareBankNanosecondsPerPartialSample(int32_t partials, int64_t samples, ModalKernelIsa isa);

// The instruction sets this processor runs, narrowest first, and their names in benchmark names.
std::vector<ModalKernelIsa> supportedKernels();
const char* kernelName(ModalKernelIsa isa);

// Seconds of processor time this thread has used: what a figure of "share of a core" means, and
// unlike the wall clock it leaves out the time other programs on a shared machine take.
double threadSeconds();

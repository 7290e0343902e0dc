/*
 * Measures what one partial costs per sample in a plain oscillator bank. The kernels come in
 * through the include below, and the constructor picks the copy for the requested instruction set.
 * The timing function builds a bank, runs it once between two readings of the thread's processor
 * clock and divides by the work requested.
 */
#include "BareOscillatorBank.h"
#include "engine/MathConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstring>
#if TVG_HAS_X86_KERNELS
#include <immintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
constexpr double bankSampleRate = 48000.0;

#define TVG_KERNEL_SOURCE "bench/BareOscillatorBankLanes.inc"
#include "engine/KernelCopies.inc"
} // namespace

// Rounds the partials up to whole lane groups: with eight lanes, 9 partials give a count of 16.
// The vectors are sized from count, so it must stay declared before them. Padding lanes keep zero
// state and zero rotation.
BareOscillatorBank::BareOscillatorBank(int32_t partials, ModalKernelIsa isa)
    : count((partials + modalLaneWidth - 1) / modalLaneWidth * modalLaneWidth)
    , x(static_cast<size_t>(count), 0.0)
    , y(static_cast<size_t>(count), 0.0)
    , rotCos(static_cast<size_t>(count), 0.0)
    , rotSin(static_cast<size_t>(count), 0.0)
    , runFunction(TVG_KERNEL_COPY(isa, run))
{
    for (int32_t i = 0; i < partials; ++i)
    {
        const double theta = 2.0 * pi * 55.0 * (i + 1) / bankSampleRate;
        // Shrinks the amplitude to 1/e over 96000 samples, which is two seconds at 48 kHz.
        const double radius = std::exp(-1.0 / (2.0 * bankSampleRate));
        x[static_cast<size_t>(i)] = 0.1 / (i + 1);
        rotCos[static_cast<size_t>(i)] = radius * std::cos(theta);
        rotSin[static_cast<size_t>(i)] = radius * std::sin(theta);
    }
}

double BareOscillatorBank::run(int64_t samples)
{
    return runFunction(x.data(), y.data(), rotCos.data(), rotSin.data(), count, samples);
}

double bareBankNanosecondsPerPartialSample(int32_t partials, int64_t samples, ModalKernelIsa isa)
{
    // Keeps the division below from meeting a zero.
    if (partials < 1 || samples < 1)
        return 0.0;
    const juce::ScopedNoDenormals noDenormals;
    BareOscillatorBank bank(partials, isa);
    // The bank is already built here, so its allocation and trigonometry stay out of the figure.
    const double start = threadSeconds();
    const double sink = bank.run(samples);
    const double stop = threadSeconds();
    // Uses the sum, so the compiler can't drop the timed run as dead code.
    benchmark::DoNotOptimize(sink);
    const double nanoseconds = (stop - start) * 1e9;
    return nanoseconds / (static_cast<double>(partials) * static_cast<double>(samples));
}

std::vector<ModalKernelIsa> supportedKernels()
{
    std::vector<ModalKernelIsa> kernels;
    for (const ModalKernelIsa isa : { ModalKernelIsa::Generic, ModalKernelIsa::Avx2Fma, ModalKernelIsa::Avx512 })
        if (modalKernelSupported(isa))
            kernels.push_back(isa);
    return kernels;
}

const char* kernelName(ModalKernelIsa isa)
{
    if (isa == ModalKernelIsa::Avx512)
        return "Avx512";
    return isa == ModalKernelIsa::Avx2Fma ? "Avx2" : "Generic";
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

#include "BareOscillatorBank.h"
#include "engine/MathConstants.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
constexpr double bankSampleRate = 48000.0;

// One step of the bank with Lanes oscillators per group; written with the same lane vectors as
// the engine's kernel so every instruction set gets the same shape of code.
#define TVG_BARE_STEP(name, lanes)                                                                   \
    double name(double* px, double* py, const double* pc, const double* ps, int32_t count)          \
    {                                                                                                 \
        typedef double Lanes __attribute__((vector_size(8 * (lanes))));                             \
        Lanes sum = {};                                                                               \
        for (int32_t i = 0; i < count; i += (lanes))                                                 \
        {                                                                                             \
            Lanes x, y, c, s;                                                                         \
            std::memcpy(&x, px + i, sizeof x);                                                       \
            std::memcpy(&y, py + i, sizeof y);                                                       \
            std::memcpy(&c, pc + i, sizeof c);                                                       \
            std::memcpy(&s, ps + i, sizeof s);                                                       \
            const Lanes nx = x * c - y * s;                                                           \
            const Lanes ny = x * s + y * c;                                                           \
            std::memcpy(px + i, &nx, sizeof nx);                                                     \
            std::memcpy(py + i, &ny, sizeof ny);                                                     \
            sum += ny;                                                                                \
        }                                                                                             \
        double total = 0.0;                                                                           \
        for (int32_t l = 0; l < (lanes); ++l)                                                        \
            total += sum[l];                                                                          \
        return total;                                                                                 \
    }

TVG_BARE_STEP(genericStep, 4)
#if TVG_HAS_X86_KERNELS
TVG_BEGIN_AVX2_CODE
TVG_BARE_STEP(avx2Step, 4)
TVG_END_ISA_CODE
TVG_BEGIN_AVX512_CODE
TVG_BARE_STEP(avx512Step, 8)
TVG_END_ISA_CODE
#endif
#undef TVG_BARE_STEP
} // namespace

BareOscillatorBank::BareOscillatorBank(int32_t partials, ModalKernelIsa isa)
    : count((partials + modalLaneWidth - 1) / modalLaneWidth * modalLaneWidth)
    , x(static_cast<size_t>(count), 0.0)
    , y(static_cast<size_t>(count), 0.0)
    , rotCos(static_cast<size_t>(count), 0.0)
    , rotSin(static_cast<size_t>(count), 0.0)
    , stepFunction(&genericStep)
{
    for (int32_t i = 0; i < partials; ++i)
    {
        const double theta = 2.0 * pi * 55.0 * (i + 1) / bankSampleRate;
        const double radius = std::exp(-1.0 / (2.0 * bankSampleRate));
        x[static_cast<size_t>(i)] = 0.1 / (i + 1);
        rotCos[static_cast<size_t>(i)] = radius * std::cos(theta);
        rotSin[static_cast<size_t>(i)] = radius * std::sin(theta);
    }
#if TVG_HAS_X86_KERNELS
    if (modalKernelSupported(isa) && isa == ModalKernelIsa::Avx2Fma)
        stepFunction = &avx2Step;
    if (modalKernelSupported(isa) && isa == ModalKernelIsa::Avx512)
        stepFunction = &avx512Step;
#else
    (void)isa;
#endif
}

double BareOscillatorBank::step() { return stepFunction(x.data(), y.data(), rotCos.data(), rotSin.data(), count); }

double bareBankNanosecondsPerPartialSample(int32_t partials, int64_t samples, ModalKernelIsa isa)
{
    if (partials < 1 || samples < 1)
        return 0.0;
    const juce::ScopedNoDenormals noDenormals;
    BareOscillatorBank bank(partials, isa);
    double sink = 0.0;
    const double start = threadSeconds();
    for (int64_t s = 0; s < samples; ++s)
        sink += bank.step();
    const double stop = threadSeconds();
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

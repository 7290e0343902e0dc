#include "processor/DriveOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Eight floats; with AVX one register, without it two.
typedef float Lanes __attribute__((vector_size(32)));
constexpr int lanes = 8;

// out[i] = sum over t < terms of (h[i + t] + h[i + span - t]) * taps[2t], for i < n, summed in t's
// order from zero exactly as JUCE's FIR loop sums one output: lanes are output samples, so the
// width changes nothing but the speed. No fused multiply-add is allowed in (no FMA target), which
// keeps every product rounded as JUCE's is. Four blocks of lanes at a time cover the additions'
// latency.
__attribute__((always_inline)) inline void halfBandSumsBody(const float* h, int span, const float* taps, int terms,
                                                            float* out, int n)
{
    constexpr int width = 4 * lanes;
    int i = 0;
    for (; i + width <= n; i += width)
    {
        Lanes sums[4] = {};
        for (int t = 0; t < terms; ++t)
        {
            Lanes older[4], newer[4];
            std::memcpy(older, h + i + t, sizeof older);
            std::memcpy(newer, h + i + span - t, sizeof newer);
            const float c = taps[2 * t];
            for (int k = 0; k < 4; ++k)
                sums[k] += (older[k] + newer[k]) * c;
        }
        std::memcpy(out + i, sums, sizeof sums);
    }
    for (; i < n; ++i)
    {
        float a = 0.0f;
        for (int t = 0; t < terms; ++t)
            a += (h[i + t] + h[i + span - t]) * taps[2 * t];
        out[i] = a;
    }
}

__attribute__((target("avx"))) void halfBandSumsAvx(const float* h, int span, const float* taps, int terms, float* out,
                                                    int n)
{
    halfBandSumsBody(h, span, taps, terms, out, n);
}

void halfBandSumsPlain(const float* h, int span, const float* taps, int terms, float* out, int n)
{
    halfBandSumsBody(h, span, taps, terms, out, n);
}

// Picked once while the program loads, after the sanitizers' runtimes have started: an ifunc
// resolver (target_clones) runs before them and crashes an instrumented build.
using HalfBandSums = void (*)(const float*, int, const float*, int, float*, int);
HalfBandSums pickHalfBandSums()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? &halfBandSumsAvx : &halfBandSumsPlain;
}
const HalfBandSums halfBandSums = pickHalfBandSums();

// JUCE's state shifts down by one input per sample; the history does it once per block.
void keepTail(std::vector<float>& history, int keep, int n)
{
    std::memmove(history.data(), history.data() + n, sizeof(float) * static_cast<size_t>(keep));
}
} // namespace

void DriveOversampler::Stage::design(float transitionUp, float stopbandUp, float transitionDown, float stopbandDown)
{
    using Design = juce::dsp::FilterDesign<float>;
    const auto copyTaps = [](const auto& coefficients, std::vector<float>& taps, int& order) {
        order = static_cast<int>(coefficients->getFilterOrder());
        const float* raw = coefficients->getRawCoefficients();
        taps.assign(raw, raw + order + 1);
    };
    copyTaps(Design::designFIRLowpassHalfBandEquirippleMethod(transitionUp, stopbandUp), upTaps, upOrder);
    copyTaps(Design::designFIRLowpassHalfBandEquirippleMethod(transitionDown, stopbandDown), downTaps, downOrder);
    upKeep = upOrder / 2;
    downKeep = downOrder / 2;
    oddKeep = downOrder / 4 + 1;
}

void DriveOversampler::Stage::prepare(int maximumInput)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        upHistory[ch].assign(static_cast<size_t>(upKeep + maximumInput), 0.0f);
        downEven[ch].assign(static_cast<size_t>(downKeep + maximumInput), 0.0f);
        downOdd[ch].assign(static_cast<size_t>(oddKeep + maximumInput), 0.0f);
    }
}

void DriveOversampler::Stage::reset()
{
    for (auto* histories : { &upHistory, &downEven, &downOdd })
        for (auto& history : *histories)
            std::fill(history.begin(), history.end(), 0.0f);
}

void DriveOversampler::Stage::copyFirstChannelToSecond()
{
    for (auto* histories : { &upHistory, &downEven, &downOdd })
        std::copy((*histories)[0].begin(), (*histories)[0].end(), (*histories)[1].begin());
}

float DriveOversampler::Stage::latency() const { return static_cast<float>(upOrder + downOrder) * 0.5f; }

void DriveOversampler::Stage::up(int channel, const float* input, float* output, int n)
{
    auto& h = upHistory[static_cast<size_t>(channel)];
    for (int i = 0; i < n; ++i)
        h[static_cast<size_t>(upKeep + i)] = 2 * input[i];

    // The even outputs are summed into the upper half of `output` first, then spread out, each
    // followed by its odd partner: the input at the centre tap.
    float* evens = output + n;
    halfBandSums(h.data(), upKeep, upTaps.data(), (upKeep + 1) / 2, evens, n);
    const float centre = upTaps[static_cast<size_t>(upKeep)];
    const int centreOffset = (upKeep + 1) / 2;
    // A centre at an even index would sit between the history's samples, where JUCE's state is 0.
    const bool centreOnSample = (upKeep % 2) == 1;
    for (int i = 0; i < n; ++i)
    {
        const float even = evens[i];
        output[2 * i] = even;
        output[2 * i + 1] = centreOnSample ? h[static_cast<size_t>(i + centreOffset)] * centre : 0.0f * centre;
    }
    keepTail(h, upKeep, n);
}

void DriveOversampler::Stage::down(int channel, const float* input, float* output, int n)
{
    auto& e = downEven[static_cast<size_t>(channel)];
    auto& o = downOdd[static_cast<size_t>(channel)];
    for (int i = 0; i < n; ++i)
    {
        e[static_cast<size_t>(downKeep + i)] = input[2 * i];
        o[static_cast<size_t>(oddKeep + i)] = input[2 * i + 1];
    }
    halfBandSums(e.data(), downKeep, downTaps.data(), (downKeep + 1) / 2, output, n);
    const float centre = downTaps[static_cast<size_t>(downKeep)];
    for (int i = 0; i < n; ++i)
        output[i] += o[static_cast<size_t>(i)] * centre;
    keepTail(e, downKeep, n);
    keepTail(o, oddKeep, n);
}

DriveOversampler::DriveOversampler()
{
    stages[0].design(0.05f, -90.0f, 0.06f, -75.0f);
    stages[1].design(0.1f, -80.0f, 0.12f, -65.0f);
}

void DriveOversampler::prepare(int maximumBlockSize)
{
    stages[0].prepare(maximumBlockSize);
    stages[1].prepare(2 * maximumBlockSize);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        doubled[ch].assign(static_cast<size_t>(2 * maximumBlockSize), 0.0f);
        quadrupled[ch].assign(static_cast<size_t>(4 * maximumBlockSize), 0.0f);
    }
    reset();
}

void DriveOversampler::reset()
{
    for (auto& stage : stages)
        stage.reset();
    // Both channels' filters are empty, so they hold the same past.
    sameInputSamples = sameInputSaturation;
    secondChannelBehind = false;
}

float DriveOversampler::getLatencyInSamples() const { return stages[0].latency() / 2.0f + stages[1].latency() / 4.0f; }

// The histories of both stages, up and down, counted at the host rate, are within twice the latency.
int DriveOversampler::memorySamples() const { return 2 * static_cast<int>(std::ceil(getLatencyInSamples())) + 16; }

std::array<float*, 2> DriveOversampler::processSamplesUp(const float* const* input, int m)
{
    const bool sameInput = std::memcmp(input[0], input[1], sizeof(float) * static_cast<size_t>(m)) == 0;
    const bool samePast = sameInputSamples >= memorySamples();
    sameInputSamples = sameInput ? std::min(sameInputSamples + m, sameInputSaturation) : 0;
    oneChannel = sameInput && samePast;
    if (!oneChannel && secondChannelBehind)
        for (auto& stage : stages)
            stage.copyFirstChannelToSecond();
    secondChannelBehind = oneChannel;

    for (int ch = 0; ch < channelsRun(); ++ch)
    {
        const auto c = static_cast<size_t>(ch);
        stages[0].up(ch, input[ch], doubled[c].data(), m);
        stages[1].up(ch, doubled[c].data(), quadrupled[c].data(), 2 * m);
    }
    return { quadrupled[0].data(), quadrupled[oneChannel ? 0 : 1].data() };
}

void DriveOversampler::processSamplesDown(float* const* output, int m)
{
    for (int ch = 0; ch < channelsRun(); ++ch)
    {
        const auto c = static_cast<size_t>(ch);
        stages[1].down(ch, quadrupled[c].data(), doubled[c].data(), 2 * m);
        stages[0].down(ch, doubled[c].data(), output[ch], m);
    }
    if (oneChannel)
        std::memcpy(output[1], output[0], sizeof(float) * static_cast<size_t>(m));
}

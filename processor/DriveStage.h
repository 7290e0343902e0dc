#pragma once

#include "processor/DriveOversampler.h"
#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

// Drive: the signal is shaped at four times the rate so the harmonics it adds above the host's
// Nyquist frequency are filtered out on the way down. The three curves are blended by smoothed
// weights, and 1/sqrt(gain) keeps louder settings from jumping in level. The wet path then loses
// the shaper's DC offset, and dry and wet are both delayed to the same fixed latency before they
// are mixed, so the mix never combs. The dry ring is the whole chain's latency.
class DriveStage : public EffectStage<DriveStage>
{
public:
    static constexpr int alignmentDelaySamples = 128;

    void prepare(double sampleRate, int maximumBlockSize);
    // `settings` is already clamped.
    void setParameters(const EffectSettings& settings);
    void reset();
    // Two channels of `signal`, m samples, replaced by the stage's output.
    void process(float* const* signal, int m);
    // A zero block through a quiet stage: the rings move on and the output is zero.
    void skip(float* const* signal, int m);
    // A zero block through the stage would give zeros and leave it as it is.
    bool isQuiet() const;
    // A resting block: the dry path alone, still delayed to the chain's latency.
    void bypass(float* const* signal, int m);

private:
    friend class EffectStage<DriveStage>;
    static constexpr int ringLength = 256;

    void skipTime(int m);
    void clearMemory();
    int32_t tailSamples() const { return memorySamples; }

    DriveOversampler oversampling;
    double sampleRate = 48000.0;

    EffectRamp gain;
    std::array<EffectRamp, 3> typeWeights;
    // Per oversampled sample of a block: the ramps, then per channel in turn the scaled input and
    // the two tanh curves.
    enum ShaperRow
    {
        gainRow,
        overdriveRow,
        distortionRow,
        fuzzRow,
        inputRow,
        overdriveCurveRow,
        fuzzCurveRow,
        shaperRowCount
    };
    std::array<std::vector<float>, shaperRowCount> shaperRows;

    std::array<std::array<float, ringLength>, 2> dryRing {};
    std::array<std::array<float, ringLength>, 2> wetRing {};
    int ringWriteIndex = 0;
    int32_t wetCompensationSamples = alignmentDelaySamples;

    std::array<float, 2> dcBlockerInput {};
    std::array<float, 2> dcBlockerOutput {};
    float dcBlockerCoefficient = 0.0f;

    // Samples of zero input after which the oversampler and the rings hold only zeros.
    int32_t memorySamples = ringLength;
    ZeroRun wetWrites;
};

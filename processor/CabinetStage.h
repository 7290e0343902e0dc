#pragma once

#include "processor/CabinetImpulseResponse.h"
#include "processor/EffectChainSupport.h"
#include "processor/EffectSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>

// Cabinet: the impulse response convolved with the signal, then a high-pass at the low cut and a
// low-pass at the high cut, mixed into the signal by the cabinet mix. The convolution runs without
// latency; a non-uniform partition (short blocks for the response's head, long ones for its tail)
// keeps a 2-second response affordable.
class CabinetStage : public EffectStage<CabinetStage>
{
public:
    CabinetStage();

    // `handedOver`, when not null, is passed to the convolution before it is prepared, so it is
    // built at once; the chain retires the emptied record.
    void prepare(double sampleRate, int maximumBlockSize, PendingImpulseResponse* handedOver);
    void setParameters(const EffectSettings& settings);
    void reset();
    bool rests(bool allowed);
    void bypass(float* const* signal, int m);
    void process(float* const* signal, int m);
    bool isQuiet() const;

    // Moves the response into the convolution's loader, which builds it on its own thread.
    void loadImpulseResponse(PendingImpulseResponse& record);
    int impulseResponseLength() const { return static_cast<int>(convolution.getCurrentIRSize()); }

private:
    friend class EffectStage<CabinetStage>;

    // Double coefficients and states: a float low cut near 80 Hz at high rates amplifies its own
    // rounding into noise some 80 dB below the signal, which any change of input reshuffles.
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    void updateFilters(float lowCutHz, float highCutHz);
    void clearMemory();
    // Samples after which the convolution and its partition buffers hold nothing of the input.
    int32_t tailSamples() const;
    // A resting or silent block: the cut-offs and the filter design move on.
    void skipTime(int m);
    void watchImpulseResponseSwitch(int m);

    juce::dsp::Convolution convolution;
    double sampleRate = 48000.0;
    int maximumBlockSize = 1;

    EffectRamp lowCut, highCut;

    Biquad highPass, lowPass;
    std::array<std::array<double, 2>, 2> highPassStates {};
    std::array<std::array<double, 2>, 2> lowPassStates {};
    int coefficientCountdown = 0;
    // The cut-offs the biquads were last designed for; the same pair designs the same filters.
    float designedLowCutHz = -1.0f;
    float designedHighCutHz = -1.0f;

    // A new impulse response is built on the convolution's thread and crossfaded in by JUCE; the
    // convolution keeps running until the switch is surely over, so silence never delays it.
    bool impulseResponseSwitching = false;
    int32_t expectedImpulseResponseSize = 0;
    int32_t impulseResponseWaitSamples = 0;
    int32_t impulseResponseFadeSamples = 0;
    // A response handed over since preparing, which the convolution installs only as it processes.
    bool handedOverWhilePlaying = false;
    // The convolution ran on silence while the stage rested, to put that response in place.
    bool convolutionRanWhileResting = false;
};

#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

// Four times oversampling for the drive: two cascaded half-band equiripple FIR stages, the same
// filters juce::dsp::Oversampling designs for them. JUCE runs each FIR one output sample at a
// time over a shifting state; this one keeps a history per block and computes several output
// samples side by side, each summed in JUCE's own order, so the samples are the same to the bit
// at a fraction of the cost.
class DriveOversampler
{
public:
    static constexpr int factor = 4;

    DriveOversampler();

    void prepare(int maximumBlockSize);
    void reset();
    // Latency at the host rate, as juce::dsp::Oversampling reports it.
    float getLatencyInSamples() const;

    // Samples of input after which the filters hold nothing of what came before.
    int memorySamples() const;

    // `m` samples of each of two channels in; 4m samples per channel out, valid until the next
    // call, shaped in place before processSamplesDown. Only the first `channelsRun()` of them
    // need shaping: when both channels carry the same signal and the filters hold the same past,
    // one channel is computed and stands for both.
    std::array<float*, 2> processSamplesUp(const float* const* input, int m);
    int channelsRun() const { return oneChannel ? 1 : 2; }
    // The 4m shaped samples back down into `output` (two channels, m samples).
    void processSamplesDown(float* const* output, int m);

private:
    // One 2x half-band FIR stage, up and down.
    struct Stage
    {
        void design(float transitionUp, float stopbandUp, float transitionDown, float stopbandDown);
        void prepare(int maximumInput);
        void reset();
        void copyFirstChannelToSecond();
        float latency() const;
        // `n` samples of `input` to 2n samples of `output`, per channel.
        void up(int channel, const float* input, float* output, int n);
        // 2n samples of `input` to n samples of `output`, per channel.
        void down(int channel, const float* input, float* output, int n);

        std::vector<float> upTaps, downTaps;
        int upOrder = 0, downOrder = 0;
        // Per channel: the last inputs times two (up), and the even and the odd phases of the
        // upsampled signal (down), each with the previous block's tail in front.
        std::array<std::vector<float>, 2> upHistory, downEven, downOdd;
        int upKeep = 0, downKeep = 0, oddKeep = 0;
    };

    std::array<Stage, 2> stages;
    // Per channel: the first stage's 2m samples and the second's 4m.
    std::array<std::vector<float>, 2> doubled, quadrupled;
    // How long both inputs have been the same, whether this block runs one channel, and whether
    // the second channel's filters were left behind (they would hold the first's).
    static constexpr int32_t sameInputSaturation = 1 << 30;
    int32_t sameInputSamples = 0;
    bool oneChannel = false;
    bool secondChannelBehind = false;
};

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Tells the host the processor's latency from the message thread only. JUCE's setLatencySamples
// takes the processor's listener lock and calls the host's listeners where it runs, which the
// audio thread must never do; so the audio thread only changes its look-ahead, and this reports
// the latency that goes with it: at once when the look-ahead parameter is changed on the message
// thread (before the next block uses it), else at the next timer tick.
class LatencyReporter : private juce::Timer, private juce::AudioProcessorValueTreeState::Listener
{
public:
    // `wantedLatencySamples` gives the latency for the current parameters at a sample rate; it is
    // called on the message thread only.
    LatencyReporter(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                    const juce::String& lookaheadParameterId, std::function<int(double)> wantedLatencySamples);
    ~LatencyReporter() override;

    // Called by prepareToPlay: from here on the latency follows the look-ahead at this rate.
    void setSampleRate(double sampleRate) { preparedSampleRate.store(sampleRate); }

    // Message thread: reports the latency for the current parameters when it differs.
    void update();

    static constexpr int checkIntervalMs = 10;

private:
    void timerCallback() override { update(); }
    void parameterChanged(const juce::String&, float) override;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    const juce::String lookaheadParameterId;
    std::function<int(double)> wantedLatencySamples;
    // Written by prepareToPlay, read on the message thread; 0 until the first prepare, so an
    // unprepared processor keeps reporting no latency.
    std::atomic<double> preparedSampleRate { 0.0 };
};

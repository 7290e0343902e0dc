#pragma once

#include "processor/TavoProcessor.h"

#include <memory>
#include <vector>

// Drives the instrument the way a host does: create, prepare, MIDI in, blocks out, state bytes
// in and out, published values read back.
class ProcessorHarness
{
public:
    struct TimedMidi
    {
        int64_t sample;
        juce::MidiMessage message;
    };

    explicit ProcessorHarness(double sampleRate = 48000.0, int blockSize = 128, bool prepared = true);
    ~ProcessorHarness();
    ProcessorHarness(const ProcessorHarness&) = delete;
    ProcessorHarness& operator=(const ProcessorHarness&) = delete;

    TavoProcessor& processor() { return *instrument; }
    void prepare(double sampleRate, int blockSize);

    // Sets a parameter in its own units, as the editor's typed entry would.
    void set(const char* id, float value) { instrument->setParameterById(id, value); }
    float get(const char* id) const { return instrument->getParameterValue(id); }

    // Runs one block of `numSamples` stereo samples with the given MIDI and returns the buffer.
    juce::AudioBuffer<float> processBlock(int numSamples, const juce::MidiBuffer& midi = {}, int numChannels = 2);

    // Renders `totalSamples` in blocks of `blockSize`, feeding each MIDI message in the block that
    // holds its sample time. Returns the left channel.
    std::vector<float> render(int64_t totalSamples, int blockSize, const std::vector<TimedMidi>& script = {});

    static juce::MidiMessage noteOn(int channel, int note, int velocity)
    {
        return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
    }
    static juce::MidiMessage noteOff(int channel, int note) { return juce::MidiMessage::noteOff(channel, note); }

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

private:
    // Every plug-in wrapper listens to its processor, so latency and parameter reports reach a
    // listener, under JUCE's listener lock, as they do in a host.
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    std::unique_ptr<TavoProcessor> instrument;
    HostListener host;
    double rate;
    int block;
};

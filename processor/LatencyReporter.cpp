/*
 * Compares the latency the callback wants with the one the processor holds, and sets it only when
 * they differ. The timer tick and a parameter change on the message thread both lead to update().
 */
#include "processor/LatencyReporter.h"

LatencyReporter::LatencyReporter(juce::AudioProcessor& processorToReport,
                                 juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterId,
                                 std::function<int(double)> latencyForRate)
    : processor(processorToReport)
    , parameters(parameterState)
    , lookaheadParameterId(parameterId)
    , wantedLatencySamples(std::move(latencyForRate))
{
    parameters.addParameterListener(lookaheadParameterId, this);
    startTimer(checkIntervalMs);
}

LatencyReporter::~LatencyReporter()
{
    stopTimer();
    parameters.removeParameterListener(lookaheadParameterId, this);
}

void LatencyReporter::update()
{
    // Loaded once, so the check and the callback use the same rate even if prepareToPlay stores a
    // new one meanwhile.
    const double sampleRate = preparedSampleRate.load();
    if (sampleRate <= 0.0)
        return;
    const int wanted = wantedLatencySamples(sampleRate);
    if (wanted != processor.getLatencySamples())
        processor.setLatencySamples(wanted);
}

// A host may set the parameter on the audio thread while it plays; that change waits for the timer.
void LatencyReporter::parameterChanged(const juce::String&, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        update();
}

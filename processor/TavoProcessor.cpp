#include "processor/TavoProcessor.h"

#include "processor/CabinetImpulseResponse.h"
#include "processor/EditorFactory.h"
#include "processor/ParameterRounding.h"

#include <cmath>

TavoProcessor::TavoProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, "TAVO_STATE", createParameterLayout()),
      effectChain(std::make_unique<EffectChain>()),
      latencyReporter(*this, valueTreeState, "prePickMs", [this](double sampleRate) {
          return lookaheadSamples(readEngineSettings().prePickMs, sampleRate) + fixedChainLatencySamples;
      })
{
    // Looked up once, so the audio thread reads each parameter with one atomic load.
    for (size_t i = 0; i < rawParameterValues.size(); ++i)
        rawParameterValues[i] = valueTreeState.getRawParameterValue(parameterIds[i]);

    loadDefaultCabinet();
    capturePresetBaseline();
}

TavoProcessor::~TavoProcessor() = default;

float TavoProcessor::rawValue(int index) const
{
    const auto* value = rawParameterValues[static_cast<size_t>(index)];
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

void TavoProcessor::notifyHostOfStateChange(bool programChanged)
{
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(programChanged).withNonParameterStateChanged(true));
}

bool TavoProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().size() == 0;
}

juce::String TavoProcessor::loadCabinetImpulseResponse(const juce::MemoryBlock& fileBytes, const juce::String& name)
{
    return cabinet.load(fileBytes, name);
}

void TavoProcessor::loadDefaultCabinet()
{
    if (loadCabinetImpulseResponse(builtInCabinetBytes(), builtInCabinetName).isEmpty())
        updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged(true));
}

juce::AudioProcessorEditor* TavoProcessor::createEditor() { return createTavoEditor(*this); }

void TavoProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = clampedSampleRate(sampleRate, 48000.0);

    auto engineSettings = readEngineSettings();
    engineSettings.outputDb = engineOutputDb;
    engine.applySettings(engineSettings);
    engine.prepare(sampleRate);

    effectChain->prepare(currentSampleRate, juce::jmax(1, maximumExpectedSamplesPerBlock));
    resetFade.prepare(currentSampleRate);
    effectChain->updateParameters(readEffectSettings());

    const auto settings = readEngineSettings();
    outputGain.reset(static_cast<int>(std::floor(outputGainRampSeconds * currentSampleRate)));
    outputGain.setCurrentAndTargetValue(outputGainForDb(settings.outputDb));

    scheduler.sampleRate = clampedSampleRate(sampleRate, 44100.0);
    scheduler.lookahead = lookaheadSamples(settings.prePickMs, scheduler.sampleRate);
    scheduler.reset();
    setLatencySamples(scheduler.lookahead + fixedChainLatencySamples);
    latencyReporter.setSampleRate(scheduler.sampleRate);

    updateOpenStrings(settings);
    rememberStructuralSettings(settings);

    resetPlaybackState();
    scheduler.applyStrumSettings(rawValue(TVG_PARAMETER_INDEX("strumTime")),
                                 rawValue(TVG_PARAMETER_INDEX("strumDynamics")), settings.seed, settings.seedLock,
                                 switchIsOn(rawValue(TVG_PARAMETER_INDEX("strumMode"))));

    transportWasPlaying = false;
    expectedPlayPositionValid = false;
    publishedState.peakLevel.store(0.0f);
}

// Only a reset: every buffer stays allocated, so a block after this still plays at the old rate.
void TavoProcessor::releaseResources() { resetPlaybackState(); }

#include "processor/TavoProcessor.h"

#include "processor/CabinetImpulseResponse.h"
#include "processor/EditorFactory.h"
#include "processor/ParameterRounding.h"
#include "processor/ParameterStateMigration.h"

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

bool TavoProcessor::pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity)
{
    return gestures.pushFretboardEvent(gestureId, string, fret, velocity, rawValue(TVG_PARAMETER_INDEX("stringCount")));
}

bool TavoProcessor::pushDragEvent(uint64_t gestureId, float fret) { return gestures.pushDragEvent(gestureId, fret); }

bool TavoProcessor::pushReleaseEvent(uint64_t gestureId) { return gestures.pushReleaseEvent(gestureId); }

void TavoProcessor::stopUiSounds() { gestures.stopUiSounds(); }

void TavoProcessor::startAudition(int presetIndexToPlay)
{
    if (presetIndexToPlay != publishedState.presetIndex.load())
        applyFactoryPreset(presetIndexToPlay);
    gestures.requestAudition();
}

// ---- Saved state and preset baseline: the host's calls and the editor's, handed to SavedState.

void TavoProcessor::getStateInformation(juce::MemoryBlock& destData) { savedState.getState(destData); }

void TavoProcessor::setStateInformation(const void* data, int sizeInBytes) { savedState.setState(data, sizeInBytes); }

void TavoProcessor::getCurrentStateInformation(juce::MemoryBlock& destData) { savedState.getCurrentState(destData); }

void TavoProcessor::restoreState(const juce::MemoryBlock& stateBytes)
{
    setStateInformation(stateBytes.getData(), static_cast<int>(stateBytes.getSize()));
}

void TavoProcessor::beginStatePreview(const juce::MemoryBlock& stateBeforeOpening) { savedState.beginPreview(stateBeforeOpening); }

void TavoProcessor::endStatePreview() { savedState.endPreview(); }

juce::Result TavoProcessor::applyState(const juce::ValueTree& state) { return savedState.applyState(state); }

juce::ValueTree TavoProcessor::migrateState(const juce::ValueTree& state, bool requireCurrentVersion) const
{
    return buildParameterState(*this, state, requireCurrentVersion);
}

void TavoProcessor::capturePresetBaseline() { savedState.capturePresetBaseline(); }

void TavoProcessor::restorePresetBaseline(const juce::ValueTree& baselineChild, int version)
{
    savedState.restorePresetBaseline(baselineChild, version);
}

bool TavoProcessor::isPresetEdited() const { return savedState.isPresetEdited(); }

void TavoProcessor::adoptSavedPreset(const std::array<float, parameterCount>& values,
                                     const std::array<int32_t, 8>& keySwitches, const juce::String& savedCabinetHash,
                                     const juce::String& name)
{
    savedState.adoptSavedPreset(values, keySwitches, savedCabinetHash, name);
}

void TavoProcessor::applyGuitarRange(GuitarRange range) { profile.applyGuitarRange(range); }

void TavoProcessor::applyGuitarModel(int model) { profile.applyGuitarModel(model); }

float TavoProcessor::stringGaugeAt(int index) const { return profile.stringGaugeAt(index); }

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

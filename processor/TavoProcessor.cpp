#include "processor/TavoProcessor.h"

#include "processor/CabinetImpulseResponse.h"
#include "processor/EditorFactory.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterRounding.h"
#include "processor/ParameterStateMigration.h"

#include <cmath>

TavoProcessor::TavoProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState(*this, nullptr, "TAVO_STATE", createParameterLayout())
    , effectChain(std::make_unique<EffectChain>())
    , latencyReporter(*this, valueTreeState, TVG_PARAMETER_ID("prePickMs"), [this](double sampleRate) {
        return reportedLatencySamples(lookaheadSamples(readEngineSettings().prePickMs, sampleRate));
    })
{
    loadDefaultCabinet();
    capturePresetBaseline();
}

TavoProcessor::~TavoProcessor() = default;

float TavoProcessor::rawValue(int index) const { return parameterSettings.rawValue(index); }

void TavoProcessor::notifyHostOfStateChange(bool programChanged)
{
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails()
                          .withProgramChanged(programChanged)
                          .withNonParameterStateChanged(true));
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

// The restored state wins over a program the host chose before handing it back.
void TavoProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock(stateMutex);
    if (!savedState.setState(data, sizeInBytes))
        return;
    hostProgram.cancel();
    restoredProgram.store(publishedState.presetIndex.load());
}

void TavoProcessor::getCurrentStateInformation(juce::MemoryBlock& destData) { savedState.getCurrentState(destData); }

void TavoProcessor::restoreState(const juce::MemoryBlock& stateBytes)
{
    setStateInformation(stateBytes.getData(), static_cast<int>(stateBytes.getSize()));
}

void TavoProcessor::beginStatePreview(const juce::MemoryBlock& stateBeforeOpening)
{
    savedState.beginPreview(stateBeforeOpening);
}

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

    const double schedulerRate = clampedSampleRate(sampleRate, 44100.0);
    scheduler.prepare(schedulerRate, lookaheadSamples(settings.prePickMs, schedulerRate));
    setLatencySamples(reportedLatencySamples(scheduler.currentLookahead()));
    latencyReporter.setSampleRate(schedulerRate);

    scheduler.setStrings(settings.guitarRange, settings.stringCount);
    rememberStructuralSettings(settings);

    resetPlaybackState();
    const StrumSettings strum = parameterSettings.readStrumSettings();
    scheduler.applyStrumSettings(strum.timeMs, strum.dynamics, settings.seed, settings.seedLock, strum.enabled);

    transportWasPlaying = false;
    expectedPlayPositionValid = false;
    publishedState.peakLevel.store(0.0f);
    hostProgram.setPlaying(true);
}

// Only a reset: every buffer stays allocated, so a block after this still plays at the old rate.
void TavoProcessor::releaseResources()
{
    hostProgram.setPlaying(false);
    resetPlaybackState();
}

juce::String TavoProcessor::getCabinetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return cabinet.name();
}

juce::String TavoProcessor::getPresetName() const
{
    const juce::ScopedLock lock(stateMutex);
    return savedState.presetName();
}

int TavoProcessor::getNumPrograms() { return factoryPresetCount; }

// JUCE's VST3 wrapper passes on a host's program choice only when it differs from this. An edited
// preset reports no program, so that choosing it again discards the edits; but a host repeats the
// program of a state it has just restored (from its own record, or echoing the program back), and
// that repeat must leave the restored edits alone. A program that waits counts as chosen.
int TavoProcessor::getCurrentProgram()
{
    if (const int waiting = hostProgram.pending(); waiting >= 0)
        return waiting;
    const int index = publishedState.presetIndex.load();
    if (index < 0)
        return -1;
    return index == restoredProgram.load() || !isPresetEdited() ? index : -1;
}

// Off the message thread the preset is built later, on the message thread (see HostProgramRequest).
void TavoProcessor::setCurrentProgram(int index)
{
    const int program = clampPresetIndex(index);
    if (program == restoredProgram.load() && program == publishedState.presetIndex.load())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyFactoryPreset(program);
    else
        hostProgram.request(program);
}

const juce::String TavoProcessor::getProgramName(int index)
{
    return factoryPresetNames[static_cast<size_t>(clampPresetIndex(index))];
}

// A factory preset is built, not stored: every parameter back to its default (one host gesture
// each), the built-in cabinet, the preset's guitar range, its own writes, then the pickup types
// and physics of the profile it ended on. The baseline is taken last, so the preset shows as
// unedited, and the host hears of the program change once, after all its values.
void TavoProcessor::applyFactoryPreset(int index)
{
    const juce::ScopedLock lock(stateMutex);
    hostProgram.cancel();
    restoredProgram.store(-1);

    for (const auto* id : parameterIds)
        if (const auto* parameter = valueTreeState.getParameter(id))
            setParameterById(id, parameter->convertFrom0to1(parameter->getDefaultValue()));

    loadDefaultCabinet();

    const auto recipe = factoryPresetRecipe(index);
    if (recipe.guitarRange >= 0)
        applyGuitarRange(static_cast<GuitarRange>(recipe.guitarRange));

    const auto writeAll = [this](const FactoryPresetWrites& writes) {
        for (const auto& write : writes)
            setParameterById(write.id, write.value);
    };
    writeAll(recipe.writes);

    profile.writeProfileValues(truncateParameter(getParameterValue(TVG_PARAMETER_ID("guitarModel")), 0));

    for (const auto& writes : recipe.afterProfile)
        writeAll(writes);

    savedState.setFactoryPreset(recipe.index, factoryPresetNames[static_cast<size_t>(recipe.index)]);
    capturePresetBaseline();
    resetRequested.store(true);
    updateHostDisplay(
        juce::AudioProcessorListener::ChangeDetails {}.withProgramChanged(true).withNonParameterStateChanged(true));
}

#include "processor/TavoProcessor.h"

#include "editor/TavoEditor.h"
#include "engine/StringPhysics.h"
#include "processor/ParameterRounding.h"

#include <cmath>

TavoProcessor::TavoProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, "TAVO_STATE", createParameterLayout()),
      effectChain(std::make_unique<EffectChain>())
{
    for (auto& fret : strumChordFrets)
        fret.exchange(-1);

    for (size_t i = 0; i < rawParameterValues.size(); ++i)
        rawParameterValues[i] = valueTreeState.getRawParameterValue(parameterIds[i]);

    packedKeySwitches.exchange(defaultKeySwitches);
}

TavoProcessor::~TavoProcessor() = default;

float TavoProcessor::rawValue(int index) const
{
    const auto* value = rawParameterValues[static_cast<size_t>(index)];
    return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
}

int TavoProcessor::keySwitchNote(int slot) const
{
    if (slot < 0 || slot > 7)
        return -1;
    return static_cast<int>((packedKeySwitches.load() >> (6 * slot)) & 63u);
}

bool TavoProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().size() == 0;
}

juce::AudioProcessorEditor* TavoProcessor::createEditor() { return new TavoEditor(*this); }

// Factory programs arrive with the preset table; until then the default state is program 0.
int TavoProcessor::getNumPrograms() { return 1; }
int TavoProcessor::getCurrentProgram() { return juce::jmax(0, presetIndex.load()); }
void TavoProcessor::setCurrentProgram(int) {}
const juce::String TavoProcessor::getProgramName(int index)
{
    const juce::ScopedLock lock(stateMutex);
    return index == 0 ? presetName : juce::String();
}

void TavoProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock(stateMutex);
    if (auto xml = valueTreeState.copyState().createXml())
        copyXmlToBinary(*xml, destData);
}

void TavoProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock(stateMutex);
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName(valueTreeState.state.getType()))
        {
            valueTreeState.replaceState(juce::ValueTree::fromXml(*xml));
            resetRequested.store(true);
        }
}

void TavoProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = std::isfinite(sampleRate) ? juce::jlimit(8000.0, 384000.0, sampleRate) : 48000.0;

    auto engineSettings = readEngineSettings();
    engineSettings.outputDb = -9.0f;
    engine.applySettings(engineSettings);
    engine.prepare(sampleRate);

    effectChain->prepare(currentSampleRate, juce::jmax(1, maximumExpectedSamplesPerBlock));

    const auto settings = readEngineSettings();
    outputGain.reset(static_cast<int>(std::floor(0.02 * currentSampleRate)));
    outputGain.setCurrentAndTargetValue(outputGainForDb(settings.outputDb));

    scheduler.sampleRate = std::isfinite(sampleRate) ? juce::jlimit(8000.0, 384000.0, sampleRate) : 44100.0;
    scheduler.lookahead = lookaheadSamples(settings.prePickMs, scheduler.sampleRate);
    scheduler.reset();
    setLatencySamples(scheduler.lookahead + fixedChainLatencySamples);

    const int range = juce::jlimit(0, 2, settings.guitarRange);
    const int count = juce::jlimit(1, 8, settings.stringCount);
    if (range != scheduler.guitarRange || count != scheduler.stringCount)
    {
        scheduler.guitarRange = range;
        scheduler.stringCount = count;
        openStringNotes(range, count, scheduler.openNotes);
        scheduler.reset();
    }
    rememberStructuralSettings(settings);

    resetPlaybackState();
    scheduler.applyStrumSettings(rawValue(TVG_PARAMETER_INDEX("strumTime")),
                                 rawValue(TVG_PARAMETER_INDEX("strumDynamics")), settings.seed, settings.seedLock,
                                 switchIsOn(rawValue(TVG_PARAMETER_INDEX("strumMode"))));

    transportWasPlaying = false;
    expectedPlayPositionValid = false;
    peakLevel.store(0.0f);
}

void TavoProcessor::releaseResources()
{
    resetPlaybackState();
    effectChain->release();
}

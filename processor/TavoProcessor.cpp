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

    loadDefaultCabinet();
    capturePresetBaseline();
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

void TavoProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = std::isfinite(sampleRate) ? juce::jlimit(8000.0, 384000.0, sampleRate) : 48000.0;

    auto engineSettings = readEngineSettings();
    engineSettings.outputDb = -9.0f;
    engine.applySettings(engineSettings);
    engine.prepare(sampleRate);

    effectChain->prepare(currentSampleRate, juce::jmax(1, maximumExpectedSamplesPerBlock));
    effectChain->updateParameters(readEffectSettings());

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

    transportWasPlaying = false;
    expectedPlayPositionValid = false;
    peakLevel.store(0.0f);
}

void TavoProcessor::releaseResources()
{
    resetPlaybackState();
}

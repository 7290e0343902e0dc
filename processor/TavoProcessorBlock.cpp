// TavoProcessor: the audio block, structural-setting changes, the transport and the values shown by the editor.
#include "processor/MidiRouter.h"
#include "processor/ParameterRounding.h"
#include "processor/TavoProcessor.h"

#include <cmath>

namespace
{
constexpr float peakDecayPerBlock = 0.92f;

// NaN on either side counts as a change.
bool floatChanged(float a, float b) { return !(a == b); }
} // namespace

void TavoProcessor::rememberStructuralSettings(const EngineSettings& settings)
{
    lastStructuralSettings.allocationMode = settings.allocationMode;
    lastStructuralSettings.guitarRange = settings.guitarRange;
    lastStructuralSettings.stringCount = settings.stringCount;
    lastStructuralSettings.fretless = settings.fretless;
    lastStructuralSettings.gaugeLow = settings.gaugeLow;
    lastStructuralSettings.gaugeHigh = settings.gaugeHigh;
    lastStructuralSettings.scaleLength = settings.scaleLength;
    lastStructuralSettings.woundMask = settings.woundMask;
}

bool TavoProcessor::structuralSettingsChanged(const EngineSettings& settings) const
{
    const auto& last = lastStructuralSettings;
    return settings.allocationMode != last.allocationMode || settings.guitarRange != last.guitarRange
           || settings.stringCount != last.stringCount || settings.fretless != last.fretless
           || floatChanged(settings.gaugeLow, last.gaugeLow) || floatChanged(settings.gaugeHigh, last.gaugeHigh)
           || settings.woundMask != last.woundMask || floatChanged(settings.scaleLength, last.scaleLength);
}

// Host transport: while it plays, each block should start where the previous one ended. A
// position elsewhere is a jump and a change to not playing is a stop; both reset playback so
// nothing scheduled before them rings on. Starting never resets: the position check begins
// with the second block of continuous play.
void TavoProcessor::followTransport(int numSamples)
{
    auto* host = getPlayHead();
    if (numSamples < 1 || host == nullptr)
        return;
    const auto position = host->getPosition();
    if (!position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    bool jumpOrStop = transportWasPlaying && !playing;
    if (const auto samples = position->getTimeInSamples())
    {
        if (transportWasPlaying && playing && expectedPlayPositionValid && *samples != expectedPlayPosition)
            jumpOrStop = true;
        expectedPlayPosition = *samples + numSamples;
        expectedPlayPositionValid = true;
    }
    else
    {
        expectedPlayPositionValid = false;
    }

    if (jumpOrStop)
        resetPlaybackState();
    transportWasPlaying = playing;
}

// One block: settings snapshot and the resets it may demand; the editor's gestures and the MIDI
// router fill the scheduler; the event dispatch renders the engine event by event; then effects,
// output gain and the values the editor draws.
void TavoProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    hostProgram.blockStarted();
    buffer.clear();
    resetFade.beginBlock();
    const int numSamples = buffer.getNumSamples();

    const auto settings = readEngineSettings();
    // The engine silences every voice when it takes new structural settings.
    if (structuralSettingsChanged(settings))
        resetFade.fadeOut(engine, *effectChain);
    auto engineSettings = settings;
    engineSettings.outputDb = engineOutputDb;
    engine.applySettings(engineSettings);

    const StrumSettings strum = parameterSettings.readStrumSettings();
    if (strum.enabled != lastStructuralSettings.lastStrumMode)
        resetPlaybackState();
    lastStructuralSettings.lastStrumMode = strum.enabled;
    scheduler.applyStrumSettings(strum.timeMs, strum.dynamics, settings.seed, settings.seedLock, strum.enabled);

    effectChain->updateParameters(readEffectSettings());

    outputGain.setTargetValue(outputGainForDb(settings.outputDb));

    // The host hears of the new latency from the message thread (see LatencyReporter): reporting
    // it here would take JUCE's listener lock on the audio thread.
    if (scheduler.setLookahead(lookaheadSamples(settings.prePickMs, scheduler.currentSampleRate())))
        resetPlaybackState();

    if (structuralSettingsChanged(settings))
    {
        resetPlaybackState();
        scheduler.setStrings(settings.guitarRange, settings.stringCount);
        rememberStructuralSettings(settings);
    }

    if (resetRequested.exchange(false))
        resetPlaybackState();

    followTransport(numSamples);

    scheduler.applyTechniqueSettings(settings, switchIsOn(rawValue(TVG_PARAMETER_INDEX("techniqueEnabled"))));

    gestures.takeUiEvents(scheduler, engine, currentSampleRate);

    MidiRouter router(scheduler, settings, publishedState.packedKeySwitches.load(),
                      lastStructuralSettings.lastStrumChannel);
    if (!router.route(midi, numSamples))
        resetPlaybackState();

    if (numSamples >= 1 && buffer.getNumChannels() >= 2)
    {
        dispatchEvents(buffer.getWritePointer(0), buffer.getWritePointer(1), numSamples);
        scheduler.advanceClock(numSamples);

        effectChain->process(buffer, numSamples);
        resetFade.mixInto(buffer, numSamples);

        auto* left = buffer.getWritePointer(0);
        auto* right = buffer.getWritePointer(1);
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = outputGain.getNextValue();
            left[i] *= gain;
            right[i] *= gain;
        }

        gestures.updateAuditionProgress(scheduler);
        publishDisplayValues(buffer, numSamples);
    }

    resetFade.endBlock();
    midi.clear();
}

void TavoProcessor::publishDisplayValues(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The frets the strum keys of the last strum channel would play.
    const int strumChannelIndex = juce::jlimit(1, 16, lastStructuralSettings.lastStrumChannel) - 1;
    const auto& chord = scheduler.strumChord(strumChannelIndex).notes;
    const int32_t* openNotes = scheduler.currentOpenNotes();
    for (size_t s = 0; s < publishedState.strumChordFrets.size(); ++s)
        publishedState.strumChordFrets[s].store(chord[s] >= 0 ? chord[s] - openNotes[s] : -1,
                                                std::memory_order_relaxed);

    // The meter falls by 8 % per block unless the block peaks higher.
    const float peak = juce::jmax(buffer.getMagnitude(0, 0, numSamples), buffer.getMagnitude(1, 0, numSamples));
    publishedState.peakLevel.store(
        juce::jmax(peakDecayPerBlock * publishedState.peakLevel.load(std::memory_order_relaxed), peak),
        std::memory_order_relaxed);
    publishedState.activeVoiceCount.store(engine.activeVoicesBelow128(), std::memory_order_relaxed);

    for (int slot = 0; slot < static_cast<int>(publishedState.voiceDisplay.size()); ++slot)
    {
        VoiceDisplayValues values;
        if (!engine.describeVoice(slot, values))
            values = VoiceDisplayValues {};
        auto& record = publishedState.voiceDisplay[static_cast<size_t>(slot)];
        record.note.store(values.note, std::memory_order_relaxed);
        record.string.store(values.string, std::memory_order_relaxed);
        record.fret.store(values.fret, std::memory_order_relaxed);
        record.fretPosition.store(values.fretPosition, std::memory_order_relaxed);
        record.level.store(values.level, std::memory_order_relaxed);
        record.held.store(values.held, std::memory_order_relaxed);
    }
}

void TavoProcessor::resetPlaybackState()
{
    resetFade.fadeOut(engine, *effectChain);
    engine.resetVoices();
    if (effectChain->isPrepared())
        effectChain->reset();
    scheduler.reset();

    publishedState.activeVoiceCount.store(0, std::memory_order_relaxed);
    for (auto& fret : publishedState.strumChordFrets)
        fret.store(-1, std::memory_order_relaxed);

    gestures.forgetUiSounds();
    lastStructuralSettings.lastStrumChannel = 1;

    for (auto& record : publishedState.voiceDisplay)
    {
        record.note.store(-1, std::memory_order_relaxed);
        record.string.store(-1, std::memory_order_relaxed);
        record.fret.store(-1, std::memory_order_relaxed);
        record.level.store(0.0f, std::memory_order_relaxed);
        record.held.store(false, std::memory_order_relaxed);
    }
}

#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"
#include "engine/StringEngine.h"
#include "processor/EffectChain.h"
#include "processor/EffectSettings.h"
#include "processor/LatencyReporter.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterSettings.h"
#include "processor/ResetFade.h"
#include "processor/UiEventQueue.h"
#include "processor/VoiceDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The instrument: owns the engine, the scheduler, the effect chain and the 90 parameters, and
// publishes what the editor draws.
class TavoProcessor : public juce::AudioProcessor
{
public:
    TavoProcessor();
    ~TavoProcessor() override;

    const juce::String getName() const override { return "Torvale Guitar"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 60.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    // The state as it is now, even while a preview runs: what a ".tvg" file saves.
    void getCurrentStateInformation(juce::MemoryBlock& destData);

    // While the preset browser previews presets, a host or the standalone saving (it saves before
    // the window closes) gets the state from before the browser opened, never the preview.
    // Message thread.
    void beginStatePreview(const juce::MemoryBlock& stateBeforeOpening);
    void endStatePreview();
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    EngineSettings readEngineSettings() const { return parameterSettings.readEngineSettings(); }
    void writeEngineSettings(const EngineSettings& settings) { parameterSettings.writeEngineSettings(settings); }
    EffectSettings readEffectSettings() const { return parameterSettings.readEffectSettings(); }

    // Cabinet impulse response, message thread. Returns an empty text on success, else the
    // reason it was refused; a refusal changes nothing.
    juce::String loadCabinetImpulseResponse(const juce::MemoryBlock& fileBytes, const juce::String& name);
    void loadDefaultCabinet();

    // Preset baseline, message thread.
    void capturePresetBaseline();
    void restorePresetBaseline(const juce::ValueTree& baselineChild, int version);
    bool isPresetEdited() const;
    // After the state was saved as a preset file: the preset takes the file's name, leaves its
    // factory index, and the saved values, key switches and cabinet become its baseline.
    void adoptSavedPreset(const std::array<float, parameterCount>& values, const std::array<int32_t, 8>& keySwitches,
                          const juce::String& savedCabinetHash, const juce::String& name);

    // Editor services, message thread.
    void setParameterById(const char* id, float value) { parameterSettings.setParameterById(id, value); }
    float getParameterValue(const char* id) const { return parameterSettings.getParameterValue(id); }
    juce::String getCabinetName() const;
    // A copy of the stored preset name, taken under the state lock (message thread).
    juce::String getPresetName() const;

    // Key-switch note of string slot 0..7 (one atomic load), -1 for any other slot.
    int keySwitchNote(int slot) const;

    // Editor gestures and the audition, message thread only. A push that finds the gesture queue
    // full stops every editor sound and returns false, so the caller ends its gesture.
    bool pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity);
    bool pushDragEvent(uint64_t gestureId, float fret);
    bool pushReleaseEvent(uint64_t gestureId);
    void stopUiSounds();
    void startAudition(int presetIndexToPlay);

    // Saved state and instrument setup, message thread.
    juce::Result applyState(const juce::ValueTree& state);
    void applyFactoryPreset(int index);
    void applyGuitarRange(GuitarRange range);
    void applyGuitarModel(int model);
    float stringGaugeAt(int index) const;

    static constexpr uint64_t defaultKeySwitches = 0x1C61440C2040ull;
    static constexpr int fixedChainLatencySamples = 128;

    juce::AudioProcessorValueTreeState valueTreeState;

    // Published by the audio thread each block, read by the editor's timer.
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<int32_t> activeVoiceCount { 0 };
    // Set by the message thread (restore, preset, guitar change); the next block takes it.
    std::atomic<bool> resetRequested { false };
    std::array<VoiceDisplay, 128> voiceDisplay;
    std::array<std::atomic<int32_t>, 8> strumChordFrets {};

private:
    void resetPlaybackState();
    float rawValue(int index) const;
    void publishDisplayValues(const juce::AudioBuffer<float>& buffer, int numSamples);
    void rememberStructuralSettings(const EngineSettings& settings);
    bool structuralSettingsChanged(const EngineSettings& settings) const;
    void updateOpenStrings(const EngineSettings& settings);
    void followTransport(int numSamples);
    juce::ValueTree makePresetBaselineTree() const;
    void writeProfileValues(int model);
    // Renders the block between the scheduler's due events and hands each to the engine.
    void dispatchEvents(float* left, float* right, int numSamples);
    // Editor gestures and the audition on the audio thread.
    bool writeUiEvent(const ScheduledEvent& event);
    void takeUiEvents();
    void cancelUiSounds();
    bool scheduleAuditionPhrase();
    void updateAuditionProgress();
    void forgetUiSounds();

    ParameterSettings parameterSettings { valueTreeState };
    StringEngine engine;
    PerformanceScheduler scheduler;
    std::unique_ptr<EffectChain> effectChain;
    ResetFade resetFade;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    std::array<std::atomic<float>*, parameterCount> rawParameterValues {};

public:
    // Eight 6-bit key-switch notes; readers load the whole word, writers replace it whole.
    std::atomic<uint64_t> packedKeySwitches { defaultKeySwitches };

private:
    bool transportWasPlaying = false;
    bool expectedPlayPositionValid = false;

    // Structural values applied last; -1 ints force a reset on the first block.
    struct StructuralSettings
    {
        int32_t allocationMode = -1;
        int32_t guitarRange = -1;
        int32_t stringCount = -1;
        bool fretless = false;
        bool lastStrumMode = false;
        int32_t lastStrumChannel = 1;
        float gaugeLow = 0.0f;
        float gaugeHigh = 0.0f;
        float scaleLength = 0.0f;
        uint32_t woundMask = 0;
    } lastStructuralSettings;

    int64_t expectedPlayPosition = 0;
    double currentSampleRate = 48000.0;

    // Message thread writes, audio thread reads (see UiEventQueue).
    UiEventQueue uiEventQueue;
    // Moved on by stopUiSounds (message thread) and by playback resets and a full gesture table
    // (audio thread); gestures queued under an older generation are dropped unheard.
    std::atomic<int32_t> uiGeneration { 0 };
    int32_t appliedUiGeneration = 0; // audio thread only
    std::array<uint64_t, 32> heldGestures {}; // audio thread only: gestures holding voices

public:
    // 1 start the audition phrase, -1 stop it, 0 nothing pending: the message thread stores, the
    // audio thread exchanges it with 0.
    std::atomic<int32_t> auditionRequest { 0 };
    // Written by both threads (the editor on start and stop, the audio thread as the phrase
    // runs), read by the editor's timer; the last writer wins.
    std::atomic<bool> auditionActive { false };
    std::atomic<float> auditionProgress { 0.0f };

private:
    // Audio thread only: scheduler sample times of the running phrase, and the serial that keys
    // its notes (never reset, so no two audition notes share a key).
    uint64_t auditionStartTime = 0;
    uint64_t auditionEndTime = 0;
    uint64_t auditionSerial = 0;

public:
    std::atomic<int32_t> presetIndex { 0 };

private:
    juce::CriticalSection stateMutex;
    juce::MemoryBlock stateBeforePreview; // empty when no preview runs
    juce::String presetName { "S / Clean Steel" };
    std::array<float, parameterCount> presetBaselineValues {};
    juce::MemoryBlock cabinetData;
    juce::String cabinetName;
    juce::String cabinetHash;
    juce::String presetBaselineCabinetHash;
    std::array<int32_t, 8> presetBaselineKeySwitches { 0, 1, 2, 3, 4, 5, 6, 7 };

    // Reports the latency that goes with the look-ahead, from the message thread. Declared last,
    // so it stops before anything it reads is destroyed.
    LatencyReporter latencyReporter;

    // Tests read what no host call shows: the reset generation, the gain stage, the scheduler.
    friend struct ProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoProcessor)
};

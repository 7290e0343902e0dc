#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"
#include "engine/StringEngine.h"
#include "processor/CabinetLoader.h"
#include "processor/EffectChain.h"
#include "processor/EffectSettings.h"
#include "processor/InstrumentServices.h"
#include "processor/LatencyReporter.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterSettings.h"
#include "processor/PublishedState.h"
#include "processor/ResetFade.h"
#include "processor/UiEventQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// The instrument: owns the engine, the scheduler, the effect chain and the 90 parameters, and
// publishes what the editor draws.
class TavoProcessor : public juce::AudioProcessor, public InstrumentServices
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
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // InstrumentServices: the editor's calls, with their thread contracts where they are declared.
    const PublishedState& published() const override { return publishedState; }
    std::atomic<uint64_t>& keySwitchWord() override { return publishedState.packedKeySwitches; }
    juce::AudioProcessorValueTreeState& parameters() override { return valueTreeState; }
    void setParameterById(const char* id, float value) override { parameterSettings.setParameterById(id, value); }
    float getParameterValue(const char* id) const override { return parameterSettings.getParameterValue(id); }
    void applyFactoryPreset(int index) override;
    void applyGuitarRange(GuitarRange range) override;
    void applyGuitarModel(int model) override;
    float stringGaugeAt(int index) const override;
    juce::String loadCabinetImpulseResponse(const juce::MemoryBlock& fileBytes, const juce::String& name) override;
    void loadDefaultCabinet() override;
    juce::String getCabinetName() const override;
    juce::String getPresetName() const override;
    bool isPresetEdited() const override;
    void getCurrentStateInformation(juce::MemoryBlock& destData) override;
    void restoreState(const juce::MemoryBlock& stateBytes) override;
    void beginStatePreview(const juce::MemoryBlock& stateBeforeOpening) override;
    void endStatePreview() override;
    juce::Result applyState(const juce::ValueTree& state) override;
    juce::ValueTree migrateState(const juce::ValueTree& state, bool requireCurrentVersion) const override;
    void adoptSavedPreset(const std::array<float, parameterCount>& values, const std::array<int32_t, 8>& keySwitches,
                          const juce::String& savedCabinetHash, const juce::String& name) override;
    void notifyHostOfStateChange(bool programChanged) override;
    juce::AudioProcessor::WrapperType hostWrapperType() const override { return wrapperType; }
    bool pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity) override;
    bool pushDragEvent(uint64_t gestureId, float fret) override;
    bool pushReleaseEvent(uint64_t gestureId) override;
    void stopUiSounds() override;
    void startAudition(int presetIndexToPlay) override;

    EngineSettings readEngineSettings() const { return parameterSettings.readEngineSettings(); }
    void writeEngineSettings(const EngineSettings& settings) { parameterSettings.writeEngineSettings(settings); }
    EffectSettings readEffectSettings() const { return parameterSettings.readEffectSettings(); }

    // Preset baseline, message thread.
    void capturePresetBaseline();
    void restorePresetBaseline(const juce::ValueTree& baselineChild, int version);

    static constexpr uint64_t defaultKeySwitches = PublishedState::defaultKeySwitches;
    static constexpr int fixedChainLatencySamples = 128;

    juce::AudioProcessorValueTreeState valueTreeState;

    // Set by the message thread (restore, preset, guitar change); the next block takes it.
    std::atomic<bool> resetRequested { false };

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
    PublishedState publishedState;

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

    // 1 start the audition phrase, -1 stop it, 0 nothing pending: the message thread stores, the
    // audio thread exchanges it with 0.
    std::atomic<int32_t> auditionRequest { 0 };

    // Audio thread only: scheduler sample times of the running phrase, and the serial that keys
    // its notes (never reset, so no two audition notes share a key).
    uint64_t auditionStartTime = 0;
    uint64_t auditionEndTime = 0;
    uint64_t auditionSerial = 0;

    juce::CriticalSection stateMutex;
    CabinetLoader cabinet { stateMutex, *effectChain };
    juce::MemoryBlock stateBeforePreview; // empty when no preview runs
    juce::String presetName { "S / Clean Steel" };
    std::array<float, parameterCount> presetBaselineValues {};
    juce::String presetBaselineCabinetHash;
    std::array<int32_t, 8> presetBaselineKeySwitches { 0, 1, 2, 3, 4, 5, 6, 7 };

    // Reports the latency that goes with the look-ahead, from the message thread. Declared last,
    // so it stops before anything it reads is destroyed.
    LatencyReporter latencyReporter;

    // Tests read what no host call shows: the reset generation, the gain stage, the scheduler.
    friend struct ProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoProcessor)
};

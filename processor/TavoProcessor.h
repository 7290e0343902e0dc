#pragma once

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/PerformanceScheduler.h"
#include "engine/StringEngine.h"
#include "processor/CabinetLoader.h"
#include "processor/EditorGestures.h"
#include "processor/EffectChain.h"
#include "processor/EffectSettings.h"
#include "processor/HostProgramRequest.h"
#include "processor/InstrumentProfile.h"
#include "processor/InstrumentServices.h"
#include "processor/LatencyReporter.h"
#include "processor/ParameterLayout.h"
#include "processor/ParameterSettings.h"
#include "processor/PublishedState.h"
#include "processor/ResetFade.h"
#include "processor/SavedState.h"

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
    // The latency the host hears: the pre-pick look-ahead plus the effect chain's fixed delay.
    static constexpr int fixedChainLatencySamples = EffectChain::alignmentDelaySamples;
    static constexpr int reportedLatencySamples(int32_t lookaheadSamples)
    {
        return lookaheadSamples + fixedChainLatencySamples;
    }

    juce::AudioProcessorValueTreeState valueTreeState;

private:
    void resetPlaybackState();
    float rawValue(int index) const;
    void publishDisplayValues(const juce::AudioBuffer<float>& buffer, int numSamples);
    void rememberStructuralSettings(const EngineSettings& settings);
    bool structuralSettingsChanged(const EngineSettings& settings) const;
    void followTransport(int numSamples);
    // Renders the block between the scheduler's due events and hands each to the engine.
    void dispatchEvents(float* left, float* right, int numSamples);

    ParameterSettings parameterSettings { valueTreeState };
    StringEngine engine;
    PerformanceScheduler scheduler;
    std::unique_ptr<EffectChain> effectChain;
    ResetFade resetFade;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
    PublishedState publishedState;

    // Set by the message thread (restore, preset, guitar change); the next block takes it.
    std::atomic<bool> resetRequested { false };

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

    EditorGestures gestures { publishedState, [this] { resetPlaybackState(); } };

    juce::CriticalSection stateMutex;
    CabinetLoader cabinet { stateMutex, *effectChain };
    SavedState savedState { stateMutex, *this, cabinet, publishedState, resetRequested, parameterSettings };
    InstrumentProfile profile { *this, resetRequested, parameterSettings };
    HostProgramRequest hostProgram { stateMutex, [this](int program) { applyFactoryPreset(program); } };
    // The program of the state the host restored last, -1 once a preset has been applied since.
    std::atomic<int> restoredProgram { -1 };

    // Reports the latency that goes with the look-ahead, from the message thread. Declared last,
    // so it stops before anything it reads is destroyed.
    LatencyReporter latencyReporter;

    // Tests read what no host call shows: the reset generation, the gain stage, the scheduler.
    friend struct ProcessorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavoProcessor)
};

#pragma once

#include "processor/ParameterLayout.h"
#include "processor/ParameterSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class CabinetLoader;
class InstrumentServices;
struct PublishedState;

// The instrument's saved state and its preset identity: writing and restoring the state block
// (with the migration of older versions), the snapshot hosts get while the preset browser
// previews, and the preset baseline that tells an edited preset from an unedited one.
// Message thread only, except getState and setState, which hosts may call from another thread.
// Everything here changes under the processor's state lock (`stateMutex`), which each call
// takes itself; a restore then stops the editor's sounds and asks the audio thread for a reset.
class SavedState
{
public:
    SavedState(juce::CriticalSection& stateMutex, InstrumentServices& instrument, CabinetLoader& cabinet,
               PublishedState& published, std::atomic<bool>& resetRequested, const ParameterSettings& parameters);

    // What a host saves: the snapshot from before the browser opened while it previews.
    void getState(juce::MemoryBlock& destData);
    // The state as it is now, even while a preview runs: what a ".tvg" file saves.
    void getCurrentState(juce::MemoryBlock& destData);
    // Bytes a host restores; anything malformed, truncated or too deep changes nothing. True when
    // the state was restored.
    bool setState(const void* data, int sizeInBytes);
    juce::Result applyState(const juce::ValueTree& state);

    void beginPreview(const juce::MemoryBlock& stateBeforeOpening);
    void endPreview();

    // Preset identity and baseline.
    void capturePresetBaseline();
    void restorePresetBaseline(const juce::ValueTree& baselineChild, int version);
    bool isPresetEdited() const;
    void adoptSavedPreset(const std::array<float, parameterCount>& values, const std::array<int32_t, 8>& keySwitches,
                          const juce::String& savedCabinetHash, const juce::String& name);
    // A factory preset chosen: its index and name. Caller holds the state lock.
    void setFactoryPreset(int index, const juce::String& name);
    // Caller holds the state lock.
    const juce::String& presetName() const { return currentPresetName; }

private:
    juce::ValueTree makePresetBaselineTree() const;

    juce::CriticalSection& stateMutex;
    InstrumentServices& instrument;
    CabinetLoader& cabinet;
    PublishedState& published;
    std::atomic<bool>& resetRequested;
    const ParameterSettings& parameters;

    juce::MemoryBlock stateBeforePreview; // empty when no preview runs
    juce::String currentPresetName { "S / Clean Steel" };
    std::array<float, parameterCount> presetBaselineValues {};
    juce::String presetBaselineCabinetHash;
    std::array<int32_t, 8> presetBaselineKeySwitches { 0, 1, 2, 3, 4, 5, 6, 7 };
};

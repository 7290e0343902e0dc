#pragma once

#include "engine/InstrumentVocabulary.h"
#include "processor/ParameterLayout.h"
#include "processor/PublishedState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

// What the editor may ask of the instrument. Every call runs on the message thread only, except
// published() and getParameterValue(), which any thread may call: the record is atomics and
// parameter values are atomic floats. Calls that touch the saved state, the preset name or the
// cabinet take the processor's state lock themselves; the rest take no lock.
class InstrumentServices
{
public:
    virtual ~InstrumentServices() = default;

    // The values the audio thread and the services publish for drawing.
    virtual const PublishedState& published() const = 0;
    // The key switches as one word the key-switch editor swaps whole (compare-and-swap).
    virtual std::atomic<uint64_t>& keySwitchWord() = 0;

    // Parameters: the tree the editor's attachments bind to, one user gesture per write (snapped
    // to the parameter's range and step), a read in the parameter's own units (0 when unknown).
    virtual juce::AudioProcessorValueTreeState& parameters() = 0;
    virtual void setParameterById(const char* id, float value) = 0;
    virtual float getParameterValue(const char* id) const = 0;

    // Instrument setup.
    virtual void applyFactoryPreset(int index) = 0;
    virtual void applyGuitarRange(GuitarRange range) = 0;
    virtual void applyGuitarModel(int model) = 0;
    virtual float stringGaugeAt(int index) const = 0;

    // Cabinet: an empty text on success, else the reason it was refused; a refusal changes nothing.
    virtual juce::String loadCabinetImpulseResponse(const juce::MemoryBlock& fileBytes, const juce::String& name) = 0;
    virtual void loadDefaultCabinet() = 0;
    virtual juce::String getCabinetName() const = 0;

    // Presets and the saved state.
    virtual juce::String getPresetName() const = 0;
    virtual bool isPresetEdited() const = 0;
    // The state as it is now, even while a preview runs: what a ".tvg" file saves.
    virtual void getCurrentStateInformation(juce::MemoryBlock& destData) = 0;
    // Restores saved bytes as a host would; bad bytes change nothing.
    virtual void restoreState(const juce::MemoryBlock& stateBytes) = 0;
    // While the preset browser previews, hosts save the state from before it opened.
    virtual void beginStatePreview(const juce::MemoryBlock& stateBeforeOpening) = 0;
    virtual void endStatePreview() = 0;
    virtual juce::Result applyState(const juce::ValueTree& state) = 0;
    // A state tree of any readable version checked and migrated to the current form; an invalid
    // tree when it is refused.
    virtual juce::ValueTree migrateState(const juce::ValueTree& state, bool requireCurrentVersion) const = 0;
    // After the state was saved as a preset file: the preset takes the file's name, leaves its
    // factory index, and the saved values, key switches and cabinet become its baseline.
    virtual void adoptSavedPreset(const std::array<float, parameterCount>& values,
                                  const std::array<int32_t, 8>& keySwitches, const juce::String& savedCabinetHash,
                                  const juce::String& name) = 0;
    // Tells the host that state outside the parameters changed (and the program, when asked).
    virtual void notifyHostOfStateChange(bool programChanged) = 0;
    virtual juce::AudioProcessor::WrapperType hostWrapperType() const = 0;

    // Editor gestures and the audition. A push that finds the gesture queue full stops every
    // editor sound and returns false, so the caller ends its gesture.
    virtual bool pushFretboardEvent(uint64_t gestureId, int string, float fret, float velocity) = 0;
    virtual bool pushDragEvent(uint64_t gestureId, float fret) = 0;
    virtual bool pushReleaseEvent(uint64_t gestureId) = 0;
    virtual void stopUiSounds() = 0;
    // Auditions the chosen factory preset, loading it first when it is not the current one.
    virtual void startAudition(int presetIndexToPlay) = 0;
};

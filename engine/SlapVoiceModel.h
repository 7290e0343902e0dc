#pragma once

#include "engine/EngineSettings.h"
#include "engine/SlapModeKernel.h"
#include "engine/StringTuning.h"
#include "engine/StringVoice.h"

#include <cstdint>

// What a slap-model voice (muted slap, slap, pop) does: a physical string struck by the thumb or
// released from a finger pull, with fret contacts, tone shaping and the passive pickup circuit.
// It works on a voice's common fields and its `slap` state, reads the engine's settings and rate,
// and holds nothing of its own per voice. StringEngine owns one; audio thread only.
class SlapVoiceModel
{
public:
    explicit SlapVoiceModel(const EngineSettings& engineSettings)
        : settings(engineSettings)
    {
    }
    SlapVoiceModel(const SlapVoiceModel&) = delete;
    SlapVoiceModel& operator=(const SlapVoiceModel&) = delete;

    void prepare(double newSampleRate) { sampleRate = newSampleRate; }
    void useKernels(SlapModeStepFunction modeStepFunction, SlapContactFunction contactFunction)
    {
        modeStep = modeStepFunction;
        contactSums = contactFunction;
    }

    // Sets a freshly started voice up as a slap or a pop (by its technique); channelBend is its
    // channel's pitch bend in semitones, which fretboard voices ignore.
    void setUp(StringVoice& voice, uint32_t stream, double channelBend);
    // One sample: the voice's finished output, which bypasses the tone filters.
    double renderSample(StringVoice& voice);
    // Re-tunes the string to a fret position (semitones above the open string); after a fret step
    // the mode decays are settled again too. Does nothing for an ordinary voice.
    void retune(StringVoice& voice, double fretPosition, bool afterFretStep);
    // Moves the modes to the bend of the voice's configuration.
    void applyBend(StringVoice& voice);
    // Settles the modes' damping on the current loss settings.
    void updateModeDecays(StringVoice& voice);
    // Carries the vibration and output-stage memory of a ringing slap-model voice into the voice
    // that strikes its string again. Does nothing unless both are slap-model voices.
    static void transferModalState(StringVoice& newVoice, const StringVoice& oldVoice);

private:
    // The stages of setUp, in their order; all but the first share one SetUpContext.
    struct SetUpContext;
    void configure(StringVoice& voice, const StringTuning& tuning, uint32_t stream, double channelBend);
    void shapeOutput(SetUpContext& context);
    void placeContact(SetUpContext& context);
    void setUpModes(SetUpContext& context);
    void setUpStrike(SetUpContext& context);
    void setUpFretContacts(SetUpContext& context);
    void connectPickups(SetUpContext& context);

    // Mode frequencies and their per-sample coefficients from the unbent ones and a bend.
    void setModeFrequencies(StringVoice& voice, double bendSemitones);
    // Fret-contact test of one contact: an impulse pushes the string back up when it moves down
    // through the fret.
    void testFretContact(StringVoice& voice, int32_t contactIndex);

    const EngineSettings& settings;
    double sampleRate = 44100.0;
    SlapModeStepFunction modeStep = nullptr;
    SlapContactFunction contactSums = nullptr;
};

#pragma once

#include "engine/ChannelNoteRecord.h"
#include "engine/ContactNoiseBurst.h"
#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/ModalKernel.h"
#include "engine/OrdinaryVoiceModel.h"
#include "engine/PickupToneFilter.h"
#include "engine/SlapVoiceModel.h"
#include "engine/StringTuning.h"
#include "engine/StringVoice.h"
#include "engine/VoicePool.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the editor draws of one voice slot; the empty record for an idle slot.
struct VoiceDisplayValues
{
    int32_t note = -1;
    int32_t string = -1;
    int32_t fret = -1;
    float level = 0.0f;
    float fretPosition = 0.0f;
    bool held = false;
};

struct PluckExcitation;

inline constexpr int32_t tailChannelCount = 17; // 16 MIDI channels + one for fretboard voices
inline constexpr int32_t fretboardTailIndex = 16;

// The instrument's sound source: a fixed pool of string voices and contact-noise bursts mixed
// sample by sample into one mono signal. Audio thread only; nothing is allocated after the
// constructor and nothing locks. The event dispatch plays it through the verbs below; its
// tables are its own (tests read them through EngineProbe). Its parts: the voice pool, the
// per-channel note record, and the two voice models (ordinary partial bank, slap model) that
// start and render the voices.
class StringEngine
{
public:
    StringEngine();
    ~StringEngine();
    StringEngine(const StringEngine&) = delete;
    StringEngine& operator=(const StringEngine&) = delete;

    void applySettings(const EngineSettings& incoming);
    void prepare(double newSampleRate);
    void resetVoices();
    void render(float* left, float* right, int32_t count);

    // The partial bank's kernel; the constructor picks the widest this processor runs. A kernel
    // the processor lacks falls back to the generic one.
    void useModalKernel(ModalKernelIsa isa);
    ModalKernelIsa modalKernel() const { return modalKernelIsa; }

    // Silences one MIDI channel (1..16) at once, or with 0 every voice, burst and the output stage.
    void allSoundOff(int32_t channel);

    // The settings in force, as applySettings clamped them.
    const EngineSettings& currentSettings() const { return settings; }
    // Voice slot 0..255, read only.
    const StringVoice& voice(int32_t slot) const { return voicePool.voice(slot); }

    // A key of MIDI channel index 0..15 went down with a usable velocity: it counts as held, with
    // its velocity and press stamp, whether it then starts a voice or moves a held one.
    void pressKey(int32_t channelIndex, int32_t note, float velocity);
    // Legato: the voice in `slot` moves to `note` (hammer-on, pull-off, or a slower legato slide)
    // and the note joins its legato chain on channel index 0..15.
    void legatoMove(int32_t slot, int32_t channelIndex, int32_t note, TechniqueCode technique, float velocity);
    // A fretboard gesture plucks string 0..7: the string follows this gesture's drags from now.
    StringVoice* startGestureVoice(int32_t string, uint64_t key, TechniqueCode technique, double pitch, float velocity);
    // The held voice of gesture `key` follows the hand to `fret` (0..24; a non-finite fret is ignored).
    void dragGesture(uint64_t key, float fret);
    // Lets go of the held voices of gesture `key` and releases them (no pedal holds a gesture).
    void releaseGesture(uint64_t key);
    // A strum note on channel index 0..15: a new voice, or the same ringing note struck again.
    StringVoice* playStrumNote(int32_t channelIndex, int32_t string, uint64_t key, TechniqueCode technique,
                               double pitch, float velocity);
    // Strikes the ringing voice in `slot` again: the slot restarts with a new pluck that carries the
    // old vibration on. Null when the new voice cannot start.
    StringVoice* restrike(int32_t slot, int32_t channelIndex, int32_t string, uint64_t key, TechniqueCode technique,
                          double pitch, float velocity);
    // Lets go of the held voices of strum note `strumKey`, released unless the pedal holds them.
    void releaseStrumNote(uint64_t strumKey);
    // Fades out the pick-approach scrapes of `key` within half a millisecond.
    void stopPickContact(uint64_t key);
    // Whether a held, sounding voice carries `key`.
    bool holdsVoiceFor(uint64_t key) const;
    // Channel controllers of MIDI channel 1..16. Lifting the pedal releases the keyboard voices no
    // key holds; "all notes off" lets every key go (the pedal still holds the strings); "reset
    // controllers" lifts the pedal and centres the bend.
    void setSustain(int32_t channel, bool down);
    void allNotesOff(int32_t channel);
    void resetControllers(int32_t channel);

    // A key of MIDI channel 1..16 went up: its held voices are let go, and released unless the
    // channel's sustain pedal is down. A note outside 0..127 or another channel is ignored.
    void noteOff(int32_t note, int32_t channel);
    // Bends the MIDI and strum voices of channel 1..16 to `semitones` (clamped to +-24, a
    // non-finite value counts as 0) from their unbent partials, so bends never accumulate.
    void setPitchBend(int32_t channel, float semitones);
    // The pick approaching the string before a note: a shaped pre-contact burst `leadSamples`
    // long (at most 80 ms), started one lead before the note so it ends about when the note
    // starts. An unresolved technique is resolved here; channel is 1..16.
    void triggerPickContact(int32_t note, int32_t channel, int32_t leadSamples, int32_t string, bool legatoHint,
                            float velocity, uint64_t sourceKey, bool fretboardSource, TechniqueCode technique);
    // The automatic slap and pop rule for a note without a given technique: force slap or pop
    // by key split or velocity thresholds when articulation is on, else a normal pick.
    TechniqueCode automaticTechnique(int32_t note, float velocity) const;

    // Starts a note on a string slot (-1: a free voice) and returns its voice, stealing at the
    // voice limit. A channel outside 0..15 or a non-finite pitch or velocity starts nothing
    // (null).
    StringVoice* startVoice(int32_t channel, int32_t string, uint64_t sourceKey, TechniqueCode technique, double pitch,
                            float velocity);

    // Legato: the held MIDI voice a new note on this channel continues (its slot), or -1.
    // string -1 means any string; offsetSamples is the time from now until the note sounds.
    int32_t findLegatoSource(int32_t note, int32_t channel, int32_t string, int32_t offsetSamples,
                             bool legatoTechnique) const;
    // Moves a sounding voice to a new note without a pluck (hammer-on, pull-off, legato slide).
    void legatoTransition(StringVoice& voice, int32_t newNote, bool slide, float velocity);
    int32_t chooseString(int32_t note, int32_t stringHint) const;

    int32_t activeVoicesBelow128() const { return voicePool.activeBelow128(); }
    // Fills the display record of slot 0..127; returns false (record untouched) when idle.
    bool describeVoice(int32_t slot, VoiceDisplayValues& values) const;

private:
    friend struct EngineProbe;

    std::unique_ptr<StringVoice> scratchVoice;
    EngineSettings settings;
    OrdinaryVoiceModel ordinaryModel { settings };
    SlapVoiceModel slapModel { settings };
    double sampleRate = 44100.0;
    double smoothingCoeff = 0.0;
    double tailDecay = 0.0;
    double outputGain = 0.0;
    double dcLevel = 0.0;
    double smoothedBlend = 0.0;
    double bridgeTails[tailChannelCount] = {};
    double neckTails[tailChannelCount] = {};
    double circuitTails[tailChannelCount] = {};
    bool tailsActive = false;
    double lastFret = 0.0;
    VoicePool voicePool;
    // The samples of the voices that ran the current stretch of the render loop ahead, by slot.
    struct VoiceRun
    {
        double bridge[OrdinaryVoiceModel::maxVoiceRun];
        double neck[OrdinaryVoiceModel::maxVoiceRun];
        bool ranAhead = false;
    };
    std::vector<VoiceRun> voiceRuns = std::vector<VoiceRun>(static_cast<size_t>(voiceSlotCount));
    ContactNoiseBurst bursts[contactNoiseBurstCount];
    ChannelNoteRecord channelNotes;
    uint64_t stringGestureKey[maxStringSlots] = {};
    PickupToneFilter bridgeToneFilter;
    PickupToneFilter neckToneFilter;
    uint32_t randomA = 1;
    uint32_t randomB = 1;
    uint64_t sampleClock = 0;

    // Releases the MIDI and strum voices of channel index c that no key holds.
    void releaseUnheldKeyboardVoices(int32_t c);
    void startFretContactNoise(StringVoice& voice, double amplitude);

    ModalKernelIsa modalKernelIsa = ModalKernelIsa::Generic;

    // The one way into a voice's release: per-partial release decays, the slide-out gesture and
    // the mute-contact noise. A voice already releasing is left alone; callers clear `held`.
    void releaseVoice(StringVoice& voice);
    // Takes a contact-noise burst (the first free, else the one closest to its end); null when
    // the request has no length or no amplitude.
    ContactNoiseBurst* allocateContactNoise(ContactNoiseType type, int32_t channel, int32_t length, uint32_t seed,
                                            bool fretboardSource, double amplitude, double brightness);
    // Glides a voice by semitones over seconds: from the offset pitch to its own pitch (toward
    // the target, a slide in) or from its pitch away (a slide out).
    void startSlide(StringVoice& voice, bool towardTarget, double semitones, double seconds);
    // On the release of releasedNote: moves a legato voice back to the most recently pressed note
    // of its chain that is still held on channel index channelIndex. False when there is none.
    bool handBackLegato(StringVoice& voice, int32_t releasedNote, int32_t channelIndex);
    // A held fretboard note follows the hand to fretPosition (semitones above the open string):
    // fret by fret on a fretted neck, gliding on a fretless one.
    void dragFretted(StringVoice& voice, double fretPosition);
    void dragFretless(StringVoice& voice, double fretPosition);
    // The render loop's pitch movement of one voice before its sample: a drag's fret step, then
    // the glide or slide step.
    void advancePitchMovement(StringVoice& voice);
    // The render loop over a stretch of at most maxVoiceRun samples.
    void renderStretch(float* left, float* right, int32_t count, double gainTarget, double dcCoeff);
    // Whether advancePitchMovement does anything to the voice now.
    bool pitchMoving(const StringVoice& voice) const { return dragStepPending(voice) || voice.glideRemaining > 0; }
    bool dragStepPending(const StringVoice& voice) const
    {
        return voice.sourceKey != 0 && voice.held && !settings.fretless && !voice.slideActive
               && voice.fret != voice.targetFret;
    }

    void stealVoice(int32_t slot);
    void removeActiveVoice(int32_t slot) { voicePool.remove(slot); }
    // Puts an idle slot into the active list in slot order (the voice start's insertion step).
    void insertActiveVoice(int32_t slot) { voicePool.insert(slot); }
    // The voice the limit takes next among slots 0..127, or -1 when none is active.
    int32_t chooseStealVictim() const { return voicePool.chooseStealVictim(); }

    void seedGenerators(int32_t seed);
    void designToneFilters();
    void clearOutputStage();
    void refreshPickupCouplings(StringVoice& voice);
    void setUpOrdinaryVoice(StringVoice& voice, uint32_t& stream);
    // Gives a burst the scrape shape of a pluck or mute on a string.
    static void shapeBurst(ContactNoiseBurst& burst, const PluckExcitation& excitation);
    // A voice's random stream for a note: with the seed lock a note, string and velocity always
    // draw the same stream (salted per use); without it every call draws anew from randomA.
    uint32_t voiceRandomStream(int32_t note, int32_t modelString, double velocity, uint32_t salt);
    // Ends pick release, passive contact and fret buzz (and a slap model's contacts).
    void clearVoiceContacts(StringVoice& voice);
    void startDragScrape(const StringVoice& voice, double scrape, uint32_t burstSeed, const StringTuning& tuning,
                         uint32_t shapeSeed);
    void stepDragFret(StringVoice& voice);
    // The impulse a legato move or a fret step strikes into partial n (mode i, now at f Hz): at
    // `point` along the string, rolled off above `rolloffHz`, a `twinShare` of it into the twin
    // polarisation. The mode then takes its loss at the new pitch (drawn from `stream`) and its
    // mute damping.
    struct ModeKick
    {
        double point;
        double rolloffHz;
        double twinShare;
        double excitation;
    };
    void kickMode(StringVoice& voice, const StringTuning& tuning, uint32_t& stream, const ModeKick& kick, int32_t i,
                  int32_t n, double f);
    void stepGlide(StringVoice& voice);
    // A fretted slide reached a new fret: partials jump to it with a scrape.
    void slideToFret(StringVoice& voice, double fret);
    // Pitch-bend factor of a voice: its channel's bend for MIDI and strum voices, none for
    // fretboard and audition voices.
    double bendFactor(const StringVoice& voice) const;
};

/*
 * Applies settings, sample-rate changes and resets to the sounding voices, takes voices away at
 * the limit, and picks the string for a note. New settings are clamped, compared with those in
 * force and stored, and only then pushed into the tone filters and active voices, because those
 * helpers read the stored settings. A stolen voice passes from its note slot to an overflow slot
 * for a short fade, and from there, if overflow is full, into decaying tail values. The voice
 * pool, tails and output smoothing are shared state that a full reset clears together.
 */
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/ModalKernel.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double fallbackSampleRate = 44100.0;
constexpr double minSampleRate = 8000.0;
constexpr double maxSampleRate = 384000.0;
constexpr double smoothingSeconds = 0.012; // output gain, pickup blend, tone-filter glides
constexpr double tailSeconds = 0.0025;     // decay of evicted voices' residual output
constexpr double stealFadeSeconds = 0.005; // fade of a stolen voice in its overflow slot
constexpr double couplingRampSeconds = 0.012;
constexpr uint32_t seedSaltA = 0x9E3779B9u;
constexpr uint32_t seedSaltB = 0x735A2D97u;

// String choice: a small penalty per fret, a larger one for moving the hand, and a strong one
// for taking a string that is still held.
constexpr double fretCost = 0.1;
constexpr double handMoveCost = 0.23;
// Outweighs distance: a fret 24 away from both the nut and the hand costs 24 * 0.1 + 24 * 0.23 =
// 7.92, still far below 18.
constexpr double heldVoiceCost = 18.0;
constexpr double ringingVoiceCost = 2.5;

// Exact comparison: any difference counts, and so does an unordered pair.
bool differs(float a, float b) { return !(a == b); }

// MIDI and strum voices leave their tails on their own
// channel; fretboard and audition voices share the last entry.
int32_t tailIndexFor(const StringVoice& voice)
{
    const bool midiOrStrum = SourceKey::followsKeyboardControllers(voice.sourceKey);
    if (!midiOrStrum)
        return fretboardTailIndex;
    // A voice with no valid channel gets -1, which makes stealVoice drop its residue instead of
    // indexing outside the tail arrays.
    return voice.channel >= 0 && voice.channel < midiChannelCount ? voice.channel : -1;
}

// Tells stealVoice whether there is any output to fade. A voice that was started but has no onset
// gain and zero outputs can be removed at once.
bool stillSounding(const StringVoice& voice)
{
    // NaN outputs count as sounding: comparing with != is true for them.
    return voice.onsetGain > 0.0 || voice.bridgeOut != 0.0 || voice.neckOut != 0.0;
}

} // namespace

StringEngine::StringEngine()
    : scratchVoice(std::make_unique<StringVoice>())
{
    useModalKernel(fastestModalKernel());
    // Ends in resetVoices, so a new engine already has its models, filters and generators set up
    // at 44100 Hz before a caller supplies another rate.
    prepare(fallbackSampleRate);
}

StringEngine::~StringEngine() = default;

// Both generators start from the same seed but with different salts, so they don't run through the
// same sequence.
void StringEngine::seedGenerators(int32_t seed)
{
    const auto word = static_cast<uint32_t>(seed);
    randomA = saltedMix(word, seedSaltA);
    randomB = saltedMix(word, seedSaltB);
}

void StringEngine::applySettings(const EngineSettings& incoming)
{
    const EngineSettings next = clampEngineSettings(incoming);
    // This is a reference to the member, not a copy. Every comparison has to come before the
    // assignment to settings below; after it, current and next would always be equal.
    const EngineSettings& current = settings;

    const bool pickupTypeChange =
        next.pickupTypeBridge != current.pickupTypeBridge || next.pickupTypeNeck != current.pickupTypeNeck;
    const bool pickupChange = pickupTypeChange || differs(next.pickup, current.pickup)
                              || differs(next.pickupNeck, current.pickupNeck)
                              || differs(next.pickupBlend, current.pickupBlend);
    const bool structuralChange = next.allocationMode != current.allocationMode
                                  || next.guitarRange != current.guitarRange || next.stringCount != current.stringCount
                                  || next.fretless != current.fretless || differs(next.gaugeLow, current.gaugeLow)
                                  || differs(next.gaugeHigh, current.gaugeHigh) || next.woundMask != current.woundMask
                                  || differs(next.scaleLength, current.scaleLength);
    const bool decayChange = next.stringCharacter != current.stringCharacter || differs(next.decay, current.decay)
                             || differs(next.brightness, current.brightness)
                             || differs(next.stiffness, current.stiffness)
                             || differs(next.materialLossAnchor, current.materialLossAnchor)
                             || differs(next.directLossBlend, current.directLossBlend)
                             || differs(next.directLossSqrt, current.directLossSqrt)
                             || differs(next.directLossSquare, current.directLossSquare);

    // Only a changed seed restarts the generators; applying the same settings again leaves the
    // random streams where they are.
    if (next.seed != current.seed)
        seedGenerators(next.seed);

    settings = next;

    if (pickupTypeChange)
        designToneFilters();

    if (structuralChange)
    {
        // Strings, gauges or scale no longer match the running voices, so all of them stop. That
        // leaves no voice for the pickup refresh, which is why it is the else branch.
        allSoundOff(0);
    }
    else if (pickupChange)
    {
        for (int32_t i = 0; i < voicePool.activeCount(); ++i)
            refreshPickupCouplings(voicePool.voice(voicePool.activeSlot(i)));
    }

    if (decayChange)
    {
        for (int32_t i = 0; i < voicePool.activeCount(); ++i)
        {
            StringVoice& voice = voicePool.voice(voicePool.activeSlot(i));
            if (voice.slapModel)
                slapModel.updateModeDecays(voice);
        }
    }

    // When the limit drops, voices go one at a time. Each steal moves the victim out of the note
    // slots, so the count falls by one per pass; with 10 active and a new limit of 8, two are
    // stolen.
    while (voicePool.activeBelow128() > settings.voices)
    {
        const int32_t victim = chooseStealVictim();
        if (victim < 0)
            break;
        stealVoice(victim);
    }
}

void StringEngine::prepare(double newSampleRate)
{
    // The finite test comes first because clamping a NaN would pass it through. An infinite rate
    // also takes the fallback, not the maximum.
    if (!std::isfinite(newSampleRate))
        sampleRate = fallbackSampleRate;
    else
        sampleRate = std::clamp(newSampleRate, minSampleRate, maxSampleRate);

    ordinaryModel.prepare(sampleRate);
    slapModel.prepare(sampleRate);
    // One-pole step per sample: at 44100 Hz, 0.012 s is 529.2 samples, giving about 0.00189 of the
    // remaining distance each sample.
    smoothingCoeff = 1.0 - std::exp(-1.0 / (smoothingSeconds * sampleRate));
    // Per-sample factor: at 44100 Hz about 0.991, so a tail falls to roughly 37% after 2.5 ms.
    tailDecay = std::exp(-1.0 / (tailSeconds * sampleRate));
    designToneFilters();
    // Must follow the rate-dependent setup above. It also means that a call to prepare silences
    // whatever is playing.
    resetVoices();
}

// Writes only the filters' targets and leaves their running state alone, so it can be called while
// voices sound. Needs sampleRate and the stored pickup types to be current.
void StringEngine::designToneFilters()
{
    bridgeToneFilter.target = designPickupToneFilter(settings.pickupTypeBridge, sampleRate);
    neckToneFilter.target = designPickupToneFilter(settings.pickupTypeNeck, sampleRate);
}

// A pickup moved, changed type or the blend changed: an ordinary voice gets new per-partial
// coupling targets for its current fret and pitch; a slap-model voice new coil responses and,
// when the blend or a type changed, a re-solved circuit that crossfades from the old one.
void StringEngine::refreshPickupCouplings(StringVoice& voice)
{
    const int32_t rampSamples = samplesFor(couplingRampSeconds, sampleRate, 1);
    voice.couplingRamp = rampSamples;

    if (voice.slapModel)
    {
        VoiceConfiguration& config = voice.slap.configuration;
        const double scaleMetres = settings.scaleLength * metresPerInch;
        // Has to be worked out before the configuration is overwritten below. Moving a pickup
        // alone leaves this false, and then only the coil responses ramp.
        const bool circuitChange = !(config.pickupBlend == settings.pickupBlend)
                                   || config.bridgePickupType != settings.pickupTypeBridge
                                   || config.neckPickupType != settings.pickupTypeNeck;
        // Pickup positions are fractions of the scale length: 0.1 on a 34-inch scale is 0.1 *
        // 0.8636 m, about 86 mm.
        config.bridgePickupMetres = settings.pickup * scaleMetres;
        config.neckPickupMetres = settings.pickupNeck * scaleMetres;
        config.pickupBlend = settings.pickupBlend;
        config.bridgePickupType = settings.pickupTypeBridge;
        config.neckPickupType = settings.pickupTypeNeck;

        SlapModelState& slap = voice.slap;
        const int32_t modeCount = std::clamp(slap.modeCount, 0, maxSlapModes);
        // Index i holds partial i + 1, since partials count from 1. The clamp keeps the count
        // within the fixed mode arrays.
        for (int32_t i = 0; i < modeCount; ++i)
        {
            slap.modes.bridgeResponseTarget[i] = PickupCircuit::coilResponse(config, 0, i + 1);
            slap.modes.neckResponseTarget[i] = PickupCircuit::coilResponse(config, 1, i + 1);
        }
        slap.responseRamp = rampSamples;
        if (circuitChange)
        {
            // The old circuit must be saved before solve overwrites it, or the crossfade would
            // have nothing to start from.
            slap.previousCircuit = slap.circuit;
            PickupCircuit::solve(slap.circuit, config, false, sampleRate);
            slap.circuitFade = rampSamples;
        }
        return;
    }

    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    // Cents to a frequency ratio: 1200 cents double the frequency, and 5 cents give about 1.0029.
    const double detune = std::exp2(voice.detuneCents / 1200.0);
    const int32_t modeCount = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < modeCount; ++i)
        ordinaryModel.setModeCouplingTargets(voice, i, OrdinaryVoiceModel::partialFrequency(tuning, i + 1, detune),
                                             tuning);
}

void StringEngine::clearOutputStage()
{
    bridgeToneFilter.reset();
    neckToneFilter.reset();
    dcLevel = 0.0;
    std::fill(std::begin(bridgeTails), std::end(bridgeTails), 0.0);
    std::fill(std::begin(neckTails), std::end(neckTails), 0.0);
    std::fill(std::begin(circuitTails), std::end(circuitTails), 0.0);
    tailsActive = false;
}

// Returns the engine to a repeatable start: generators, voice serials and sample clock all
// restart, so the same seed begins the same random sequences. allSoundOff(0) also silences
// everything but leaves these three running.
void StringEngine::resetVoices()
{
    voicePool.idleAll();
    for (auto& burst : bursts)
        burst.resetToIdle();

    channelNotes.clear();
    std::fill(std::begin(stringGestureKey), std::end(stringGestureKey), uint64_t { 0 });

    seedGenerators(settings.seed);
    voicePool.restartSerials();
    sampleClock = 0;
    // Decibels to a linear factor, -20 dB giving 0.1. Gain and blend are set directly here, so
    // playback doesn't begin with a glide from old values.
    outputGain = std::pow(10.0, settings.outputDb / 20.0);
    lastFret = 0.0;
    clearOutputStage();
    smoothedBlend = settings.pickupBlend;
}

void StringEngine::allSoundOff(int32_t channel)
{
    if (channel == 0)
    {
        voicePool.idleAll();
        for (auto& burst : bursts)
            burst.resetToIdle();
        channelNotes.letGoAll();
        clearOutputStage();
        return;
    }

    // Channels outside 1..16 map to the nearest of them.
    const int32_t c = std::clamp(channel, 1, midiChannelCount) - 1;
    // Fretboard and audition voices keep sounding even when they carry this channel index; the
    // burst loop below spares fretboard bursts in the same way.
    voicePool.idleWhere([c](const StringVoice& voice) {
        return voice.channel == c && SourceKey::followsKeyboardControllers(voice.sourceKey);
    });
    for (auto& burst : bursts)
        if (burst.channel == c && !burst.fretboardSource)
            burst.resetToIdle();
    channelNotes.silenceChannel(c);
}

// Frees a slot for a new note. The victim's whole record moves to an overflow slot and fades
// there, so the note slot is idle on return. Inactive or out-of-range slots are ignored.
void StringEngine::stealVoice(int32_t slot)
{
    if (slot < 0 || slot >= voiceSlotCount || !voicePool.voice(slot).active)
        return;

    StringVoice& victim = voicePool.voice(slot);
    if (!stillSounding(victim))
    {
        // Never rendered: nothing to fade.
        removeActiveVoice(slot);
        return;
    }

    // A fading overflow voice that is stolen again goes straight to the tails.
    int32_t overflow = -1;
    if (slot < noteSlotCount)
    {
        overflow = voicePool.idleOverflowSlot();
    }

    if (overflow < 0)
    {
        // With no idle overflow slot, the overflow voice nearest its end makes room. If the victim
        // is itself in overflow, it is the one evicted.
        const int32_t evicted = slot < noteSlotCount ? voicePool.overflowSlotNearestEnd() : slot;
        const StringVoice& gone = voicePool.voice(evicted);
        // The last output samples are added to the tail, which decays from that level instead of
        // the signal dropping to zero in one step. Adding lets several evictions share an entry.
        // This must be read before the voice is removed.
        const int32_t k = tailIndexFor(gone);
        if (k >= 0)
        {
            (gone.slapModel ? circuitTails : bridgeTails)[k] += gone.bridgeOut;
            neckTails[k] += gone.neckOut;
            tailsActive = true;
        }
        removeActiveVoice(evicted);
        if (evicted == slot)
            return;
        overflow = evicted;
    }

    // The victim's record moves to the overflow slot; the slot it leaves gets the idle one.
    voicePool.swapRecords(slot, overflow);
    StringVoice& fading = voicePool.voice(overflow);
    // Not held and already releasing: a drag can no longer step its fret, releaseVoice leaves it
    // alone, and chooseString charges nothing for its string.
    fading.held = false;
    fading.releasing = true;
    fading.ordinary.contactSamples = 0;
    fading.ordinary.contactEngaged = false;
    fading.glideRemaining = 0;
    if (fading.slapModel)
        fading.slap.clearContactState();

    // A victim already in a fade is partly attenuated. That attenuation is folded into its gain,
    // because the new fade restarts from full and would otherwise make the voice jump back up.
    double fadeProgress = 1.0;
    if (fading.fadeRemaining > 0)
    {
        const double span = fading.fadeLength < 3 ? 1.0 : static_cast<double>(fading.fadeLength - 1);
        fadeProgress = smoothFade(std::min(1.0, fading.fadeRemaining / span));
    }
    fading.gain *= fadeProgress;
    fading.fadeLength = fading.fadeRemaining = samplesFor(stealFadeSeconds, sampleRate, 2);

    fading.active = false; // the flag came with the record; insertion sets it again
    // The records have been swapped by now, so the overflow slot joins the active list with the
    // fading voice and the note slot leaves it with the idle record.
    insertActiveVoice(overflow);
    removeActiveVoice(slot);
}

// Returns the cheapest string that can play the note, or -1 if none can. Cost grows with the fret
// number, the distance from lastFret and the voices already on the string.
int32_t StringEngine::chooseString(int32_t note, int32_t stringHint) const
{
    if (note < 0 || note >= midiNoteCount)
        return -1;
    const int32_t n = settings.stringCount;
    int32_t notes[maxStringSlots];
    openStringNotes(settings.guitarRange, n, notes);

    const auto playable = [&](int32_t s) {
        return s >= 0 && s < n && notes[s] >= 0 && note >= notes[s] && note <= notes[s] + maxFret;
    };

    // A hint is binding: if that string can't reach the note the result is -1, with no search for
    // another. A negative hint means free choice.
    if (stringHint >= 0)
        return playable(stringHint) ? stringHint : -1;

    double stringCost[maxStringSlots] = {};
    for (int32_t s = 0; s < n; ++s)
    {
        // Note 45 with open strings 40 and 45 and the hand at fret 5: the lower string costs 0.5 +
        // 0 = 0.5, the open one 0 + 0.23 * 5 = 1.15, so fret 5 wins. A held voice on the lower
        // string raises it to 18.5 and the open string wins.
        const double fret = note - notes[s];
        stringCost[s] = fretCost * fret + handMoveCost * std::abs(fret - lastFret);
    }
    // Penalties add up per voice. Releasing voices cost nothing, and voices without a string in
    // range are skipped before they could index the array.
    for (int32_t i = 0; i < voicePool.activeCount(); ++i)
    {
        const StringVoice& voice = voicePool.voice(voicePool.activeSlot(i));
        if (voice.string < 0 || voice.string >= n)
            continue;
        if (voice.held)
            stringCost[voice.string] += heldVoiceCost;
        else if (!voice.releasing)
            stringCost[voice.string] += ringingVoiceCost;
    }

    int32_t best = -1;
    // The strict comparison keeps the lowest string index on a tie. Costs of unplayable strings
    // were computed too, but are never considered here.
    for (int32_t s = 0; s < n; ++s)
        if (playable(s) && (best < 0 || stringCost[s] < stringCost[best]))
            best = s;
    return best;
}

bool StringEngine::describeVoice(int32_t slot, VoiceDisplayValues& values) const
{
    // Overflow slots are refused, so a stolen voice disappears from the display while its fade is
    // still audible.
    if (slot < 0 || slot >= noteSlotCount)
        return false;
    const StringVoice& voice = voicePool.voice(slot);
    if (!voice.active)
        return false;
    // Scaled for display: a follower value of 0.2 shows as 0.6, and anything from about 0.33 up
    // shows as full. A non-finite level shows as 0.
    const double level = 3.0 * voice.outputFollower;
    values.note = voice.note;
    values.string = voice.string;
    values.fret = voice.fret;
    values.level = std::isfinite(level) ? static_cast<float>(std::clamp(level, 0.0, 1.0)) : 0.0f;
    values.fretPosition = static_cast<float>(voice.fretPosition);
    values.held = voice.held;
    return true;
}

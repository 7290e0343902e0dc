// StringEngine: starting voices (picked, slid, gestured, strummed and restruck notes).
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double chokeSeconds = 0.014; // a choked voice falls 60 dB in this time
// In semitones from the written pitch: a slide-in to pitch 33 starts at 29 and glides up, unless
// the string's open note stops it higher.
constexpr double slideInSemitones = -4.0;
constexpr double slideInSeconds = 0.09;

// A strum note striking a ringing string again adds a fresh pluck to the old vibration: the new
// pluck's shape, tapered toward high partials, scaled against the old motion.
constexpr double samePitchTolerance = 0.000001;
// Weight is exp(-0.0004 k²) for partial k, so the 10th keeps about 96% and the 50th about 37%.
constexpr double restrikeTaper = 0.0004;
constexpr double restrikeStrength = -0.12;
constexpr double restrikeMinimumWeight = 0.000000000001;

// Salts of the per-voice random words.
constexpr uint32_t voiceStreamSalt = 0x165667B1u;
constexpr uint32_t voiceRandomSalt = 0xB5297A4Du;
constexpr uint32_t clickSeedSalt = 0x68E31DA4u;
constexpr uint32_t thumpSeedSalt = 0xDE731BF9u;
} // namespace

// Ratio that turns an unbent frequency into a bent one: a bend of 2 semitones gives 2^(2/12),
// about 1.122. Editor voices and channels out of range get 1.
double StringEngine::bendFactor(const StringVoice& voice) const
{
    if (SourceKey::fromEditor(voice.sourceKey) || voice.channel < 0 || voice.channel >= midiChannelCount)
        return 1.0;
    return std::exp2(static_cast<double>(channelNotes.bend(voice.channel)) / 12.0);
}

// Without the seed lock each call advances randomA, so repeated notes differ. With it, randomA
// stays put and the word depends only on note, string, velocity, seed and salt, so the same note
// gets the same stream. Adding 1 to note and string keeps index 0 from multiplying to zero.
uint32_t StringEngine::voiceRandomStream(int32_t note, int32_t modelString, double velocity, uint32_t salt)
{
    if (!settings.seedLock)
        return xorshift32Step(randomA);
    const auto velocityWord = static_cast<uint32_t>(std::round(velocity * 16383.0));
    const uint32_t word = (velocityWord * 0xC2B2AE35u) ^ (static_cast<uint32_t>(note + 1) * 0x85EBCA6Bu)
                          ^ static_cast<uint32_t>(settings.seed)
                          ^ (static_cast<uint32_t>(modelString + 1) * 0x27D4EB2Du);
    return saltedMix(word, salt);
}

// Every start in this code ends here. The channel counts from 0, and a negative string asks for a
// free voice tied to no string. The result is null for a bad channel, a non-finite pitch or
// velocity, or when no slot is idle, so callers must check it before use.
StringVoice* StringEngine::startVoice(int32_t channel, int32_t string, uint64_t sourceKey, TechniqueCode technique,
                                      double pitch, float velocity)
{
    if (channel < 0 || channel >= midiChannelCount || !std::isfinite(pitch) || !std::isfinite(velocity))
        return nullptr;
    if (!isPlayableTechnique(technique))
        technique = TechniqueCode::NormalPick;
    if (string < 0)
        string = -1;
    const double v = clamp01(velocity);
    // Rounded and clamped for key matching and fret numbers, while voice.pitch keeps the exact
    // value: pitch 60.4 gives note 60.
    const int32_t note = static_cast<int32_t>(std::clamp(std::round(pitch), 0.0, 127.0));

    // Choke: whatever rings on this string dies within 14 ms.
    if (string >= 0)
    {
        // Per-sample factor that reaches 1/1000 after the choke time: at 48 kHz that is 672
        // samples and a gain of about 0.9898.
        const double chokeGain = std::exp(-ln1000 / (chokeSeconds * sampleRate));
        for (int32_t i = 0; i < voicePool.activeCount(); ++i)
        {
            StringVoice& other = voicePool.voice(voicePool.activeSlot(i));
            if (other.string != string)
                continue;
            other.held = false;
            // Marking the voice as releasing also makes a later releaseVoice return at once, so a
            // key or pedal release cannot replace the choke with a slower decay.
            other.releasing = true;
            other.dampingGain = chokeGain;
            if (other.slapModel)
                other.slap.clearContactState();
        }
    }

    // The new voice is not in the pool yet, so the test is "at the limit", not "over" it: with 8
    // voices allowed and 8 sounding, a victim is chosen before the ninth goes in.
    if (voicePool.activeBelow128() >= settings.voices)
        stealVoice(chooseStealVictim());

    const int32_t slot = voicePool.firstIdleNoteSlot();
    if (slot < 0)
        return nullptr;

    StringVoice& voice = voicePool.voice(slot);
    // The reset has to precede the field writes below, or it would wipe them.
    voice.resetToIdle();
    insertActiveVoice(slot);
    voice.held = true;

    voice.note = note;
    voice.pitch = pitch;
    voice.sourceKey = sourceKey;
    voice.technique = technique;
    voice.channel = channel;
    voice.string = string;
    if (string < 0)
    {
        // A free voice borrows the physics of the highest string that reaches down to its note.
        voice.modelString = 0;
        // Later matches overwrite earlier ones. With open notes 28, 33, 38 and 43, note 40 matches
        // strings 0, 1 and 2 and ends on 2; a note below all of them keeps string 0.
        for (int32_t s = 0; s < settings.stringCount; ++s)
        {
            const int32_t open = openStringNote(settings, s);
            if (open >= 0 && open <= note)
                voice.modelString = s;
        }
        voice.fret = -1;
        voice.fretPosition = voice.fretTarget = voice.lastDragFret = -1.0;
        voice.targetFret = -1;
    }
    else
    {
        voice.modelString = string;
        const int32_t open = openStringNote(settings, string);
        const int32_t base = open >= 0 ? open : -1;
        // The fret is whole, the positions keep the fraction: open note 28 and pitch 30.4 give
        // fret 2 and position 2.4.
        voice.fret = note - base;
        voice.fretPosition = voice.fretTarget = voice.lastDragFret = pitch - base;
        voice.targetFret = voice.fret;
    }

    voice.serial = voicePool.nextSerial();
    voice.startSerial = channelNotes.latestPress();
    voice.startClock = voice.lastDragClock = sampleClock;
    voice.velocity = v;
    // Only plain MIDI notes carry key 0, the same test noteOff uses to find its voices; gestures
    // and strums are released through their own keys.
    if (sourceKey == 0)
        channelNotes.linkVoice(channel, note, voice.serial);

    // The order of draws from this stream is part of the sound: an added or removed draw shifts
    // every later one, including those made in the model set-up, and changes how seed-locked notes
    // come out.
    uint32_t stream = voiceRandomStream(note, voice.modelString, v, voiceStreamSalt);

    const double pluckDraw = nextRandomUnit(randomB);
    voice.pluckPosition = settings.pluckMin + (settings.pluckMax - settings.pluckMin) * pluckDraw;

    // The draw maps to -1..1, so the detune stays within 0.55 cents times the variation setting.
    voice.detuneCents = (2.0 * nextRandomUnit(stream) - 1.0) * settings.variation * 0.55;
    // The constant term keeps the twin slightly sharp even at zero variation, between 1.000044 and
    // 1.000066 times the main frequency.
    voice.ordinary.twinRatio = 1.0 + (0.8 + 0.4 * nextRandomUnit(stream)) * (settings.variation * 0.0002 + 0.000055);
    xorshift32Step(stream);
    voice.random = saltedMix(stream, voiceRandomSalt);

    if (usesSlapModel(technique))
    {
        // The slap model takes the bend in semitones, whereas the ordinary bank gets the ratio
        // from bendFactor. Returning here also skips the click and thump of a picked note.
        slapModel.setUp(voice, stream, channelNotes.bend(voice.channel));
        if (voice.fret > 0)
            lastFret = voice.fret;
        return &voice;
    }

    setUpOrdinaryVoice(voice, stream);
    return &voice;
}

// Ordinary voice set-up: the model builds the partial bank; a slide-in starts its glide, a
// picked note its attack click and thump.
void StringEngine::setUpOrdinaryVoice(StringVoice& voice, uint32_t& stream)
{
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    // The bank comes first because startSlide works on the mode count and target frequencies it
    // finds in the voice.
    ordinaryModel.setUpBank(voice, tuning, bendFactor(voice), stream);
    const OrdinaryVoiceState& ordinary = voice.ordinary;
    const double v = voice.velocity;
    const double sr = sampleRate;
    const double gauge = tuning.outerDiameter;

    if (voice.fret > 0)
        lastFret = voice.fret;

    // Neither slide technique gets pick noise, and a legato slide gets no glide here either.
    if (voice.technique == TechniqueCode::LegatoSlide || voice.technique == TechniqueCode::SlideIn)
    {
        if (voice.technique == TechniqueCode::SlideIn)
            startSlide(voice, true, slideInSemitones, slideInSeconds);
        return;
    }

    // Pick attack: a bright click and a soft thump pulse.
    const bool fretboardSource = SourceKey::soundsFromFretboard(voice.sourceKey);
    // Amplitude follows velocity squared, so half velocity gives a quarter of the click. The thump
    // below uses the power 1.2 and falls only to about 0.44.
    allocateContactNoise(ContactNoiseType::PickAttack, voice.channel, static_cast<int32_t>(0.0035 * sr),
                         saltedMix(stream, clickSeedSalt), fretboardSource,
                         (1.0 + 1.15 * ordinary.hardness) * settings.pickNoise * 0.055 * v * v,
                         0.25 + 0.12 * voice.modelString);

    const int32_t thumpLength = static_cast<int32_t>(0.032 * sr);
    uint32_t thumpSeed = saltedMix(stream, thumpSeedSalt);
    // The gauge factor is 1 at a diameter of 0.0007 and stops at 1.5 for thick strings. The last
    // factor is 1 whenever the pulse spans at least one sample.
    const double thumpAmplitude = std::pow(v, 1.2) * settings.pickNoise * 0.03
                                  * std::clamp(std::sqrt(gauge / 0.0007), 0.65, 1.5)
                                  * std::min(1.0, 0.032 * sr / std::max(1, thumpLength));
    ContactNoiseBurst* thump = allocateContactNoise(ContactNoiseType::PickAttack, voice.channel, thumpLength, thumpSeed,
                                                    fretboardSource, thumpAmplitude, 0.0);
    // No burst may be available; the note then sounds without its thump.
    if (thump != nullptr)
    {
        thump->pulse = true;
        thump->sourceKey = voice.sourceKey;
        thump->pulseSign = nextRandomUnit(thumpSeed) < 0.5 ? -1.0 : 1.0;
    }
}

// Sets up a glide between the voice's own pitch and an offset pitch: toward the target it starts
// at the offset and arrives at the voice's pitch, as in a slide-in; otherwise it leaves the
// voice's pitch, as releaseVoice does for a slide-out.
void StringEngine::startSlide(StringVoice& voice, bool towardTarget, double semitones, double seconds)
{
    const double p = voice.pitch;
    const bool hasString = voice.string >= 0;
    const int32_t open = hasString ? openStringNote(settings, voice.string) : -1;
    const double o = open >= 0 ? open : -1.0;
    double q = p + semitones;
    // A string cannot sound below its open note: with open note 28, pitch 30 and -4 semitones, the
    // slide stops at 28 instead of 26. Free voices have no such floor.
    if (hasString && q < o)
        q = o;
    const StringTuning offsetTuning = tuneString(settings, voice.string, voice.modelString, q);
    const StringTuning ownTuning = tuneString(settings, voice.string, voice.modelString, p);

    // Pitch and coupling share one length, so both arrive together.
    voice.glideRemaining = voice.couplingRamp = samplesFor(seconds, sampleRate, 8);
    voice.glideCountdown = 0;
    voice.slideActive = true;
    if (hasString)
    {
        const double from = towardTarget ? q : p;
        const double to = towardTarget ? p : q;
        voice.fretPosition = voice.slidePosition = from - o;
        voice.fretTarget = to - o;
    }

    const double bend = bendFactor(voice);
    const double detune = std::exp2(voice.detuneCents / 1200.0);
    ModalBank& m = voice.ordinary.modes;
    const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
    for (int32_t i = 0; i < count; ++i)
    {
        const double offsetHz = OrdinaryVoiceModel::partialFrequency(offsetTuning, i + 1, detune);
        if (towardTarget)
        {
            // The target frequencies from the bank set-up stay; only the current ones move to the
            // offset.
            m.frequency[i] = offsetHz;
            ordinaryModel.setModeCouplingTargets(voice, i, m.targetFrequency[i], ownTuning);
        }
        else
        {
            m.targetFrequency[i] = offsetHz;
            ordinaryModel.setModeCouplingTargets(voice, i, offsetHz, offsetTuning);
        }
        // The bend goes into the rotation only. The stored frequencies stay unbent, which
        // setPitchBend relies on when it applies a new ratio.
        ordinaryModel.setModeRotation(voice, i, m.frequency[i], bend);
    }
}

StringVoice* StringEngine::startGestureVoice(int32_t string, uint64_t key, TechniqueCode technique, double pitch,
                                             float velocity)
{
    if (string < 0 || string >= maxStringSlots)
        return nullptr;
    stringGestureKey[string] = key;
    // Counted before the start, because startVoice stamps the voice with the latest press.
    channelNotes.countPress();
    return startVoice(0, string, key, technique, pitch, velocity);
}

// A strum note either starts a voice or, when the same note still rings on its string from the
// channel's last strum with the same technique, strikes that string again without a new slot.
StringVoice* StringEngine::playStrumNote(int32_t channelIndex, int32_t string, uint64_t key, TechniqueCode technique,
                                         double pitch, float velocity)
{
    channelNotes.countPress();
    const bool slapTechnique = technique == TechniqueCode::ForceSlap || technique == TechniqueCode::ForcePop;
    if (slapTechnique || technique == TechniqueCode::NormalPick)
    {
        // Releasing voices, which include choked ones, never match. Without this search startVoice
        // would choke the ringing voice and begin a new one beside it.
        for (int32_t slot = 0; slot < noteSlotCount; ++slot)
        {
            const StringVoice& ringing = voicePool.voice(slot);
            if (ringing.active && !ringing.releasing && SourceKey::isStrum(ringing.sourceKey)
                && ringing.channel == channelIndex && ringing.string == string
                && std::abs(ringing.pitch - pitch) < samePitchTolerance && ringing.slapModel == slapTechnique
                && ringing.technique == technique)
                return restrike(slot, channelIndex, string, key, technique, pitch, velocity);
        }
    }
    return startVoice(channelIndex, string, key, technique, pitch, velocity);
}

// The ringing voice is set aside, its slot restarted with the new pluck, and the old motion carried
// into the new partials (or the slap model's modes) so the string does not restart from rest.
StringVoice* StringEngine::restrike(int32_t slot, int32_t channelIndex, int32_t string, uint64_t key,
                                    TechniqueCode technique, double pitch, float velocity)
{
    StringVoice& old = *scratchVoice;
    // A full copy is needed because startVoice may reset and reuse this very slot while the old
    // motion is still to be read.
    old = voicePool.voice(slot);
    // Taken out before the start, so the old voice is neither choked nor counted against the voice
    // limit.
    removeActiveVoice(slot);
    StringVoice* fresh = startVoice(channelIndex, string, key, technique, pitch, velocity);
    if (fresh == nullptr)
        return nullptr;

    if (fresh->slapModel)
        SlapVoiceModel::transferModalState(*fresh, old);
    else if (technique == TechniqueCode::NormalPick)
    {
        // Only partials present in both banks are merged; further ones in the new bank keep just
        // the fresh pluck.
        const int32_t count =
            std::clamp(std::min(old.ordinary.modeCount, fresh->ordinary.modeCount), 0, maxModesPerVoice);
        const double p = fresh->pluckPosition;
        double weights[maxModesPerVoice];
        double sum = 0.0;
        double weightSum = 0.0;
        const ModalBank& from = old.ordinary.modes;
        ModalBank& to = fresh->ordinary.modes;
        for (int32_t i = 0; i < count; ++i)
        {
            const double k = i + 1;
            // A partial with a node at the pluck point gets no weight: plucked at 0.5, the even
            // partials drop out.
            weights[i] = std::sin(k * pi * p) * std::exp(-restrikeTaper * k * k);
            sum += weights[i] * from.y[i] * from.frequency[i];
            weightSum += weights[i] * weights[i];
        }
        weightSum = std::max(weightSum, restrikeMinimumWeight);
        for (int32_t i = 0; i < count; ++i)
        {
            to.x[i] += from.x[i];
            // sum / weightSum is how much of the old motion lies along the pluck shape; at full
            // velocity 12% of that is taken away. The old y is carried over as frequency times y,
            // so a partial moving from 220 to 110 Hz doubles its y.
            to.y[i] += (weights[i] * sum * (restrikeStrength * velocity) / weightSum + from.frequency[i] * from.y[i])
                       / to.frequency[i];
            to.twinX[i] += from.twinX[i];
            to.twinY[i] += from.frequency[i] * from.twinY[i] / to.frequency[i];
        }
        fresh->onsetGain = old.onsetGain;
        fresh->ordinary.tensionShift = old.ordinary.tensionShift;
        // Computed after the merge, from the combined motion, while the shift itself continues
        // from its old value.
        fresh->ordinary.tensionTarget = OrdinaryVoiceModel::tensionModulationAmount(*fresh);
        OrdinaryVoiceModel::holdTensionShift(fresh->ordinary);
    }

    // These running output values carry on for both models instead of starting from the reset
    // state.
    fresh->outputFollower = old.outputFollower;
    fresh->bridgeOut = old.bridgeOut;
    fresh->neckOut = old.neckOut;
    return fresh;
}

// StringEngine: note off, sustain, releases of every kind and controller resets, and the pitch bend.
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double maxBendSemitones = 24.0;
constexpr double pickContactStopSeconds = 0.0005;

constexpr double gainRampSeconds = 0.002; // partial gains glide to their release decays
constexpr double slideOutSemitones = -5.0;
constexpr double slideOutSeconds = 0.1;
constexpr double slideOutFadeSeconds = 0.12;
constexpr double slideOutMinReleaseSeconds = 0.25; // the sliding hand damps the string gently

// Where the releasing hand damps the string, as a fraction of its length from the bridge.
constexpr uint32_t dampingPointSalt = 0x1b56c4e9u;
constexpr double dampingPointLow = 0.84;
constexpr double dampingPointSpan = 0.07;

constexpr double muteNoiseSeconds = 0.015;
constexpr double muteNoiseLevel = 0.095;
constexpr double muteBrightness = 0.1;
constexpr double muteBrightnessPerString = 0.08;

bool validChannel(int32_t channel) { return channel >= 1 && channel <= midiChannelCount; }
} // namespace

void StringEngine::noteOff(int32_t note, int32_t channel)
{
    if (note < 0 || note >= midiNoteCount || !validChannel(channel))
        return;
    const int32_t c = channel - 1;

    // Another note-on of the same key is still unmatched: the voice stays held.
    if (channelNotes.releaseStillHeld(c, note))
        return;

    voicePool.forEachActive([&](StringVoice& voice) {
        if (!voice.held || voice.note != note || voice.channel != c || voice.sourceKey != 0)
            return;
        if (handBackLegato(voice, note, c))
            return;
        voice.held = false;
        if (!channelNotes.sustained(c))
            releaseVoice(voice);
    });
}

// Release: the hand lands on the string at a random point near the nut end of the pick zone and
// damps each partial by how much it moves there, so partials with a node near that point ring on
// longest. The partial gains glide to their decays over 2 ms; a slide-out instead glides down
// and fades, and everything else ends with the soft noise of the hand touching the string.
void StringEngine::releaseVoice(StringVoice& voice)
{
    if (voice.releasing)
        return;
    voice.releasing = true;
    voice.ordinary.unityPartialGains = false;
    const double sr = sampleRate;
    const double releaseSeconds = settings.release;

    if (voice.slapModel)
    {
        const double modelRate =
            voice.slap.configuration.sampleRateHz > 0.0 ? voice.slap.configuration.sampleRateHz : sr;
        voice.slap.releaseDecay = std::exp(-ln1000 / (releaseSeconds * modelRate));
        voice.slap.clearContactState();
    }

    const bool slidingOut = voice.technique == TechniqueCode::SlideOut;
    if (slidingOut)
    {
        startSlide(voice, false, slideOutSemitones, slideOutSeconds);
        voice.releaseFadeLength = voice.releaseFadeRemaining = static_cast<int32_t>(slideOutFadeSeconds * sr);
    }

    voice.gainRamp = std::max(1, static_cast<int32_t>(gainRampSeconds * sr));

    uint32_t h = saltedMix(voice.random, dampingPointSalt);
    const double beta = dampingPointLow + dampingPointSpan * nextRandomUnit(h);

    const double t = slidingOut ? std::max(releaseSeconds, slideOutMinReleaseSeconds) : releaseSeconds;
    OrdinaryVoiceModel::releasePartials(voice.ordinary, beta, t * sr);

    if (slidingOut)
        return;

    const double contact = std::min(1.0, std::sqrt(std::max(0.0, voice.energy)));
    const bool fretboardSource = SourceKey::soundsFromFretboard(voice.sourceKey);
    ContactNoiseBurst* burst = allocateContactNoise(
        ContactNoiseType::MuteContact, voice.channel, static_cast<int32_t>(muteNoiseSeconds * sr), h, fretboardSource,
        settings.muteNoise * muteNoiseLevel * contact, muteBrightness + muteBrightnessPerString * voice.modelString);
    if (burst == nullptr)
        return;
    const StringTuning tuning = tuneString(settings, voice.string, voice.modelString, voice.pitch);
    shapeBurst(*burst, computePluckExcitation(settings, sr, tuning, voice.modelString, h,
                                              std::min(1.0, 0.3 + 0.7 * contact), true, burst->length));
}

// Lifted, the pedal releases the MIDI and strum voices of its channel that no key holds.
void StringEngine::setSustain(int32_t channel, bool down)
{
    if (!validChannel(channel))
        return;
    const int32_t c = channel - 1;
    channelNotes.setSustain(c, down);
    if (!down)
        releaseUnheldKeyboardVoices(c);
}

void StringEngine::releaseUnheldKeyboardVoices(int32_t c)
{
    voicePool.forEachActive([&](StringVoice& voice) {
        if (!voice.held && voice.channel == c && SourceKey::followsKeyboardControllers(voice.sourceKey))
            releaseVoice(voice);
    });
}

// Under the pedal the keys are let go but the strings ring on until it lifts.
void StringEngine::allNotesOff(int32_t channel)
{
    if (!validChannel(channel))
        return;
    const int32_t c = channel - 1;
    channelNotes.letGoKeys(c);
    for (auto& voice : voicePool)
    {
        if (voice.channel != c || !SourceKey::followsKeyboardControllers(voice.sourceKey))
            continue;
        voice.held = false;
        if (voice.active && !channelNotes.sustained(c))
            releaseVoice(voice);
    }
}

void StringEngine::resetControllers(int32_t channel)
{
    if (!validChannel(channel))
        return;
    setSustain(channel, false);
    setPitchBend(channel, 0.0f);
}

void StringEngine::releaseGesture(uint64_t key)
{
    if (key == 0)
        return;
    voicePool.forEachActive([&](StringVoice& voice) {
        if (!voice.held || voice.sourceKey != key)
            return;
        voice.held = false;
        releaseVoice(voice);
    });
}

void StringEngine::releaseStrumNote(uint64_t strumKey)
{
    voicePool.forEachActive([&](StringVoice& voice) {
        if (!voice.held || voice.sourceKey != strumKey)
            return;
        voice.held = false;
        if (!channelNotes.sustained(std::clamp(voice.channel, 0, midiChannelCount - 1)))
            releaseVoice(voice);
    });
}

// The pick-approach scrape of a note turned legato stops with a short fade.
void StringEngine::stopPickContact(uint64_t key)
{
    const int32_t fade = samplesFor(pickContactStopSeconds, sampleRate, 2);
    for (auto& burst : bursts)
        if (burst.type == ContactNoiseType::PreContact && burst.remaining >= 1 && burst.sourceKey == key)
            burst.fadeLength = burst.fadeRemaining = fade;
}

bool StringEngine::holdsVoiceFor(uint64_t key) const
{
    for (int32_t i = 0; i < voicePool.activeCount(); ++i)
    {
        const StringVoice& voice = voicePool.voice(voicePool.activeSlot(i));
        if (voice.held && voice.sourceKey == key)
            return true;
    }
    return false;
}

void StringEngine::setPitchBend(int32_t channel, float semitones)
{
    if (!validChannel(channel))
        return;
    const int32_t c = channel - 1;
    const float b =
        std::isfinite(semitones)
            ? static_cast<float>(std::clamp(static_cast<double>(semitones), -maxBendSemitones, maxBendSemitones))
            : 0.0f;
    if (b == channelNotes.bend(c))
        return;
    channelNotes.setBend(c, b);
    const double ratio = std::exp2(static_cast<double>(b) / 12.0);

    // Fretboard and audition voices are never bent.
    voicePool.forEachActive([&](StringVoice& voice) {
        if (voice.channel != c || !SourceKey::followsKeyboardControllers(voice.sourceKey))
            return;
        if (voice.slapModel && voice.slap.configuration.pitchBendSemitones != static_cast<double>(b))
        {
            voice.slap.configuration.pitchBendSemitones = b;
            slapModel.applyBend(voice);
        }
        // From the unbent frequencies, so bends never accumulate.
        const int32_t count = std::clamp(voice.ordinary.modeCount, 0, maxModesPerVoice);
        for (int32_t i = 0; i < count; ++i)
            ordinaryModel.setModeRotation(voice, i, voice.ordinary.modes.frequency[i], ratio);
    });
}

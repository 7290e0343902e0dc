#include "processor/EventDispatch.h"

#include "engine/InstrumentVocabulary.h"
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"
#include "processor/TavoProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t fretboardChannel = 16; // fretboard voices play on channel index 0, their scrapes on 16
constexpr double pickContactStopSeconds = 0.0005;
constexpr double samePitchTolerance = 0.000001;
constexpr double legatoSlideSeconds = 0.075; // a legato slide glides slower than a hammer-on
constexpr int32_t legatoSlideMinSamples = 8;

// A strum note striking a ringing string again adds a fresh pluck to the old vibration: the new
// pluck's shape, tapered toward high partials, scaled against the old motion.
constexpr double restrikeTaper = 0.0004;
constexpr double restrikeStrength = -0.12;
constexpr double restrikeMinimumWeight = 0.000000000001;

// MIDI channel 1..16 to its index; anything above 16 is the last channel, anything below 1 the first.
int32_t channelIndexOf(int32_t channel) { return channel <= 0 ? 0 : std::min(channel, midiChannelCount) - 1; }

// A usable velocity: finite and above 0 once capped at 1; otherwise 0.
float playableVelocity(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    const float v = std::min(value, 1.0f);
    return v > 0.0f ? v : 0.0f;
}
} // namespace

EventDispatch::EventDispatch(StringEngine& engineToDrive, PerformanceScheduler& schedulerToDrain,
                             HeldGestures& gestures)
    : engine(engineToDrive), scheduler(schedulerToDrain), heldGestures(gestures)
{
}

bool EventDispatch::run(float* left, float* right, int32_t numSamples)
{
    const auto renderSpan = [&](int32_t from, int32_t count) {
        engine.render(left != nullptr ? left + from : nullptr, right != nullptr ? right + from : nullptr, count);
    };

    const uint64_t start = scheduler.sampleClock;
    const uint64_t end = start + static_cast<uint64_t>(std::max(0, numSamples));
    int32_t pos = 0;
    ScheduledEvent event;
    while (scheduler.popDue(end, event))
    {
        // A late event plays at the block start.
        const auto offset = event.time < start ? 0 : static_cast<int32_t>(event.time - start);
        if (pos < offset)
            renderSpan(pos, offset - pos);
        handle(event);
        pos = std::max(pos, offset);
    }
    if (pos < numSamples)
        renderSpan(pos, numSamples - pos);
    return !gestureTableOverflowed;
}

void EventDispatch::handle(const ScheduledEvent& event)
{
    const int32_t c = channelIndexOf(event.channel);
    const int32_t channel = c + 1;
    switch (event.kind)
    {
        case PerformanceEventKind::NoteOn:
            noteOn(event, c);
            break;
        case PerformanceEventKind::NoteOff:
            engine.noteOff(event.note, channel);
            break;
        case PerformanceEventKind::PickContact:
            engine.triggerPickContact(event.note, channel, event.leadSamples, event.string, event.legatoHint != 0,
                                      event.value, event.sourceKey, false, event.technique);
            break;
        case PerformanceEventKind::StopPickContact:
            stopPickContact(event.sourceKey);
            break;
        case PerformanceEventKind::Sustain:
            engine.sustainDown[c] = event.value > 0.5f ? 1 : 0;
            if (engine.sustainDown[c] == 0)
                pedalUp(c);
            break;
        case PerformanceEventKind::PitchBend:
            engine.setPitchBend(channel, event.value);
            break;
        case PerformanceEventKind::AllNotesOff:
            allNotesOff(c);
            break;
        case PerformanceEventKind::AllSoundOff:
            engine.allSoundOff(channel);
            break;
        case PerformanceEventKind::ResetControllers:
            engine.sustainDown[c] = 0;
            pedalUp(c);
            engine.setPitchBend(channel, 0.0f);
            break;
        case PerformanceEventKind::FretboardPluck:
            if (registerGesture(event.sourceKey))
                fretboardPluck(event);
            break;
        case PerformanceEventKind::FretboardDrag:
            fretboardDrag(event);
            break;
        case PerformanceEventKind::FretboardRelease:
            fretboardRelease(event.sourceKey);
            break;
        case PerformanceEventKind::FretboardPickContact:
            if (registerGesture(event.sourceKey))
                fretboardPickContact(event);
            break;
        case PerformanceEventKind::StrumPluck:
            strumPluck(event, c);
            break;
        case PerformanceEventKind::StrumRelease:
            strumRelease(event.sourceKey);
            break;
        case PerformanceEventKind::StrumPickContact:
            engine.triggerPickContact(event.note, channel, event.leadSamples, event.string, false, event.value,
                                      event.sourceKey, false, event.technique);
            break;
        default:
            break; // an unknown kind is ignored
    }
}

TechniqueCode EventDispatch::resolveTechnique(TechniqueCode technique, int32_t note, float velocity) const
{
    if (technique != TechniqueCode::Unresolved)
        return technique;
    return engine.automaticTechnique(note, velocity);
}

bool EventDispatch::heldVoiceCarries(uint64_t key) const
{
    for (const auto& voice : engine.voices)
        if (voice.active && voice.held && voice.sourceKey == key)
            return true;
    return false;
}

// A note that no string can play is dropped; a note-on without a usable velocity is a note-off.
// A legato note (the technique or the router's hint) moves a held voice instead of plucking.
void EventDispatch::noteOn(const ScheduledEvent& event, int32_t c)
{
    const int32_t note = event.note;
    if (note < 0 || note >= midiNoteCount)
        return;
    const float v = playableVelocity(event.value);
    if (!(v > 0.0f))
    {
        engine.noteOff(note, c + 1);
        return;
    }

    const TechniqueCode technique = resolveTechnique(event.technique, note, v);
    const bool isLegato = technique == TechniqueCode::LegatoSlide;
    const bool freeVoices = isMode(engine.settings.allocationMode, StringAllocationMode::FreeVoices);

    StringVoice* source = nullptr;
    if ((isLegato || technique == TechniqueCode::NormalPick) && (isLegato || event.legatoHint != 0))
    {
        const int32_t slot = engine.findLegatoSource(note, c, event.string, 0, isLegato);
        if (slot >= 0)
        {
            source = &engine.voices[static_cast<size_t>(slot)];
            if (source->string < 0 && !freeVoices)
                return;
        }
    }

    int32_t string = -1;
    if (source == nullptr && !freeVoices)
    {
        string = engine.chooseString(note, event.string);
        if (string < 0)
            return;
    }

    if (engine.heldCount[c][note] < UINT8_MAX)
        ++engine.heldCount[c][note];
    engine.noteVelocity[c][note] = v;
    engine.noteOnStamp[c][note] = ++engine.noteCounter;

    if (source == nullptr)
    {
        engine.startVoice(c, string, 0, technique, note, v);
        return;
    }
    // The note joins the voice's legato chain, so its release can hand the voice back.
    engine.noteVoiceSerial[c][note] = source->serial;
    source->technique = technique;
    engine.legatoTransition(*source, note, isLegato, v);
    if (isLegato)
        source->glideRemaining = source->couplingRamp
            = std::max(legatoSlideMinSamples, static_cast<int32_t>(legatoSlideSeconds * engine.sampleRate));
}

// A drag follows only the latest gesture on its string.
void EventDispatch::fretboardDrag(const ScheduledEvent& event)
{
    if (!std::isfinite(event.fret) || event.sourceKey == 0)
        return;
    for (auto& voice : engine.voices)
    {
        if (!voice.active || !voice.held || voice.sourceKey != event.sourceKey || voice.string < 0
            || voice.string >= maxStringSlots || engine.stringGestureKey[voice.string] != event.sourceKey)
            continue;
        const double fret = std::clamp(static_cast<double>(event.fret), 0.0, static_cast<double>(maxFret));
        if (engine.settings.fretless)
            engine.dragFretless(voice, fret);
        else
            engine.dragFretted(voice, fret);
        return;
    }
}

void EventDispatch::pedalUp(int32_t c)
{
    for (auto& voice : engine.voices)
        if (voice.active && !voice.held && voice.channel == c
            && SourceKey::followsKeyboardControllers(voice.sourceKey))
            engine.releaseVoice(voice);
}

// Under the pedal the keys are let go but the strings ring on until it lifts.
void EventDispatch::allNotesOff(int32_t c)
{
    std::fill(std::begin(engine.heldCount[c]), std::end(engine.heldCount[c]), uint8_t { 0 });
    std::fill(std::begin(engine.noteVoiceSerial[c]), std::end(engine.noteVoiceSerial[c]), uint64_t { 0 });
    for (auto& voice : engine.voices)
    {
        if (voice.channel != c || !SourceKey::followsKeyboardControllers(voice.sourceKey))
            continue;
        voice.held = false;
        if (voice.active && engine.sustainDown[c] == 0)
            engine.releaseVoice(voice);
    }
}

// The pick-approach scrape of a note turned legato stops with a short fade.
void EventDispatch::stopPickContact(uint64_t key)
{
    const int32_t fade = std::max(2, static_cast<int32_t>(pickContactStopSeconds * engine.sampleRate));
    for (auto& burst : engine.bursts)
        if (burst.type == ContactNoiseType::PreContact && burst.remaining >= 1 && burst.sourceKey == key)
            burst.fadeLength = burst.fadeRemaining = fade;
}

bool EventDispatch::registerGesture(uint64_t key)
{
    if (std::find(heldGestures.begin(), heldGestures.end(), key) != heldGestures.end())
        return true;
    const auto freeEntry = std::find(heldGestures.begin(), heldGestures.end(), uint64_t { 0 });
    if (freeEntry == heldGestures.end())
    {
        gestureTableOverflowed = true;
        return false;
    }
    *freeEntry = key;
    return true;
}

void EventDispatch::fretboardPluck(const ScheduledEvent& event)
{
    const uint64_t key = event.sourceKey;
    const int32_t string = event.string;
    if (string < 0 || key == 0 || !std::isfinite(event.fret) || string >= engine.settings.stringCount
        || string >= maxStringSlots || heldVoiceCarries(key))
        return;
    const float v = playableVelocity(event.value);
    if (!(v > 0.0f))
        return;

    engine.stringGestureKey[string] = key;
    ++engine.noteCounter;
    double fret = std::clamp(static_cast<double>(event.fret), 0.0, static_cast<double>(maxFret));
    if (!engine.settings.fretless)
        fret = std::round(fret);
    const double pitch = openStringNote(engine.settings, string) + fret;
    const TechniqueCode technique = resolveTechnique(event.technique, static_cast<int32_t>(std::round(pitch)), v);
    engine.startVoice(0, string, key, technique, pitch, v);
}

void EventDispatch::fretboardRelease(uint64_t key)
{
    if (key != 0)
    {
        for (auto& voice : engine.voices)
        {
            if (!voice.active || !voice.held || voice.sourceKey != key)
                continue;
            voice.held = false;
            engine.releaseVoice(voice);
        }
    }
    std::replace(heldGestures.begin(), heldGestures.end(), key, uint64_t { 0 });
}

void EventDispatch::fretboardPickContact(const ScheduledEvent& event)
{
    const int32_t stringCount = std::clamp(engine.settings.stringCount, 1, maxStringSlots);
    if (event.string < 0 || event.string >= stringCount || !std::isfinite(event.fret))
        return;
    // The fret only picks the scrape's note; bounding it keeps the conversion defined.
    const double fret = std::nearbyint(std::clamp(static_cast<double>(event.fret), -128.0, 128.0));
    const int32_t note = openStringNote(engine.settings, event.string) + static_cast<int32_t>(fret);
    engine.triggerPickContact(note, fretboardChannel, event.leadSamples, event.string, false, event.value,
                              event.sourceKey, true, event.technique);
}

// A strum note either starts a voice or, when the same note still rings on its string from the
// channel's last strum with the same technique, strikes that string again without a new slot.
void EventDispatch::strumPluck(const ScheduledEvent& event, int32_t c)
{
    const int32_t string = event.string;
    if (event.sourceKey == 0 || string < 0 || !std::isfinite(event.fret) || string >= engine.settings.stringCount
        || string >= maxStringSlots)
        return;
    const uint64_t key = event.sourceKey | SourceKey::strumBit;
    if (heldVoiceCarries(key))
        return;
    const float v = playableVelocity(event.value);
    if (!(v > 0.0f))
        return;

    ++engine.noteCounter;
    double fret = std::clamp(static_cast<double>(event.fret), 0.0, static_cast<double>(maxFret));
    if (!engine.settings.fretless)
        fret = std::round(fret);
    const double pitch = openStringNote(engine.settings, string) + fret;
    const TechniqueCode technique = resolveTechnique(event.technique, static_cast<int32_t>(std::round(pitch)), v);

    const bool slapTechnique = technique == TechniqueCode::ForceSlap || technique == TechniqueCode::ForcePop;
    if (slapTechnique || technique == TechniqueCode::NormalPick)
    {
        for (int32_t slot = 0; slot < noteSlotCount; ++slot)
        {
            const StringVoice& ringing = engine.voices[static_cast<size_t>(slot)];
            if (ringing.active && !ringing.releasing && SourceKey::isStrum(ringing.sourceKey)
                && ringing.channel == c && ringing.string == string
                && std::abs(ringing.pitch - pitch) < samePitchTolerance && ringing.slapModel == slapTechnique
                && ringing.technique == technique)
            {
                strikeAgain(slot, c, string, key, technique, pitch, v);
                return;
            }
        }
    }
    engine.startVoice(c, string, key, technique, pitch, v);
}

// The ringing voice is set aside, its slot restarted with the new pluck, and the old motion carried
// into the new partials (or the slap model's modes) so the string does not restart from rest.
void EventDispatch::strikeAgain(int32_t slot, int32_t c, int32_t string, uint64_t key, TechniqueCode technique,
                                double pitch, float v)
{
    StringVoice& old = *engine.scratchVoice;
    old = engine.voices[static_cast<size_t>(slot)];
    engine.removeActiveVoice(slot);
    StringVoice* fresh = engine.startVoice(c, string, key, technique, pitch, v);
    if (fresh == nullptr)
        return;

    if (fresh->slapModel)
        engine.transferModalState(*fresh, old);
    else if (technique == TechniqueCode::NormalPick)
    {
        const int32_t count = std::clamp(std::min(old.modeCount, fresh->modeCount), 0, maxModesPerVoice);
        const double p = fresh->pluckPosition;
        double weights[maxModesPerVoice];
        double sum = 0.0;
        double weightSum = 0.0;
        const ModalBank& from = old.modes;
        ModalBank& to = fresh->modes;
        for (int32_t i = 0; i < count; ++i)
        {
            const double k = i + 1;
            weights[i] = std::sin(k * pi * p) * std::exp(-restrikeTaper * k * k);
            sum += weights[i] * from.y[i] * from.frequency[i];
            weightSum += weights[i] * weights[i];
        }
        weightSum = std::max(weightSum, restrikeMinimumWeight);
        for (int32_t i = 0; i < count; ++i)
        {
            to.x[i] += from.x[i];
            to.y[i] += (weights[i] * sum * (restrikeStrength * v) / weightSum + from.frequency[i] * from.y[i])
                       / to.frequency[i];
            to.twinX[i] += from.twinX[i];
            to.twinY[i] += from.frequency[i] * from.twinY[i] / to.frequency[i];
        }
        fresh->onsetGain = old.onsetGain;
        fresh->tensionShift = old.tensionShift;
        fresh->tensionTarget = engine.tensionModulationAmount(*fresh);
    }

    fresh->outputFollower = old.outputFollower;
    fresh->bridgeOut = old.bridgeOut;
    fresh->neckOut = old.neckOut;
}

void EventDispatch::strumRelease(uint64_t key)
{
    const uint64_t strumKey = key | SourceKey::strumBit;
    stopPickContact(key);
    if (key != 0)
        stopPickContact(strumKey);

    for (auto& voice : engine.voices)
    {
        if (!voice.active || !voice.held || voice.sourceKey != strumKey)
            continue;
        voice.held = false;
        if (engine.sustainDown[std::clamp(voice.channel, 0, midiChannelCount - 1)] == 0)
            engine.releaseVoice(voice);
    }
}

void TavoProcessor::dispatchEvents(float* left, float* right, int numSamples)
{
    EventDispatch dispatch(engine, scheduler, heldGestures);
    if (dispatch.run(left, right, numSamples))
        return;
    // A gesture found every entry taken: cancel every gesture and the audition from the next block.
    stopUiSounds();
}

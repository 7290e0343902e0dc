#include "processor/MidiRouter.h"

#include "processor/KeySwitchWord.h"
#include "processor/ParameterRounding.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t sustainController = 64;
constexpr int32_t allSoundOffController = 120;
constexpr int32_t resetControllersController = 121;
constexpr int32_t allNotesOffController = 123;
constexpr int32_t sustainDownValue = 64;

constexpr int32_t pitchWheelCentre = 8192;
constexpr float pitchBendRangeSemitones = 2.0f;

// Notes of one channel closer together than this never start a legato window.
constexpr double legatoMinimumGapSeconds = 0.008;
// Longest wait for the released note after the new one arrived.
constexpr double legatoWindowSeconds = 0.035;
// A legato move reaches at most this interval (exclusive) in semitones.
constexpr int32_t legatoMaximumInterval = 6;

// Bytes a message with this status needs, status included; 0 for messages the router ignores.
int requiredBytes(uint8_t status)
{
    switch (status & 0xF0)
    {
        case 0x80:
        case 0x90:
        case 0xB0:
        case 0xE0:
            return 3;
        default:
            return 0;
    }
}

bool isStrumKey(int32_t note) { return note == strumUpKey || note == strumDownKey; }
} // namespace

MidiRouter::MidiRouter(PerformanceScheduler& schedulerToUse, const EngineSettings& settings, uint64_t packedKeySwitches,
                       int32_t& lastStrumChannelToUpdate)
    : scheduler(schedulerToUse)
    , lastStrumChannel(lastStrumChannelToUpdate)
    , allocationMode(static_cast<StringAllocationMode>(std::clamp(settings.allocationMode, 0, 2)))
    , legato(settings.legato)
    , strumMode(schedulerToUse.strumModeOn())
    , stringCount(std::clamp(schedulerToUse.currentStringCount(), 1, PerformanceScheduler::maxStrings))
    , leadSamples(std::min(std::max(0, schedulerToUse.currentLookahead()),
                           lookaheadSamples(settings.prePickMs, schedulerToUse.currentSampleRate())))
{
    for (int32_t k = 0; k < PerformanceScheduler::maxStrings; ++k)
        keySwitches[k] = KeySwitchWord::noteAt(packedKeySwitches, k);
}

bool MidiRouter::route(const juce::MidiBuffer& midi, int numSamples)
{
    // Raw bytes only: building a juce::MidiMessage may allocate.
    for (const auto metadata : midi)
    {
        const int position = std::clamp(metadata.samplePosition, 0, std::max(0, numSamples));
        const uint64_t arrival = scheduler.blockStart() + static_cast<uint64_t>(position);
        if (!routeMessage(metadata.data, metadata.numBytes, arrival))
            return false;
    }
    return true;
}

bool MidiRouter::routeMessage(const uint8_t* data, int size, uint64_t arrival)
{
    if (data == nullptr || size < 1)
        return true;
    const uint8_t status = data[0];
    const int needed = requiredBytes(status);
    // Unknown messages are ignored; a truncated one is never read past its end.
    if (needed == 0 || size < needed)
        return true;

    Message message;
    message.channel = (status & 0x0F) + 1;
    message.channelIndex = message.channel - 1;
    message.note = std::min<int32_t>(data[1], 127);
    message.arrival = arrival;

    switch (status & 0xF0)
    {
        case 0x90:
            if (data[2] > 0)
            {
                const float velocity = static_cast<float>(std::min<int32_t>(data[2], 127)) / 127.0f;
                NoteOnUse use = NoteOnUse::Other;
                if (!noteOn(message, velocity, use))
                    return false;
                // The published chord follows the channel the player strums or captures on.
                if (strumMode && use == NoteOnUse::Other)
                {
                    const auto& chord = scheduler.strumChord(message.channelIndex).notes;
                    if (isStrumKey(message.note)
                        || std::find(std::begin(chord), std::end(chord), message.note) != std::end(chord))
                        lastStrumChannel = message.channel;
                }
                return true;
            }
            return noteOff(message);
        case 0x80:
            return noteOff(message);
        case 0xB0:
            return controller(message, data[1], data[2]);
        case 0xE0:
        {
            const int32_t raw = data[2] * 128 + data[1];
            const float semitones = static_cast<float>(raw - pitchWheelCentre) * pitchBendRangeSemitones
                                    / static_cast<float>(pitchWheelCentre);
            return pushController(message, PerformanceEventKind::PitchBend, semitones);
        }
        default:
            return true;
    }
}

bool MidiRouter::noteOn(const Message& message, float velocity, NoteOnUse& use)
{
    const int32_t c = message.channelIndex;
    const int32_t note = message.note;
    const bool manualMode = allocationMode == StringAllocationMode::ManualNextNote;

    if (!manualMode)
    {
        scheduler.clearPickedString(c);
    }
    else
    {
        for (int32_t k = 0; k < stringCount; ++k)
            if (keySwitches[k] == note)
            {
                scheduler.pickString(c, k, note);
                use = NoteOnUse::KeySwitch;
                return true;
            }
    }

    if (scheduler.techniqueKeysOn() && isTechniqueKeyNote(note))
    {
        scheduler.pressTechniqueKey(c, note);
        use = NoteOnUse::TechniqueKey;
        return true;
    }

    if (strumMode && isStrumKey(note))
    {
        scheduler.consumeKey(c, note);
        return strumKey(message, velocity);
    }

    // A key switch picks the string of exactly one following note.
    const int32_t manual = manualMode ? scheduler.takePickedString(c) : -1;

    if (strumMode)
        return captureChordNote(message, velocity, manual);

    return ordinaryNoteOn(message, velocity, manual);
}

bool MidiRouter::inPlayableRange(int32_t note, int32_t manual) const
{
    const int32_t* open = scheduler.currentOpenNotes();
    if (note < open[0] || note > open[stringCount - 1] + maxFret)
        return false;
    if (manual < 0)
        return true;
    return manual < stringCount && note >= open[manual] && note <= open[manual] + maxFret;
}

// An ordinary note sounds one look-ahead after it arrives; its pick contact starts at the arrival
// itself. Legato is read from how the notes of a channel overlap: a note played while the
// player still holds one near neighbour opens a window, and if that neighbour is released inside
// it the new note becomes a legato move (see noteOff).
bool MidiRouter::ordinaryNoteOn(const Message& message, float velocity, int32_t manual)
{
    const int32_t c = message.channelIndex;
    const int32_t note = message.note;
    const bool freeVoices = allocationMode == StringAllocationMode::FreeVoices;
    const double sampleRate = scheduler.currentSampleRate();

    const TechniqueCode technique = scheduler.resolveTechnique(message.channel, note, velocity);
    scheduler.closeLegatoWindow(c);

    if (!freeVoices && !inPlayableRange(note, manual))
        return true;

    const HeldNotesSummary heldNotes = scheduler.heldNotesOn(c);
    const int32_t held = heldNotes.count;
    const int32_t other = heldNotes.highest;

    const auto minimumGap = static_cast<uint64_t>(std::ceil(legatoMinimumGapSeconds * sampleRate));
    const bool recent = scheduler.lastNoteOnAtLeast(c, message.arrival, minimumGap);

    bool legatoHint = false;
    if (!freeVoices)
    {
        if (technique == TechniqueCode::LegatoSlide)
            legatoHint = held > 0 && recent;
        else if (legato && technique == TechniqueCode::NormalPick && manual >= 0)
            legatoHint = held > 0 && recent;
    }

    const uint64_t serial = scheduler.nextNoteSerial();
    const int32_t lookahead = std::max(0, scheduler.currentLookahead());
    const uint64_t noteTime = message.arrival + static_cast<uint64_t>(lookahead);
    const uint64_t contactTime = noteTime - static_cast<uint64_t>(leadSamples);

    if (legato && !freeVoices && technique == TechniqueCode::NormalPick && manual < 0 && held == 1 && other != note
        && std::abs(other - note) < legatoMaximumInterval && lookahead >= 2 && recent)
    {
        const auto window = std::min<uint64_t>(static_cast<uint64_t>(lookahead - 1),
                                               static_cast<uint64_t>(std::floor(legatoWindowSeconds * sampleRate)));
        PendingLegato pending;
        pending.active = 1;
        pending.otherNote = other;
        pending.sourceKey = serial;
        pending.windowStart = message.arrival;
        pending.windowEnd = message.arrival + window;
        pending.contactTime = contactTime;
        pending.leadSamples = leadSamples;
        scheduler.openLegatoWindow(c, pending);
    }

    scheduler.holdNote(c, note, message.arrival);

    ScheduledEvent event;
    event.channel = message.channel;
    event.note = note;
    event.string = manual;
    event.value = velocity;
    event.legatoHint = legatoHint ? 1 : 0;
    event.technique = technique;
    event.sourceKey = serial;
    event.kind = PerformanceEventKind::NoteOn;
    event.time = noteTime;
    return scheduler.pushPickedNote(event, PerformanceEventKind::PickContact, leadSamples);
}

bool MidiRouter::noteOff(const Message& message)
{
    const int32_t c = message.channelIndex;
    const int32_t note = message.note;

    // The note-off of a key switch, technique key or strum key makes no sound.
    if (scheduler.releaseConsumedKey(c, note))
        return true;

    if (strumMode)
        return releaseChordNote(message);

    // A note released inside the legato window of the channel's newest note turns that note,
    // still waiting, into a move from this one.
    if (!scheduler.releaseNote(c, message.channel, note, message.arrival))
        return false;

    ScheduledEvent event;
    event.kind = PerformanceEventKind::NoteOff;
    event.channel = message.channel;
    event.note = note;
    event.time = message.arrival + static_cast<uint64_t>(std::max(0, scheduler.currentLookahead()));
    return scheduler.pushEvent(event);
}

bool MidiRouter::controller(const Message& message, int32_t number, int32_t value)
{
    switch (number)
    {
        case sustainController:
            return pushController(message, PerformanceEventKind::Sustain, value >= sustainDownValue ? 1.0f : 0.0f);
        case allSoundOffController:
            return cleanUpChannel(message, true) && pushController(message, PerformanceEventKind::AllSoundOff, 0.0f);
        case resetControllersController:
            return cleanUpChannel(message, false)
                   && pushController(message, PerformanceEventKind::ResetControllers, 0.0f);
        case allNotesOffController:
            return cleanUpChannel(message, true) && pushController(message, PerformanceEventKind::AllNotesOff, 0.0f);
        default:
            return true;
    }
}

// Consumed-key counts survive every controller, so the note-offs of keys still down stay silent.
bool MidiRouter::cleanUpChannel(const Message& message, bool full)
{
    if (strumMode && !releaseChannelChord(message))
        return false;

    scheduler.clearChannelPicks(message.channelIndex);
    if (full)
        scheduler.clearChannelNotes(message.channelIndex);
    return true;
}

bool MidiRouter::pushController(const Message& message, PerformanceEventKind kind, float value)
{
    ScheduledEvent event;
    event.kind = kind;
    event.channel = message.channel;
    event.value = value;
    event.time = message.arrival + static_cast<uint64_t>(std::max(0, scheduler.currentLookahead()));
    return scheduler.pushEvent(event);
}

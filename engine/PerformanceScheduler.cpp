/*
 * Keeps pending performance events in a fixed array arranged as a binary heap and hands out the
 * front one once it falls before the caller's end time. Editor events enter through scheduleEvent,
 * which settles the technique, adds the look-ahead and gives a fretboard pluck an earlier pick
 * contact. Per-channel tables track held notes, consumed keys, string picks and legato windows,
 * and releaseNote uses them to alter a note that is still queued. A full heap, or a changed
 * look-ahead or string layout, clears events, tables and clock together through reset, so after a
 * failed push nothing queued earlier remains.
 */
#include "engine/PerformanceScheduler.h"

#include "engine/EngineSettings.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{
// Unlocked strum re-seeds after a reset spread the counter over the 32 bits.
constexpr uint32_t resetReseedMultiplier = 0x9E3779B9u;

// Highest possible 7-bit velocity plus one: a threshold of 128 is never reached, so it means off.
constexpr int32_t velocityThresholdOff = 128;

// lroundf for values that may be non-finite or far out of range: those give 0 or the clamp.
long roundedClamped(float value, float low, float high)
{
    // std::clamp passes NaN through and lround has no specified result for it, so this test comes
    // first. Infinities also give 0 here, not the nearer bound.
    if (!std::isfinite(value))
        return 0;
    return std::lround(std::clamp(value, low, high));
}

template <typename Count>
void incrementSaturating(Count& count, Count limit)
{
    // Stopping at the limit matters because a wrapped count would read as zero, which the tables
    // take to mean released.
    if (count < limit)
        ++count;
}

bool isFretboardKind(PerformanceEventKind kind)
{
    return kind == PerformanceEventKind::FretboardPluck || kind == PerformanceEventKind::FretboardDrag
           || kind == PerformanceEventKind::FretboardRelease || kind == PerformanceEventKind::FretboardPickContact;
}
} // namespace

PerformanceScheduler::PerformanceScheduler()
    : events(std::make_unique<ScheduledEvent[]>(capacity))
{
    // captureString has no initializer in the class, so this call gives it its first defined
    // values.
    reset();
}

void PerformanceScheduler::reset()
{
    // Zeroing the count is enough: old events stay in the storage but are not read beyond
    // eventCount.
    eventCount = 0;
    sampleClock = 0;
    sequenceCounter = 0;
    noteSerial = 0;

    for (int32_t c = 0; c < channelCount; ++c)
    {
        clearChannelPicks(c);
        clearChannelNotes(c);
        for (int32_t n = 0; n < noteCount; ++n)
        {
            // The two channel clears above leave consumed keys alone, so a full reset has to zero
            // them itself.
            consumedKeys[c][n] = 0;
            captureString[c][n] = -1;
            captureStamp[c][n] = 0;
        }
        lastNoteOnTime[c] = 0;
        strumChords[c] = StrumChord {};
        for (auto& record : strumRecords[c])
            record = StrumRecord {};
    }
    // The stamp counters may restart only because the loop has just cleared the stamps; an older,
    // larger stamp would otherwise outrank newer presses.
    techniqueStampCounter = 0;
    strumState.captureStampCounter = 0;

    reseedStrumJitter();
}

void PerformanceScheduler::prepare(double newSampleRate, int32_t lookaheadSamples)
{
    sampleRate = newSampleRate;
    lookahead = lookaheadSamples;
    reset();
}

bool PerformanceScheduler::setLookahead(int32_t lookaheadSamples)
{
    if (lookaheadSamples == lookahead)
        return false;
    // Queued events carry times built with the old look-ahead, so they are dropped instead of
    // mixed with the new timing.
    lookahead = lookaheadSamples;
    reset();
    return true;
}

bool PerformanceScheduler::setStrings(int32_t newGuitarRange, int32_t newStringCount)
{
    // Clamping comes before the comparison so that a repeated out-of-range request counts as
    // unchanged. A range of 5 is stored as 2, and the next 5 does not reset playback again.
    const int32_t range = std::clamp(newGuitarRange, 0, 2);
    const int32_t count = std::clamp(newStringCount, 1, maxStrings);
    if (range == guitarRange && count == stringCount)
        return false;
    guitarRange = range;
    stringCount = count;
    openStringNotes(range, count, openNotes);
    reset();
    return true;
}

void PerformanceScheduler::applyTechniqueSettings(const EngineSettings& settings, bool techniqueKeys)
{
    articulationEnabled = settings.articulationEnabled ? 1 : 0;
    articulationMode = settings.articulationMode;
    articulationSplit = settings.articulationSplit;
    slapVelocity = settings.slapVelocity;
    popVelocity = settings.popVelocity;
    // Runs only on the change from on to off, so it must read techniqueEnabled before the new
    // value is stored below. Consumed counts stay, which keeps the later note-offs of these keys
    // silent.
    if (techniqueEnabled != 0 && !techniqueKeys)
        for (int32_t c = 0; c < channelCount; ++c)
            clearTechniqueKeys(c);
    techniqueEnabled = techniqueKeys ? 1 : 0;
}

void PerformanceScheduler::clearTechniqueKeys(int32_t channelIndex)
{
    for (int32_t k = 0; k < techniqueKeysPerChannel; ++k)
    {
        techniqueKeyCount[channelIndex][k] = 0;
        techniqueKeyStamp[channelIndex][k] = 0;
    }
}

void PerformanceScheduler::reseedStrumJitter()
{
    uint32_t salt = 0;
    // With the lock on, the salt stays 0 and each reset restarts the same jitter from the seed.
    // Unlocked, the counter, which reset does not clear, gives each restart a different salt.
    if (strumState.seedLock == 0)
    {
        // Wrapping increment: the counter only needs to differ between re-seeds.
        const auto counter = static_cast<uint32_t>(strumState.reseedCounter) + 1u;
        strumState.reseedCounter = static_cast<int32_t>(counter);
        salt = counter * resetReseedMultiplier;
    }
    strumState.rngState = strumRngStateFor(static_cast<uint32_t>(strumState.seed) ^ salt);
}

bool PerformanceScheduler::pushEvent(const ScheduledEvent& event)
{
    if (eventCount >= capacity)
    {
        reset();
        return false;
    }
    const int32_t index = eventCount++;
    events[index] = event;
    // Overwrites whatever sequence the caller's event carried, so numbers follow the order of
    // pushes.
    events[index].sequence = sequenceCounter++;
    siftUp(index);
    return true;
}

bool PerformanceScheduler::pushPickedNote(const ScheduledEvent& note, PerformanceEventKind contactKind,
                                          int32_t leadSamples)
{
    // The time is unsigned, so the note must lie at least leadSamples after zero. A note at 5000
    // with a lead of 960 gets its contact at 4040.
    if (leadSamples >= 1)
    {
        ScheduledEvent contact = note;
        contact.kind = contactKind;
        contact.leadSamples = leadSamples;
        contact.time = note.time - static_cast<uint64_t>(leadSamples);
        // The failed push has already reset the scheduler; going on would queue a lone note into
        // the emptied heap.
        if (!pushEvent(contact))
            return false;
    }
    return pushEvent(note);
}

bool PerformanceScheduler::scheduleEvent(int32_t offsetSamples, const ScheduledEvent& event)
{
    ScheduledEvent scheduled = event;
    if (scheduled.kind == PerformanceEventKind::FretboardPluck && scheduled.technique == TechniqueCode::Unresolved)
    {
        // Only the technique needs the pitch here; the event keeps its own note.
        const int32_t count = std::clamp(stringCount, 1, maxStrings);
        const bool validString = scheduled.string >= 0 && scheduled.string < count;
        const int32_t open = validString ? openNotes[scheduled.string] : -1;
        // The fret is rounded to whole semitones for the key split. In the default tuning, string
        // 2 is open at 50, so fret 3.4 resolves as note 53.
        const auto fretSteps = static_cast<int32_t>(roundedClamped(scheduled.fret, -1000.0f, 1000.0f));
        scheduled.technique = resolveTechnique(scheduled.channel, open + fretSteps, scheduled.value);
    }

    const int32_t lead = std::max(0, lookahead);
    // With the clock at 48000, an offset of 100 and a lead of 960, the pluck lands at 49060 and
    // its contact at 48100. Negative offsets count as 0.
    scheduled.time = sampleClock + static_cast<uint64_t>(std::max(0, offsetSamples)) + static_cast<uint64_t>(lead);
    if (scheduled.kind == PerformanceEventKind::FretboardPluck)
        return pushPickedNote(scheduled, PerformanceEventKind::FretboardPickContact, lead);
    return pushEvent(scheduled);
}

TechniqueCode PerformanceScheduler::resolveTechnique(int32_t channel, int32_t note, float velocity) const
{
    // Channels arrive as 1..16 while the tables use 0..15; values outside fold to the nearest
    // channel.
    const int32_t c = std::clamp(channel - 1, 0, channelCount - 1);

    // The most recently pressed technique key still held wins; equal stamps keep the lower key.
    int32_t latestKey = -1;
    // Presses are stamped from 1 upward, so a held key beats this starting value.
    uint64_t latestStamp = 0;
    for (int32_t k = 0; k < techniqueKeysPerChannel; ++k)
        if (techniqueKeyCount[c][k] > 0 && techniqueKeyStamp[c][k] > latestStamp)
        {
            latestKey = k;
            latestStamp = techniqueKeyStamp[c][k];
        }
    // Relies on the technique codes following the key order: key index 0 is code 1, index 1 is
    // code 2.
    if (latestKey >= 0)
        return static_cast<TechniqueCode>(latestKey + 1);

    if (articulationEnabled == 0)
        return TechniqueCode::NormalPick;

    // The split note itself belongs to the pop side: with a split at 48, note 48 pops and 47
    // slaps. Any other mode value falls through to velocity.
    if (articulationMode == static_cast<int32_t>(ArticulationMode::KeySplit))
        return note >= std::clamp(articulationSplit, 0, 127) ? TechniqueCode::ForcePop : TechniqueCode::ForceSlap;

    // Velocity mode: below both thresholds a normal pick, between them the lower threshold's
    // technique, at or above both the higher one's; equal thresholds pop.
    const auto v = static_cast<int32_t>(roundedClamped(velocity * 127.0f, 0.0f, 127.0f));
    const int32_t slap = std::clamp(slapVelocity, 1, velocityThresholdOff);
    const int32_t pop = std::clamp(popVelocity, 1, velocityThresholdOff);
    // With slap 90 and pop 115, velocity 80 picks, 100 slaps and 120 pops. With the two swapped,
    // 100 pops and 120 slaps, which is what the second condition catches.
    if (v < pop || (v >= slap && pop < slap))
        return v < slap ? TechniqueCode::NormalPick : TechniqueCode::ForceSlap;
    return TechniqueCode::ForcePop;
}

void PerformanceScheduler::dropFretboardEvents()
{
    // Survivors are packed towards the front in place; kept never passes i, so no unread event is
    // overwritten. The packing breaks the parent-child order, hence the rebuild.
    int32_t kept = 0;
    for (int32_t i = 0; i < eventCount; ++i)
        if (!isFretboardKind(events[i].kind))
            events[kept++] = events[i];
    eventCount = kept;
    rebuildHeap();
}

void PerformanceScheduler::popTop()
{
    if (eventCount == 0)
        return;
    --eventCount;
    if (eventCount > 0)
    {
        // The last event fills the root so the array stays gapless, then sinks to its place.
        events[0] = events[eventCount];
        siftDown(0);
    }
}

bool PerformanceScheduler::popDue(uint64_t endTime, ScheduledEvent& out)
{
    // The end time is exclusive: for a block of 256 samples starting at 1000, an event at 1256
    // waits for the next block.
    if (eventCount == 0 || events[0].time >= endTime)
        return false;
    out = events[0];
    popTop();
    return true;
}

int32_t PerformanceScheduler::indexOfPending(PerformanceEventKind kind, uint64_t key) const
{
    for (int32_t i = 0; i < eventCount; ++i)
        if (events[i].kind == kind && events[i].sourceKey == key)
            return i;
    return -1;
}

const ScheduledEvent* PerformanceScheduler::findPending(PerformanceEventKind kind, uint64_t key) const
{
    const int32_t index = indexOfPending(kind, key);
    // The pointer refers into the heap storage, so a later push or pop may put a different event
    // behind it.
    return index >= 0 ? &events[index] : nullptr;
}

void PerformanceScheduler::rebuildHeap()
{
    // Starts at the last slot that has a child: for 10 events that is index 4, whose child is 9.
    // An empty heap gives -1 and skips the loop.
    for (int32_t i = (eventCount - 2) / 2; i >= 0; --i)
        siftDown(i);
}

// The sifts carry the moving event aside and shift the others into its hole, one copy per level
// instead of a swap's three: the heap ends up exactly as swapping would leave it.
void PerformanceScheduler::siftUp(int32_t index)
{
    if (index <= 0)
        return;
    const ScheduledEvent moving = events[index];
    while (index > 0)
    {
        const int32_t parent = (index - 1) / 2;
        if (!comesBefore(moving, events[parent]))
            break;
        events[index] = events[parent];
        index = parent;
    }
    events[index] = moving;
}

void PerformanceScheduler::siftDown(int32_t index)
{
    if (2 * index + 1 >= eventCount)
        return;
    const ScheduledEvent moving = events[index];
    for (;;)
    {
        const int32_t left = 2 * index + 1;
        if (left >= eventCount)
            break;
        const int32_t right = left + 1;
        // The earlier child must rise, or it would end up below its later sibling.
        const int32_t child = right < eventCount && comesBefore(events[right], events[left]) ? right : left;
        if (!comesBefore(events[child], moving))
            break;
        events[index] = events[child];
        index = child;
    }
    events[index] = moving;
}

void PerformanceScheduler::pickString(int32_t channelIndex, int32_t string, int32_t keyNote)
{
    // A second key switch before the next note replaces the first choice.
    manualString[channelIndex] = string;
    incrementSaturating<uint16_t>(consumedKeys[channelIndex][keyNote], UINT16_MAX);
}

int32_t PerformanceScheduler::takePickedString(int32_t channelIndex)
{
    const int32_t string = manualString[channelIndex];
    manualString[channelIndex] = -1;
    return string;
}

void PerformanceScheduler::pressTechniqueKey(int32_t channelIndex, int32_t note)
{
    // Counts saturate at 255 like the held notes.
    auto& count = techniqueKeyCount[channelIndex][note - firstTechniqueKeyNote];
    // The note must be a technique key, since it indexes the table directly: key 10 uses slot 2.
    // Pressing a held key again also renews its stamp.
    count = std::min(count, 254) + 1;
    techniqueKeyStamp[channelIndex][note - firstTechniqueKeyNote] = ++techniqueStampCounter;
    consumeKey(channelIndex, note);
}

void PerformanceScheduler::consumeKey(int32_t channelIndex, int32_t note)
{
    incrementSaturating<uint16_t>(consumedKeys[channelIndex][note], UINT16_MAX);
}

bool PerformanceScheduler::releaseConsumedKey(int32_t channelIndex, int32_t note)
{
    auto& consumed = consumedKeys[channelIndex][note];
    // False tells the caller this note-off belongs to an ordinary note. Presses are counted, so a
    // key consumed twice swallows two note-offs.
    if (consumed == 0)
        return false;
    --consumed;
    if (isTechniqueKeyNote(note))
    {
        auto& count = techniqueKeyCount[channelIndex][note - firstTechniqueKeyNote];
        // The count may already be zero, because clearing technique keys leaves the consumed count
        // standing.
        if (count > 0)
            --count;
    }
    return true;
}

HeldNotesSummary PerformanceScheduler::heldNotesOn(int32_t channelIndex) const
{
    HeldNotesSummary summary;
    for (int32_t n = 0; n < noteCount; ++n)
        if (heldNotes[channelIndex][n] > 0)
        {
            summary.count += heldNotes[channelIndex][n];
            summary.highest = n;
        }
    return summary;
}

void PerformanceScheduler::holdNote(int32_t channelIndex, int32_t note, uint64_t arrival)
{
    incrementSaturating<uint8_t>(heldNotes[channelIndex][note], UINT8_MAX);
    lastNoteOnTime[channelIndex] = arrival;
    hasLastNoteOn[channelIndex] = 1;
}

bool PerformanceScheduler::releaseNote(int32_t channelIndex, int32_t channel, int32_t note, uint64_t arrival)
{
    auto& held = heldNotes[channelIndex][note];
    auto& window = pendingLegato[channelIndex];
    // Releasing the awaited note closes the window whether or not the legato succeeds.
    if (window.active != 0 && window.otherNote == note)
    {
        window.active = 0;
        // held still includes the hold being released, so 1 means the note really ends now. Both
        // window ends are inclusive.
        if (held == 1 && arrival >= window.windowStart && arrival <= window.windowEnd)
        {
            const int32_t queuedNote = indexOfPending(PerformanceEventKind::NoteOn, window.sourceKey);
            // If the new note has already left the heap, there is nothing to change and no stop is
            // sent.
            if (queuedNote >= 0)
            {
                // Only the hint changes, never the time or sequence, so the heap order holds.
                events[queuedNote].legatoHint = 1;
                if (window.leadSamples >= 1)
                {
                    ScheduledEvent stop;
                    stop.kind = PerformanceEventKind::StopPickContact;
                    stop.channel = channel;
                    // The stop may not precede the contact it ends: with contact at 1000, a
                    // release at 900 stops at 1000 and one at 1200 stops at 1200.
                    stop.time = std::max(window.contactTime, arrival);
                    stop.sourceKey = window.sourceKey;
                    if (!pushEvent(stop))
                        return false;
                }
            }
        }
    }

    // A stray note-off leaves the count at 0 instead of wrapping it to 255.
    if (held > 0)
        --held;
    return true;
}

void PerformanceScheduler::clearChannelPicks(int32_t channelIndex)
{
    manualString[channelIndex] = -1;
    clearTechniqueKeys(channelIndex);
}

void PerformanceScheduler::clearChannelNotes(int32_t channelIndex)
{
    for (auto& count : heldNotes[channelIndex])
        count = 0;
    // The old time stays in lastNoteOnTime; this flag is what keeps lastNoteOnAtLeast from using
    // it.
    hasLastNoteOn[channelIndex] = 0;
    closeLegatoWindow(channelIndex);
}

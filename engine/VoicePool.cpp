/*
 * Keeps the ordered list of active slots in step with the voices' active flags and the count of
 * listed note slots. Inserting and removing shift the list in place, and the steal choice and
 * idle-slot search rely on its order to stop early.
 */
#include "engine/VoicePool.h"

#include <algorithm>

void VoicePool::insert(int32_t slot)
{
    if (slot < 0 || slot >= voiceSlotCount)
        return;
    StringVoice& v = voice(slot);
    // An active voice is already listed; a second entry would have it visited twice.
    if (v.active)
        return;
    // Putting 5 into 2, 7, 9 moves 9 and 7 up one and stores 5 at position 1.
    int32_t position = count;
    while (position > 0 && slots[position - 1] > slot)
    {
        slots[position] = slots[position - 1];
        --position;
    }
    slots[position] = slot;
    ++count;
    if (slot < noteSlotCount)
        ++countBelow128;
    v.active = true;
}

void VoicePool::remove(int32_t slot)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (slots[i] != slot)
            continue;
        voice(slot).active = false;
        if (slot < noteSlotCount)
            --countBelow128;
        --count;
        // With count already lowered, j + 1 reaches at most the old last entry, even when all
        // slots were listed.
        for (int32_t j = i; j < count; ++j)
            slots[j] = slots[j + 1];
        return;
    }
}

void VoicePool::idleAll()
{
    for (int32_t i = 0; i < count; ++i)
        voice(slots[i]).resetToIdle();
    count = 0;
    countBelow128 = 0;
}

int32_t VoicePool::chooseStealVictim() const
{
    // Releasing voices go first, then voices no longer held, then held ones; the oldest start
    // first within a class, and the lower slot on equal starts.
    int32_t victim = -1;
    int32_t victimClass = 0;
    uint64_t victimSerial = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t slot = slots[i];
        // The order puts overflow slots last, so the first one ends the search.
        if (slot >= noteSlotCount)
            break;
        const StringVoice& v = voice(slot);
        // The class outranks age: a releasing voice with serial 9 is taken before a held one with
        // serial 3.
        const int32_t voiceClass = v.releasing ? 0 : (v.held ? 2 : 1);
        if (victim < 0 || voiceClass < victimClass || (voiceClass == victimClass && v.startSerial < victimSerial))
        {
            victim = slot;
            victimClass = voiceClass;
            victimSerial = v.startSerial;
        }
    }
    return victim;
}

int32_t VoicePool::idleOverflowSlot() const { return firstSlotMissingFrom(noteSlotCount, voiceSlotCount); }

int32_t VoicePool::firstSlotMissingFrom(int32_t from, int32_t to) const
{
    // The list is in slot order and holds exactly the active slots.
    int32_t candidate = from;
    // For a list of 0, 1, 3 searched from 0, the candidate climbs to 2, meets 3 and is returned.
    for (const int32_t* at = std::lower_bound(slots, slots + count, from); at != slots + count && candidate < to; ++at)
    {
        if (*at > candidate)
            break;
        ++candidate;
    }
    return candidate < to ? candidate : -1;
}

int32_t VoicePool::overflowSlotNearestEnd() const
{
    int32_t nearest = noteSlotCount;
    for (int32_t s = noteSlotCount + 1; s < voiceSlotCount; ++s)
        if (voice(s).fadeRemaining < voice(nearest).fadeRemaining)
            nearest = s;
    return nearest;
}

// Compares addresses through the slot mapping, so the answer follows records that were swapped.
int32_t VoicePool::slotOf(const StringVoice* v) const
{
    for (int32_t s = 0; s < voiceSlotCount; ++s)
        if (&voice(s) == v)
            return s;
    return -1;
}

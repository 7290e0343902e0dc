#pragma once

#include "engine/StringVoice.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int32_t voiceSlotCount = 256;
inline constexpr int32_t noteSlotCount = 128; // slots 0..127 take new notes, the rest are overflow

// The fixed pool of string voices: 256 slots, of which 0..127 take new notes and the rest hold
// stolen voices while they fade, the list of active slots in slot order (the render order), and
// the serial that numbers voice starts. Allocated once in the constructor.
// A slot names a record in the storage rather than holding it, so that a voice moves to another
// slot by trading records: a voice record is far too large to copy on a steal.
class VoicePool
{
public:
    VoicePool()
        : voices(static_cast<size_t>(voiceSlotCount))
    {
        for (int32_t s = 0; s < voiceSlotCount; ++s)
            record[s] = s;
    }

    StringVoice& voice(int32_t slot) { return voices[static_cast<size_t>(record[slot])].voice; }
    const StringVoice& voice(int32_t slot) const { return voices[static_cast<size_t>(record[slot])].voice; }
    // The two slots trade records; neither is copied.
    void swapRecords(int32_t a, int32_t b) { std::swap(record[a], record[b]); }
    // The slot whose record this is, or -1 for a voice outside the pool.
    int32_t slotOf(const StringVoice* v) const;

    // Every slot, active or not, in slot order.
    template <typename Pool, typename Voice>
    class SlotIterator
    {
    public:
        SlotIterator(Pool& owner, int32_t at)
            : pool(&owner)
            , slot(at)
        {
        }
        Voice& operator*() const { return pool->voice(slot); }
        SlotIterator& operator++()
        {
            ++slot;
            return *this;
        }
        bool operator!=(const SlotIterator& other) const { return slot != other.slot; }

    private:
        Pool* pool;
        int32_t slot;
    };
    using iterator = SlotIterator<VoicePool, StringVoice>;
    using const_iterator = SlotIterator<const VoicePool, const StringVoice>;
    iterator begin() { return { *this, 0 }; }
    iterator end() { return { *this, voiceSlotCount }; }
    const_iterator begin() const { return { *this, 0 }; }
    const_iterator end() const { return { *this, voiceSlotCount }; }

    int32_t activeCount() const { return count; }
    // The slot at position index (0..activeCount()-1) of the active list.
    int32_t activeSlot(int32_t index) const { return slots[index]; }
    int32_t activeBelow128() const { return countBelow128; }

    // Visits every active voice in slot order, the order a walk over all slots meets them in,
    // without touching the idle records. The visit must not start or end voices.
    template <typename Visit>
    void forEachActive(Visit&& visit)
    {
        for (int32_t i = 0; i < count; ++i)
            visit(voice(slots[i]));
    }
    template <typename Visit>
    void forEachActive(Visit&& visit) const
    {
        for (int32_t i = 0; i < count; ++i)
            visit(voice(slots[i]));
    }

    // Puts an idle slot into the active list in slot order and marks its voice active.
    void insert(int32_t slot);
    // Takes a listed slot out (the later ones move up one) and marks its voice inactive.
    void remove(int32_t slot);
    // Every active voice back to idle and the list emptied.
    void idleAll();
    // The active voices `silenced` picks go idle and leave the list; the others keep their order.
    template <typename Predicate>
    void idleWhere(Predicate&& silenced)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t slot = slots[i];
            StringVoice& v = voice(slot);
            if (silenced(v))
            {
                v.resetToIdle();
                if (slot < noteSlotCount)
                    --countBelow128;
                continue;
            }
            slots[kept++] = slot;
        }
        count = kept;
    }

    // The voice the limit takes next among slots 0..127, or -1 when none is active.
    int32_t chooseStealVictim() const;
    // The first idle slot among 0..127, or -1 when all take notes. Read from the active list:
    // no voice record is touched.
    int32_t firstIdleNoteSlot() const { return firstSlotMissingFrom(0, noteSlotCount); }
    // The first idle overflow slot, or -1 when all are fading.
    int32_t idleOverflowSlot() const;
    // The overflow slot closest to the end of its fade (the lower one on a tie).
    int32_t overflowSlotNearestEnd() const;

    uint64_t nextSerial() { return ++serialCounter; }
    void restartSerials() { serialCounter = 0; }

private:
    friend struct EngineProbe;

    // The lowest slot of from..to-1 that the active list lacks, or -1.
    int32_t firstSlotMissingFrom(int32_t from, int32_t to) const;

    // Records an odd number of cache lines long: the first lines of all 256 then spread over
    // every set of the L1 cache instead of a few, so a scan over the voices stays in it.
    static constexpr size_t voiceLines = sizeof(StringVoice) / 64;
    struct Record
    {
        StringVoice voice;
        alignas(64) unsigned char spacer[voiceLines % 2 == 0 ? 64 : 128];
    };
    static_assert(sizeof(Record) / 64 % 2 == 1);
    std::vector<Record> voices;
    int32_t record[voiceSlotCount] = {};
    int32_t slots[voiceSlotCount] = {};
    int32_t count = 0;
    int32_t countBelow128 = 0;
    uint64_t serialCounter = 0;
};

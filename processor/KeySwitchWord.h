#pragma once

#include "engine/InstrumentVocabulary.h"

#include <cstdint>

// The key-switch notes of the eight string slots, packed 6 bits a slot (slot 0 lowest) into one
// 64-bit word, so the threads hand all eight over as one atomic (PublishedState::packedKeySwitches).
namespace KeySwitchWord
{
inline constexpr int slotCount = maxStringSlots;
inline constexpr int bitsPerSlot = 6;
inline constexpr uint64_t slotMask = (uint64_t { 1 } << bitsPerSlot) - 1;
static_assert(slotCount * bitsPerSlot <= 64, "the slots fit one word");

// Key-switch notes run from MIDI note 0 to this one; no two slots share a note.
inline constexpr int highestNote = 39;

// The note of slot 0..7.
constexpr int noteAt(uint64_t word, int slot)
{
    return static_cast<int>((word >> (bitsPerSlot * slot)) & slotMask);
}

// `word` with slot 0..7 set to `note`.
constexpr uint64_t withNote(uint64_t word, int slot, int note)
{
    const int shift = bitsPerSlot * slot;
    return (word & ~(slotMask << shift)) | ((static_cast<uint64_t>(note) & slotMask) << shift);
}
} // namespace KeySwitchWord

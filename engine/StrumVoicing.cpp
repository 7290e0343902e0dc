#include "engine/StrumVoicing.h"

#include "engine/InstrumentVocabulary.h"

#include <algorithm>
#include <bitset>

namespace
{
constexpr int32_t unreachableCost = 0x1FFFFFFF;

// Grows faster than linearly with the fret, so a chord prefers several low frets to one high one.
constexpr int32_t fretCost(int32_t fret) { return fret * (8 * fret + 3); }

int32_t stringsIn(uint32_t mask) { return static_cast<int32_t>(std::bitset<maxStringSlots>(mask).count()); }
} // namespace

// Voicing: notes the player asked onto a string (with a key switch) claim it first, the latest
// capture winning a contested string. The free notes are then placed by a dynamic programme over
// the subsets of strings still open: taking the notes in ascending order, each may go onto one
// unused string it can reach or be left out, and every subset keeps its cheapest assignment.
// The chosen subset sounds as many notes as possible, then at the lowest fret cost.
void assignChordToStrings(int32_t chord[8], const int32_t openNotes[8], int32_t stringCount, const uint8_t held[128],
                          const int32_t captureStrings[128], const uint64_t captureStamps[128])
{
    const int32_t n = std::clamp(stringCount, 1, maxStringSlots);
    const uint32_t maskCount = 1u << n;

    int32_t claimedNote[maxStringSlots];
    uint64_t claimedStamp[maxStringSlots] = {};
    std::fill(std::begin(claimedNote), std::end(claimedNote), -1);
    uint32_t claimed = 0;
    for (int32_t note = 0; note < midiNoteCount; ++note)
    {
        const int32_t s = captureStrings[note];
        if (held[note] == 0 || s < 0 || s >= n || note < openNotes[s] || note > openNotes[s] + maxFret)
            continue;
        if ((claimed & (1u << s)) == 0 || captureStamps[note] > claimedStamp[s])
        {
            claimedNote[s] = note;
            claimedStamp[s] = captureStamps[note];
            claimed |= 1u << s;
        }
    }

    int32_t cost[1u << maxStringSlots];
    int32_t assignment[1u << maxStringSlots][maxStringSlots];
    std::fill(std::begin(cost), std::end(cost), unreachableCost);
    cost[claimed] = 0;
    std::copy(std::begin(claimedNote), std::end(claimedNote), assignment[claimed]);

    for (int32_t note = 0; note < midiNoteCount; ++note)
    {
        if (held[note] == 0 || captureStrings[note] >= 0)
            continue;
        uint32_t reach = 0;
        for (int32_t s = 0; s < n; ++s)
            if (note >= openNotes[s] && note <= openNotes[s] + maxFret)
                reach |= 1u << s;
        if (reach == 0)
            continue;

        // Downwards, so a subset grown by this note is never grown by it again.
        for (int32_t k = static_cast<int32_t>(maskCount) - 1; k >= 0; --k)
        {
            const uint32_t freeReach = reach & ~static_cast<uint32_t>(k);
            if (cost[k] >= unreachableCost || freeReach == 0)
                continue;
            for (int32_t s = 0; s < n; ++s)
            {
                const uint32_t bit = 1u << s;
                if ((freeReach & bit) == 0)
                    continue;
                const int32_t fret = note - openNotes[s];
                const uint32_t grown = static_cast<uint32_t>(k) | bit;
                const int32_t candidate = cost[k] + fretCost(fret);
                if (candidate < cost[grown])
                {
                    cost[grown] = candidate;
                    std::copy(std::begin(assignment[k]), std::end(assignment[k]), assignment[grown]);
                    assignment[grown][s] = note;
                }
            }
        }
    }

    uint32_t chosen = claimed;
    for (uint32_t mask = 0; mask < maskCount; ++mask)
    {
        if (cost[mask] >= unreachableCost)
            continue;
        const int32_t strings = stringsIn(mask);
        const int32_t chosenStrings = stringsIn(chosen);
        if (strings > chosenStrings || (strings == chosenStrings && cost[mask] < cost[chosen]))
            chosen = mask;
    }

    for (int32_t s = 0; s < maxStringSlots; ++s)
        chord[s] = s < n && (chosen & (1u << s)) != 0 ? assignment[chosen][s] : -1;
}

#include "engine/StringPhysics.h"

namespace
{
constexpr int32_t guitarOpenNotes[8] = { 30, 35, 40, 45, 50, 55, 59, 64 };
constexpr int32_t bassOpenNotes[8] = { 18, 23, 28, 33, 38, 43, 48, 53 };
constexpr int32_t baritoneDropSemitones = 5;
} // namespace

void openStringNotes(int32_t guitarRange, int32_t stringCount, int32_t notes[8])
{
    const int32_t n = stringCount < 1 ? 1 : (stringCount > 8 ? 8 : stringCount);
    for (int32_t s = 0; s < 8; ++s)
    {
        if (s >= n)
        {
            notes[s] = -1;
            continue;
        }
        if (guitarRange == 2)
        {
            const int32_t offset = n < 5 ? 2 : (n <= 6 ? 1 : 0);
            notes[s] = bassOpenNotes[s + offset];
        }
        else
        {
            const int32_t offset = n < 7 ? 2 : 8 - n;
            notes[s] = guitarOpenNotes[s + offset] - (guitarRange == 1 ? baritoneDropSemitones : 0);
        }
    }
}

#include "engine/StrumVoicing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
constexpr int32_t guitarOpen[8] = { 40, 45, 50, 55, 59, 64, -1, -1 };
constexpr int32_t bassOpen[8] = { 28, 33, 38, 43, -1, -1, -1, -1 };

struct HeldNote
{
    int32_t note;
    int32_t captureString; // -1 = any
    uint64_t stamp;
};

struct VoicingCase
{
    std::string name;
    const int32_t* openNotes;
    int32_t stringCount;
    std::vector<HeldNote> held;
    std::array<int32_t, 8> expected;
};

std::array<int32_t, 8> voice(const VoicingCase& row)
{
    uint8_t held[128] = {};
    int32_t captureStrings[128];
    uint64_t stamps[128] = {};
    std::fill(std::begin(captureStrings), std::end(captureStrings), -1);
    for (const auto& h : row.held)
    {
        held[h.note] = 1;
        captureStrings[h.note] = h.captureString;
        stamps[h.note] = h.stamp;
    }
    std::array<int32_t, 8> chord {};
    chord.fill(99);
    assignChordToStrings(chord.data(), row.openNotes, row.stringCount, held, captureStrings, stamps);
    return chord;
}
} // namespace

TEST(StrumVoicing, SpreadsHeldNotesOverTheStrings)
{
    // clang-format off
    const std::vector<VoicingCase> cases = {
        // Frets 3, 2, 0, 1, 0 on strings 1 to 5: cost 81 + 38 + 0 + 11 + 0 = 130.
        { "open C chord", guitarOpen, 6, { { 48, -1, 1 }, { 52, -1, 2 }, { 55, -1, 3 }, { 60, -1, 4 }, { 64, -1, 5 } },
          { -1, 48, 52, 55, 60, 64, -1, -1 } },
        // Seven notes on six strings: the six open strings cost nothing, so 67 is left out.
        { "more notes than strings", guitarOpen, 6,
          { { 40, -1, 1 }, { 45, -1, 2 }, { 50, -1, 3 }, { 55, -1, 4 }, { 59, -1, 5 }, { 64, -1, 6 }, { 67, -1, 7 } },
          { 40, 45, 50, 55, 59, 64, -1, -1 } },
        // Two notes only the top string reaches: the lower fret is cheaper, so 67 goes.
        { "two notes for one string", bassOpen, 4, { { 66, -1, 1 }, { 67, -1, 2 } }, { -1, -1, -1, 66, -1, -1, -1, -1 } },
        { "notes no string reaches", guitarOpen, 6, { { 30, -1, 1 }, { 60, -1, 2 }, { 89, -1, 3 } },
          { -1, -1, -1, -1, 60, -1, -1, -1 } },
        // The later capture keeps the string; the other never moves to a free string.
        { "two captures for one string", guitarOpen, 6, { { 50, 2, 1 }, { 52, 2, 2 }, { 55, -1, 3 } },
          { -1, -1, 52, 55, -1, -1, -1, -1 } },
        { "capture string that cannot play the note", guitarOpen, 6, { { 45, 3, 1 }, { 47, 6, 2 } },
          { -1, -1, -1, -1, -1, -1, -1, -1 } },
        // A claimed string is not offered to the free notes: 60 would rather sit on string 4.
        { "free notes avoid claimed strings", guitarOpen, 6, { { 64, 4, 1 }, { 60, -1, 2 } },
          { -1, -1, -1, 60, 64, -1, -1, -1 } },
        { "string count clamped to one", guitarOpen, 0, { { 42, -1, 1 }, { 50, -1, 2 } },
          { 42, -1, -1, -1, -1, -1, -1, -1 } },
        { "nothing held", guitarOpen, 6, {}, { -1, -1, -1, -1, -1, -1, -1, -1 } },
    };
    // clang-format on

    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(voice(row), row.expected);
    }
}

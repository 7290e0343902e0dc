/*
 * Checks the open notes by guitar range and string count, first as a full table of eight slots and
 * then slot by slot through the engine settings. In both forms a slot without a string reads -1.
 */
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

TEST(OpenStringNotes, EveryRangeAndStringCount)
{
    struct Row
    {
        int32_t range;
        int32_t count;
        int32_t notes[8];
    };
    // Slot 0 is the lowest string of that count, not a fixed string. In range 0 up to six strings
    // stack upwards from 40, then the seventh and eighth go below, at 35 and 30. Range 2
    // alternates after four strings: 23 below, 48 above, 18 below, 53 above.
    const Row rows[] = {
        { 0, 1, { 40, -1, -1, -1, -1, -1, -1, -1 } },
        { 0, 2, { 40, 45, -1, -1, -1, -1, -1, -1 } },
        { 0, 3, { 40, 45, 50, -1, -1, -1, -1, -1 } },
        { 0, 4, { 40, 45, 50, 55, -1, -1, -1, -1 } },
        { 0, 5, { 40, 45, 50, 55, 59, -1, -1, -1 } },
        { 0, 6, { 40, 45, 50, 55, 59, 64, -1, -1 } },
        { 0, 7, { 35, 40, 45, 50, 55, 59, 64, -1 } },
        { 0, 8, { 30, 35, 40, 45, 50, 55, 59, 64 } },
        { 1, 1, { 35, -1, -1, -1, -1, -1, -1, -1 } },
        { 1, 2, { 35, 40, -1, -1, -1, -1, -1, -1 } },
        { 1, 3, { 35, 40, 45, -1, -1, -1, -1, -1 } },
        { 1, 4, { 35, 40, 45, 50, -1, -1, -1, -1 } },
        { 1, 5, { 35, 40, 45, 50, 54, -1, -1, -1 } },
        { 1, 6, { 35, 40, 45, 50, 54, 59, -1, -1 } },
        { 1, 7, { 30, 35, 40, 45, 50, 54, 59, -1 } },
        { 1, 8, { 25, 30, 35, 40, 45, 50, 54, 59 } },
        { 2, 1, { 28, -1, -1, -1, -1, -1, -1, -1 } },
        { 2, 2, { 28, 33, -1, -1, -1, -1, -1, -1 } },
        { 2, 3, { 28, 33, 38, -1, -1, -1, -1, -1 } },
        { 2, 4, { 28, 33, 38, 43, -1, -1, -1, -1 } },
        { 2, 5, { 23, 28, 33, 38, 43, -1, -1, -1 } },
        { 2, 6, { 23, 28, 33, 38, 43, 48, -1, -1 } },
        { 2, 7, { 18, 23, 28, 33, 38, 43, 48, -1 } },
        { 2, 8, { 18, 23, 28, 33, 38, 43, 48, 53 } },
        // Counts outside 1..8 are clamped.
        { 0, 0, { 40, -1, -1, -1, -1, -1, -1, -1 } },
        { 2, 12, { 18, 23, 28, 33, 38, 43, 48, 53 } },
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "range " << row.range << ", " << row.count << " strings");
        int32_t notes[8];
        // The array starts uninitialised, so comparing all eight slots also proves that the call
        // fills the unused ones.
        openStringNotes(row.range, row.count, notes);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(notes[s], row.notes[s]) << "slot " << s;
    }
}

TEST(OpenStringNotes, SlotsOutsideTheStringsHaveNoOpenNote)
{
    EngineSettings settings;
    settings.stringCount = 6;
    // Six strings fill slots 0 to 5. Slot 7 still lies within an eight-slot table, while 8 is the
    // first one past it.
    for (const int32_t slot : { -1, 6, 7, 8, 1000, -1000 })
        EXPECT_EQ(openStringNote(settings, slot), -1) << "slot " << slot;
    EXPECT_EQ(openStringNote(settings, 5), 64);
}

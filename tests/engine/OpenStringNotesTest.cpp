#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

TEST(OpenStringNotes, StandardSixStringGuitar)
{
    int32_t notes[8];
    openStringNotes(0, 6, notes);
    const int32_t expected[8] = { 40, 45, 50, 55, 59, 64, -1, -1 };
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(notes[s], expected[s]) << "slot " << s;
}

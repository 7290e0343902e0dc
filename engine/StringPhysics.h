#pragma once

#include <cstdint>

// Open MIDI notes of string slots 0..7 for a guitar range (0 standard, 1 baritone, 2 bass) and
// string count; slots at or above the count get -1.
void openStringNotes(int32_t guitarRange, int32_t stringCount, int32_t notes[8]);

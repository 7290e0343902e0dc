#pragma once

#include <cstdint>

// Spreads a captured chord over the strings. `chord` receives the MIDI note of each of the eight
// string slots, -1 for a silent string. A note with a capture string (0 or above) stays on that
// string or is left out; the others go wherever they fit best.
void assignChordToStrings(int32_t chord[8], const int32_t openNotes[8], int32_t stringCount, const uint8_t held[128],
                          const int32_t captureStrings[128], const uint64_t captureStamps[128]);

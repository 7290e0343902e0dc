#pragma once

#include <cstddef>

// Whether a WAV or AIFF file's sound data lies where JUCE's reader will read it. JUCE 7.0.5's
// readers take a header's word for it: an AIFF without an SSND chunk is read from an offset that
// was never set, and a negative SSND offset, or more frames than the sound-data chunk holds (a
// COMM after the SSND, a second "fmt " after the "data"), reads other chunks' bytes as sound; an
// AIFF frame of 0 bytes divides by zero. This walks the chunks the way the readers do and answers
// false when there is no sound-data chunk, when the sound data starts before its chunk's data,
// when the frames run past the chunk's end, or when the header would make the reader's own
// arithmetic trap or overflow (a WAV byte rate of INT_MIN over a sample rate of -1, an RF64
// sound-data size that overflows the stream position). A chunk that runs past the end of the
// file is a truncated file, which the read itself notices. Bytes of any other kind pass: no
// reader takes them.
bool soundDataLiesInItsChunk(const void* data, size_t size);

#pragma once

#include <atomic>
#include <cstdint>

// What the editor draws of one voice slot. Written field by field by the audio thread and read
// by the editor's timer; a half-updated record only ever reaches a drawing.
struct VoiceDisplay
{
    std::atomic<int32_t> note { -1 };
    std::atomic<int32_t> string { -1 };
    std::atomic<int32_t> fret { -1 };
    std::atomic<float> level { 0.0f };
    std::atomic<float> fretPosition { 0.0f };
    std::atomic<bool> held { false };
};

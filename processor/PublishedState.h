#pragma once

#include "processor/KeySwitchWord.h"
#include "processor/VoiceDisplay.h"

#include <array>
#include <atomic>
#include <cstdint>

// Everything the editor reads of the instrument, in one record of atomics. Readers never lock
// and may see a mix of two updates; each group names its writers.
struct PublishedState
{
    static constexpr uint64_t defaultKeySwitches = 0x1C61440C2040ull;

    PublishedState()
    {
        for (auto& fret : strumChordFrets)
            fret.store(-1);
    }

    PublishedState(const PublishedState&) = delete;
    PublishedState& operator=(const PublishedState&) = delete;

    // Audio thread, once per block and on every playback reset (relaxed stores); the editor's
    // timer reads them for drawing only.
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<int32_t> activeVoiceCount { 0 };
    std::array<VoiceDisplay, 128> voiceDisplay;
    std::array<std::atomic<int32_t>, 8> strumChordFrets {};

    // The audition: written by both threads (the message thread on start and stop, the audio
    // thread as the phrase runs), read by the editor's timer; the last writer wins.
    std::atomic<bool> auditionActive { false };
    std::atomic<float> auditionProgress { 0.0f };

    // Message thread writes (restore, factory preset, preset file); any thread reads.
    std::atomic<int32_t> presetIndex { 0 };

    // The key-switch notes as one KeySwitchWord. Readers load the whole word; writers replace it whole (the
    // message thread, or the key-switch editor's compare-and-swap), and the audio thread loads
    // it once per block.
    std::atomic<uint64_t> packedKeySwitches { defaultKeySwitches };

    // Key-switch note of string slot 0..7 (one atomic load), -1 for any other slot.
    int keySwitchNote(int slot) const
    {
        if (slot < 0 || slot >= KeySwitchWord::slotCount)
            return -1;
        return KeySwitchWord::noteAt(packedKeySwitches.load(), slot);
    }
};

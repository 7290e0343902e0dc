#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

// A program the host chose off the message thread, held until the host plays on. A factory preset
// is built on the message thread; and a DAW reopening a session chooses the program it remembers
// before it hands back the saved state. Built at once, from the host's thread, the preset's value
// reports would wait in JUCE's VST3 wrapper and reach the host after the restore, over the restored
// values. So the choice waits until an audio block has started after it (the host has moved on)
// and is then applied on the message thread; a state restored in the meantime replaces it. A
// processor that is not playing gets the choice at the next tick.
class HostProgramRequest : private juce::Timer
{
public:
    // `applyProgram` is called with the state lock held.
    HostProgramRequest(juce::CriticalSection& stateMutex, std::function<void(int)> applyProgram);
    ~HostProgramRequest() override;

    // Any thread but the audio thread.
    void request(int program);
    // The program waiting, or -1.
    int pending() const { return waiting.load(); }
    // Drops the waiting program. Caller holds the state lock.
    void cancel() { waiting.store(-1); }

    // Audio thread, at the start of every block: two atomic operations.
    void blockStarted() noexcept { requestsSeenByBlock.store(requests.load(std::memory_order_relaxed)); }
    // prepareToPlay and releaseResources: whether blocks are to be expected.
    void setPlaying(bool isPlaying) { playing.store(isPlaying); }

    static constexpr int checkIntervalMs = 10;

private:
    void timerCallback() override;

    juce::CriticalSection& stateMutex;
    std::function<void(int)> applyProgram;
    std::atomic<int> waiting { -1 };
    std::atomic<uint32_t> requests { 0 };
    std::atomic<uint32_t> requestsSeenByBlock { 0 };
    std::atomic<bool> playing { false };
};

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Runs blocks on a thread of its own, back to back, the way a host's audio callback does, while
// the test's thread plays the message thread. `runBlock` gets the block's number.
class AudioThread
{
public:
    explicit AudioThread(std::function<void(int block)> runBlock)
        : thread([this, run = std::move(runBlock)] {
            for (int block = 0; !stopping.load(); ++block)
            {
                run(block);
                done.fetch_add(1);
            }
        })
    {
    }

    ~AudioThread() { stop(); }

    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void stop()
    {
        stopping.store(true);
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return done.load(); }

    // Waits until `count` more blocks have run, so both threads interleave; false when they did
    // not within a minute.
    bool awaitBlocks(int count) const
    {
        const int target = done.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (done.load() < target)
        {
            if (stopping.load() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> done { 0 };
    std::thread thread;
};

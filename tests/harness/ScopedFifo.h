#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>

// A FIFO at `path` for one test, removed with it. Opening it to read blocks until some program
// opens it to write, so a reader that does not check what it opens hangs on it.
class ScopedFifo
{
public:
    explicit ScopedFifo(juce::File path)
        : file(std::move(path))
    {
        made = mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0;
    }
    ~ScopedFifo() { unlink(file.getFullPathName().toRawUTF8()); }

    // Runs `read` on a thread of its own. When it has not returned within a generous time, the
    // FIFO is opened for writing and closed again, which ends a read stuck on it, and the answer
    // is empty: the read waited for a writer.
    template <typename Read>
    auto readWithoutAWriter(Read&& read) -> std::optional<decltype(read())>
    {
        auto result = std::async(std::launch::async, std::forward<Read>(read));
        if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
            return result.get();
        const int writer = open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
        result.get();
        return std::nullopt;
    }

    const juce::File file;
    bool made = false;
};

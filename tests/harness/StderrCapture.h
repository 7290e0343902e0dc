#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Collects what the code under test writes to the standard error stream. A pipe rather than a
// file, because some failing writes run under a file size limit.
class StderrCapture
{
public:
    StderrCapture()
    {
        if (pipe(fds) == 0)
        {
            fcntl(fds[0], F_SETFL, O_NONBLOCK);
            savedStderr = dup(STDERR_FILENO);
            dup2(fds[1], STDERR_FILENO);
        }
    }

    std::string finish()
    {
        std::string text;
        if (savedStderr < 0)
            return text;
        std::fflush(stderr);
        dup2(savedStderr, STDERR_FILENO);
        close(savedStderr);
        savedStderr = -1;
        close(fds[1]);
        char buffer[512];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(fds[0]);
        return text;
    }

    ~StderrCapture() { finish(); }

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    int fds[2] { -1, -1 };
    int savedStderr = -1;
};

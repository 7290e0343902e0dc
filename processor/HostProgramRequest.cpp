#include "processor/HostProgramRequest.h"

HostProgramRequest::HostProgramRequest(juce::CriticalSection& mutex, std::function<void(int)> apply)
    : stateMutex(mutex)
    , applyProgram(std::move(apply))
{
}

HostProgramRequest::~HostProgramRequest() { stopTimer(); }

void HostProgramRequest::request(int program)
{
    const juce::ScopedLock lock(stateMutex);
    requests.fetch_add(1);
    waiting.store(program);
    // The timer runs only while a program waits, so an idle instance costs the message thread nothing.
    startTimer(checkIntervalMs);
}

void HostProgramRequest::timerCallback()
{
    const juce::ScopedLock lock(stateMutex);
    if (waiting.load() < 0)
    {
        stopTimer();
        return;
    }
    if (playing.load() && requestsSeenByBlock.load() != requests.load())
        return;
    stopTimer();
    if (const int program = waiting.exchange(-1); program >= 0)
        applyProgram(program);
}

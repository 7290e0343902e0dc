#include "processor/HostProgramRequest.h"

HostProgramRequest::HostProgramRequest(juce::CriticalSection& mutex, std::function<void(int)> apply)
    : stateMutex(mutex)
    , applyProgram(std::move(apply))
{
    startTimer(checkIntervalMs);
}

HostProgramRequest::~HostProgramRequest() { stopTimer(); }

void HostProgramRequest::request(int program)
{
    const juce::ScopedLock lock(stateMutex);
    requests.fetch_add(1);
    waiting.store(program);
}

void HostProgramRequest::timerCallback()
{
    if (waiting.load() < 0)
        return;
    const juce::ScopedLock lock(stateMutex);
    if (playing.load() && requestsSeenByBlock.load() != requests.load())
        return;
    if (const int program = waiting.exchange(-1); program >= 0)
        applyProgram(program);
}

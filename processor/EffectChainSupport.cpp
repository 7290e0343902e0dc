#include "processor/EffectChainSupport.h"

namespace
{
constexpr int delayLinePadding = 4;
}

int delayLineLength(double seconds, double rate)
{
    return std::max(static_cast<int>(std::ceil(seconds * rate)), 0) + delayLinePadding;
}

void FractionalDelayLine::resize(int length)
{
    samples.assign(static_cast<size_t>(std::max(length, 4)), 0.0f);
    writeIndex = 0;
}

void FractionalDelayLine::advance(int count)
{
    writeIndex = static_cast<int>((static_cast<int64_t>(writeIndex) + count) % static_cast<int64_t>(samples.size()));
}

void FractionalDelayLine::clear()
{
    std::fill(samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

// Linear interpolation between the two samples around `delaySamples` behind the write slot.
float FractionalDelayLine::read(float delaySamples) const
{
    const int size = static_cast<int>(samples.size());
    const float position = static_cast<float>(writeIndex) - delaySamples;
    const float floorPosition = std::floor(position);
    const float fraction = position - floorPosition;
    // The delay is limited to 1 .. length - 2, so one wrap is always enough.
    int i = static_cast<int>(floorPosition);
    if (i < 0)
        i += size;
    const int j = i + 1 < size ? i + 1 : 0;
    const float a = samples[static_cast<size_t>(i)];
    return a + (samples[static_cast<size_t>(j)] - a) * fraction;
}

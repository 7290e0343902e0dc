/*
 * Sizes, clears and moves the effects' circular delay line.
 */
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
    // Summed in 64 bits so a large count cannot overflow: slot 90 plus 30 in 100 samples gives 20.
    writeIndex = static_cast<int>((static_cast<int64_t>(writeIndex) + count) % static_cast<int64_t>(samples.size()));
}

void FractionalDelayLine::clear()
{
    std::fill(samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

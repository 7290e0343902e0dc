// StringEngine: allocating the contact-noise bursts of pick, fret and hand.
#include "engine/StringEngine.h"

#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
} // namespace

// Claims one contact-noise burst from a fixed pool and loads it with type, channel, length, level
// and filter coefficients derived from brightness. A free burst goes first; with none free, the
// one with the fewest samples left is cut short. The caller gets a pointer, so it can still add a
// shape or source key, or null when the request is out of range.
ContactNoiseBurst* StringEngine::allocateContactNoise(ContactNoiseType type, int32_t channel, int32_t length,
                                                      uint32_t seed, bool fretboardSource, double amplitude,
                                                      double brightness)
{
    // The negated comparison also turns away a NaN amplitude.
    if (length < 1 || !(amplitude > 0.0) || channel < 0 || channel >= midiChannelCount)
        return nullptr;

    // The first free burst, else the one closest to its end takes the new sound.
    int32_t chosen = -1;
    for (int32_t i = 0; i < contactNoiseBurstCount; ++i)
    {
        if (bursts[i].remaining < 1)
        {
            chosen = i;
            break;
        }
        if (chosen < 0 || bursts[i].remaining < bursts[chosen].remaining)
            chosen = i;
    }

    ContactNoiseBurst& burst = bursts[chosen];
    burst.resetToIdle();
    burst.type = type;
    burst.channel = channel;
    burst.fretboardSource = fretboardSource;
    burst.length = burst.remaining = std::max(2, length);
    burst.amplitude = amplitude;
    burst.seed = seed;

    const double sr = sampleRate;
    const bool mute = type == ContactNoiseType::MuteContact;
    const double cutoffHz = mute ? 1800.0 * brightness + 1300.0 : 5500.0 * brightness + 2600.0;
    burst.lowpassCoeff = 1.0 - std::exp(-2.0 * pi * std::min(0.36 * sr, cutoffHz) / sr);
    burst.highpassCoeff = 1.0 - std::exp(-2.0 * pi * (mute ? 140.0 : 450.0) / sr);
    const double resonanceHz = 3900.0 * brightness + 1100.0;
    // The cap keeps the angle below pi: at 48000 Hz, brightness 0.4 gives 2660 Hz and about 0.348
    // radians.
    const double theta = std::min(0.35 * sr, resonanceHz) * 2.0 * pi / sr;
    const double decay = std::exp(-1.0 / (0.00065 * sr));
    burst.resonatorCos = decay * std::cos(theta);
    burst.resonatorSin = decay * std::sin(theta);
    return &burst;
}

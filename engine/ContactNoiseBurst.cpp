#include "engine/ContactNoiseBurst.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{

// Pulse: a smooth single cycle, (1 - 2I) 56 I^2 (1 - I)^2, peaking at about +-1.002.
constexpr double pulseScale = 56.0;

// Plain burst envelope: a fast attack (45) under a slower exponential fall (5).
constexpr double plainAttackRate = 45.0;
constexpr double plainDecayRate = 5.0;

// Winding impulses of a shaped burst: the chance of a downward step, and its size.
constexpr double downwardImpulseChance = 0.325;
constexpr double impulseBase = 0.65;
constexpr double impulseSpread = 0.35;
constexpr double impulseLimit = 2.0;
constexpr double impulseMix = 0.8;
constexpr double handScrapeSpan = 0.19; // of the burst, for mute and slide scrapes
constexpr double shapedEndFadeSeconds = 0.0003;

constexpr double resonatorInput = 0.07;
constexpr double resonatorMix = 0.24;

bool isHandContact(ContactNoiseType type)
{
    return type == ContactNoiseType::MuteContact || type == ContactNoiseType::SlideContact;
}
} // namespace

// A burst is noise through a band (two one-poles) feeding a short damped resonator, under an
// envelope. A shaped burst is a scrape: its noise rides two envelopes and a train of winding
// impulses whose rate rises through the burst, plus a sine-squared bump of plain noise. A pulse
// skips all of this and draws a smooth single cycle.
double ContactNoiseBurst::nextSample(double sampleRate)
{
    const double span = static_cast<double>(std::max(1, length - 1));
    const double progress = static_cast<double>(length - remaining) / span;
    const int32_t safeFadeLength = std::max(1, fadeLength);

    if (pulse)
    {
        double fade = 1.0;
        bool fadeEnds = false;
        if (fadeRemaining > 0)
        {
            fade = static_cast<double>(fadeRemaining) / safeFadeLength;
            fadeEnds = --fadeRemaining == 0;
        }
        const double rest = 1.0 - progress;
        const double value =
            amplitude * pulseSign * (1.0 - 2.0 * progress) * pulseScale * progress * progress * rest * rest * fade;
        remaining = fadeEnds ? 0 : remaining - 1;
        return value;
    }

    const double noise = 2.0 * nextRandomUnit(seed) - 1.0;
    double x;
    double envelope = 1.0;
    if (shaped)
    {
        const bool hand = isHandContact(type);
        double e1;
        double e2;
        if (hand)
        {
            e1 = smoothFade(progress / 0.12);
            e2 = (1.0 - progress) * smoothFade(progress / 0.08);
        }
        else
        {
            e1 = smoothFade((progress - 0.14) / 0.58);
            e2 = (1.0 - smoothFade((progress - 0.89) / 0.11)) * smoothFade((progress - 0.24) / 0.4);
        }

        scrapePhase += (1.7 * progress + 0.25) * (scrapeRate / length) * e2;
        if (scrapePhase >= 1.0)
        {
            scrapePhase -= std::floor(scrapePhase);
            const double u1 = nextRandomUnit(seed);
            const double u2 = nextRandomUnit(seed);
            const double step = (impulseBase + impulseSpread * u2) * (u1 < downwardImpulseChance ? -1.0 : 1.0);
            scrapeImpulse = std::clamp(scrapeImpulse + step, -impulseLimit, impulseLimit);
        }
        scrapeImpulse *= scrapeDecay;

        const double position =
            hand ? progress / handScrapeSpan : 1.0 - (remaining - 1) / std::max(1.0, scrapeLength - 1.0);
        double bump = 0.0;
        if (position > 0.0 && position < 1.0)
        {
            const double sine = std::sin(pi * position);
            bump = sine * sine;
        }
        const double noiseShare = hand ? 0.11 : 0.045;
        const double bumpShare = type == ContactNoiseType::MuteContact    ? 0.35
                                 : type == ContactNoiseType::SlideContact ? 0.1
                                                                          : 0.28;
        const double both = e1 * e2;
        x = outputScale
            * (both * noiseShare * noise * noiseWeight + impulseMix * both * scrapeImpulse * scrapeWeight
               + bumpShare * noise * bump);
    }
    else
    {
        x = noise;
        envelope =
            (1.0 - progress) * std::exp(-plainDecayRate * progress) * (1.0 - std::exp(-plainAttackRate * progress));
    }

    lowpass1 += (x - lowpass1) * lowpassCoeff;
    lowpass2 += (lowpass1 - lowpass2) * highpassCoeff;
    const double band = lowpass1 - lowpass2;
    const double rx = resonatorInput * band + resonatorX * resonatorCos - resonatorY * resonatorSin;
    const double ry = resonatorX * resonatorSin + resonatorY * resonatorCos;
    resonatorX = rx;
    resonatorY = ry;

    bool fadeEnds = false;
    if (fadeRemaining > 0)
    {
        envelope *= static_cast<double>(fadeRemaining) / safeFadeLength;
        fadeEnds = --fadeRemaining == 0;
    }
    if (shaped)
        envelope *= smoothFade(clamp01((remaining - 1) / std::max(1.0, shapedEndFadeSeconds * sampleRate)));

    remaining = fadeEnds ? 0 : remaining - 1;
    return (resonatorMix * rx + band) * envelope * amplitude;
}

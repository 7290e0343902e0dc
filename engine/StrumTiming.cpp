// PerformanceScheduler: the strum's settings and the timing of each string of a strum.
#include "engine/PerformanceScheduler.h"

#include "engine/EngineRandom.h"
#include "engine/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float defaultStrumTimeMs = TVG_PARAMETER_SPEC("strumTime").defaultValue;
constexpr float minStrumTimeMs = TVG_PARAMETER_SPEC("strumTime").minimum;
constexpr float maxStrumTimeMs = TVG_PARAMETER_SPEC("strumTime").maximum;
constexpr float defaultStrumDynamics = TVG_PARAMETER_SPEC("strumDynamics").defaultValue;
constexpr float minStrumDynamics = TVG_PARAMETER_SPEC("strumDynamics").minimum;
constexpr float maxStrumDynamics = TVG_PARAMETER_SPEC("strumDynamics").maximum;
constexpr float defaultStrumVelocity = 0.7f;
constexpr float minStrumVelocity = 1.0f / 127.0f;

// Timing jitter spans this share of the strum length.
constexpr double jitterShare = 0.012;
// The strum accelerates slightly: the string positions follow 0.82 x + 0.18 x^2 of its length.
constexpr double curveLinear = 0.82;
constexpr double curveSquare = 0.18;
// Later strings are struck a little softer, with a small random spread.
constexpr float velocityStart = 0.985f;
constexpr float velocityFallOff = 0.055f;
constexpr float velocityJitter = 0.035f;
// A muted strum's notes ring for 35 ms plus up to 15 ms at full velocity.
constexpr double muteBaseSeconds = 0.035;
constexpr double muteVelocitySeconds = 0.015;

float finiteOr(float value, float fallback) { return std::isnan(value) ? fallback : value; }
} // namespace

void PerformanceScheduler::applyStrumSettings(float strumTimeMs, float strumDynamics, int32_t seed, bool seedLock,
                                              bool strumMode)
{
    strumState.strumDynamics =
        std::clamp(finiteOr(strumDynamics, defaultStrumDynamics), minStrumDynamics, maxStrumDynamics);
    strumState.strumTime = std::clamp(finiteOr(strumTimeMs, defaultStrumTimeMs), minStrumTimeMs, maxStrumTimeMs);

    const uint8_t lock = seedLock ? 1 : 0;
    if (seed != strumState.seed || lock != strumState.seedLock)
    {
        strumState.seed = seed;
        strumState.seedLock = lock;
        uint32_t salt = 0;
        if (lock == 0)
        {
            // Wrapping increment: the counter only needs to differ between re-seeds.
            salt = static_cast<uint32_t>(strumState.reseedCounter) + 1u;
            strumState.reseedCounter = static_cast<int32_t>(salt);
        }
        strumState.rngState = strumRngStateFor(static_cast<uint32_t>(seed) ^ salt);
    }

    const uint8_t enabled = strumMode ? 1 : 0;
    if (enabled != strumState.enabled)
    {
        strumState.enabled = enabled;
        reset();
    }
}

// A strum plays the channel's chord across the strings, starting one look-ahead after the key
// like a note. Harder strums are quicker: the strum length scales by 2^(2 dynamics (0.5 - v)).
// Each sounding string gets its place on the strum curve, moved by a seeded timing jitter but
// always at least one sample after the previous string, and a velocity that falls off towards
// the end of the strum. Before its pluck a string's previous strum note is released, except
// when it plays the same note again: then the pluck strikes the ringing voice first and the old
// key is released after it, so the string keeps its vibration.
bool PerformanceScheduler::strum(int32_t channelIndex, int32_t channel, int32_t strumKey, float velocity,
                                 uint64_t arrival, int32_t leadSamples)
{
    if (channelIndex < 0 || channelIndex >= channelCount || (strumKey != strumUpKey && strumKey != strumDownKey))
        return true;

    const int32_t look = std::max(0, lookahead);
    const uint64_t start = arrival + static_cast<uint64_t>(look);
    auto& records = strumRecords[channelIndex];

    // Notes of an earlier strum that would only start with or after this one are withdrawn.
    for (auto& record : records)
        if (record.sourceKey != 0 && record.pluckTime >= start && !releaseStrumNote(record, arrival, channel))
            return false;

    const int32_t n = std::clamp(stringCount, 1, maxStrings);
    int32_t chord[maxStrings];
    std::copy(strumChords[channelIndex].notes, strumChords[channelIndex].notes + maxStrings, chord);
    const bool chordStrum = std::any_of(chord, chord + n, [](int32_t note) { return note >= 0; });
    if (!chordStrum)
        std::copy(openNotes, openNotes + n, chord);

    const float v = std::clamp(finiteOr(velocity, defaultStrumVelocity), minStrumVelocity, 1.0f);
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0;
    const double strumTimeMs =
        std::clamp(finiteOr(strumState.strumTime, defaultStrumTimeMs), minStrumTimeMs, maxStrumTimeMs);
    const double dynamics =
        std::clamp(finiteOr(strumState.strumDynamics, defaultStrumDynamics), minStrumDynamics, maxStrumDynamics);
    const double lengthSamples =
        rate * 0.001 * strumTimeMs * std::exp2(2.0 * dynamics * (0.5 - static_cast<double>(v)));
    const double jitterSamples = jitterShare * lengthSamples;
    const int32_t lead = std::clamp(leadSamples, 0, look);
    const auto muteSamples =
        static_cast<uint64_t>(std::llround(rate * (static_cast<double>(v) * muteVelocitySeconds + muteBaseSeconds)));

    int32_t first = -1;
    int64_t previousOffset = 0;
    for (int32_t j = 0; j < n; ++j)
    {
        const int32_t s = strumKey == strumDownKey ? j : n - 1 - j;
        const int32_t note = chord[s];
        if (note < 0)
            continue;
        if (first < 0)
            first = j;

        const double timingDraw = nextRandomUnit(strumState.rngState);
        const auto velocityDraw = static_cast<float>(nextRandomUnit(strumState.rngState));

        const double x = static_cast<double>(j - first) / static_cast<double>(std::max(1, n - 1));
        const double curve = (curveLinear * x + curveSquare * x * x) * lengthSamples;
        int64_t offset = 0;
        if (j == first)
            offset = std::max<int64_t>(0, std::llround(curve));
        else
            offset = std::max<int64_t>(previousOffset + 1,
                                       std::max<int64_t>(0, std::llround(curve + (timingDraw - 0.5) * jitterSamples)));
        previousOffset = offset;

        const uint64_t key = SourceKey::forStrum(++noteSerial);
        const auto xf = static_cast<float>(x);
        const float noteVelocity = std::max(
            minStrumVelocity,
            std::min(1.0f, (velocityStart - velocityFallOff * xf + velocityJitter * (velocityDraw - 0.5f)) * v));
        const TechniqueCode technique = chordStrum ? resolveTechnique(channel, note, v) : TechniqueCode::HeavyMute;
        const uint64_t pluckTime = start + static_cast<uint64_t>(offset);
        StrumRecord& previous = records[s];
        const bool strikesAgain = previous.sourceKey != 0 && chordStrum && previous.note == note;

        if (previous.sourceKey != 0 && !strikesAgain
            && !pushStrumRelease(previous.sourceKey, pluckTime, channel, previous.note))
            return false;

        ScheduledEvent pluck;
        pluck.channel = channel;
        pluck.note = note;
        pluck.string = s;
        pluck.value = noteVelocity;
        pluck.fret = static_cast<float>(note - openNotes[s]);
        pluck.technique = technique;
        pluck.sourceKey = key;
        pluck.kind = PerformanceEventKind::StrumPluck;
        pluck.time = pluckTime;
        if (!pushPickedNote(pluck, PerformanceEventKind::StrumPickContact, lead))
            return false;

        if (strikesAgain && !pushStrumRelease(previous.sourceKey, pluckTime, channel, previous.note))
            return false;

        if (!chordStrum && !pushStrumRelease(key, pluckTime + muteSamples, channel, note))
            return false;

        previous = StrumRecord { key, pluckTime, note };
    }
    return true;
}

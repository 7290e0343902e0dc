// StringEngine: the pick's contact before a note (burst shape, automatic technique).
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/InstrumentVocabulary.h"
#include "engine/StringPhysics.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double maxPreContactSeconds = 0.08;
constexpr double preContactLevel = 0.115;
constexpr double slapPreContactLevel = 0.045; // the thumb barely brushes the string first
constexpr double preContactVelocityExponent = 1.1;
constexpr double preContactBrightness = 0.2;
constexpr double preContactBrightnessPerString = 0.12;

// Seed words of a locked pre-contact: string, note and velocity each stir the seed.
constexpr uint32_t stringSeedWeight = 0x27D4EB2Du;
constexpr uint32_t noteSeedWeight = 0x85EBCA6Bu;
constexpr uint32_t velocitySeedWeight = 0xC2B2AE35u;
constexpr uint32_t preContactSeedSalt = 0x9A3467D1u;
constexpr double velocitySeedSteps = 16383.0;

// Halves away from zero; the caller hands finite values only.
} // namespace

void StringEngine::shapeBurst(ContactNoiseBurst& burst, const PluckExcitation& excitation)
{
    burst.shaped = excitation.shaped;
    burst.scrapePhase = excitation.scrapePhase;
    burst.scrapeRate = excitation.scrapeRate;
    burst.scrapeDecay = excitation.scrapeDecay;
    burst.scrapeWeight = excitation.scrapeWeight;
    burst.outputScale = excitation.outputScale;
    burst.noiseWeight = excitation.noiseWeight;
    burst.scrapeLength = excitation.scrapeLength;
}

// When both thresholds are reached the technique with the higher threshold wins; a threshold of
// 128 is never reached, so it switches that technique off.
TechniqueCode StringEngine::automaticTechnique(int32_t note, float velocity) const
{
    if (!settings.articulationEnabled)
        return TechniqueCode::NormalPick;
    if (settings.articulationMode == static_cast<int32_t>(ArticulationMode::KeySplit))
        return note < std::clamp(settings.articulationSplit, 0, 127) ? TechniqueCode::ForceSlap
                                                                     : TechniqueCode::ForcePop;

    const double scaled = std::isfinite(velocity) ? 127.0 * static_cast<double>(velocity) : 0.0;
    const int32_t v = roundHalfAway(std::clamp(scaled, 0.0, 127.0));
    const int32_t slap = std::clamp(settings.slapVelocity, 1, 128);
    const int32_t pop = std::clamp(settings.popVelocity, 1, 128);
    if (v >= pop && !(v >= slap && pop < slap))
        return TechniqueCode::ForcePop;
    return v >= slap ? TechniqueCode::ForceSlap : TechniqueCode::NormalPick;
}

// Pre-contact: the pick scraping along the string it is about to strike. The string is the one
// the note will most likely take, so the scrape has that string's winding; legato and slide
// starts make none, since no pick approaches.
void StringEngine::triggerPickContact(int32_t note, int32_t channel, int32_t leadSamples, int32_t string,
                                      bool legatoHint, float velocity, uint64_t sourceKey, bool fretboardSource,
                                      TechniqueCode technique)
{
    if (leadSamples < 1 || note < 0 || note >= midiNoteCount || channel < 1 || channel > midiChannelCount)
        return;
    if (!std::isfinite(velocity) || !(settings.pickNoise > 0.0f) || !(velocity > 0.0f))
        return;
    const float v = std::min(velocity, 1.0f);
    const int32_t c = channel - 1;

    const TechniqueCode t = technique == TechniqueCode::Unresolved
                                ? automaticTechnique(note, v)
                                : (isPlayableTechnique(technique) ? technique : TechniqueCode::NormalPick);
    // A picked note that will move a held voice is fretted, not picked: no pick approaches.
    if (legatoHint && t == TechniqueCode::NormalPick && findLegatoSource(note, c, string, leadSamples, false) >= 0)
        return;

    const int32_t stringCount = std::clamp(settings.stringCount, 1, maxStringSlots);
    int32_t s = -1;
    if (SourceKey::isStrum(sourceKey) && string >= 0 && string < stringCount)
    {
        s = string;
    }
    else if (settings.allocationMode == static_cast<int32_t>(StringAllocationMode::FreeVoices))
    {
        s = 0;
        for (int32_t k = 0; k < stringCount; ++k)
        {
            const int32_t open = openStringNote(settings, k);
            if (open >= 0 && open <= note)
                s = k;
        }
    }
    else
    {
        s = chooseString(note, string);
    }
    if (s < 0 || t == TechniqueCode::LegatoSlide || t == TechniqueCode::SlideIn)
        return;

    uint32_t seed;
    if (settings.seedLock)
    {
        const auto velocityWord = static_cast<uint32_t>(roundHalfAway(velocitySeedSteps * v));
        const uint32_t word = (static_cast<uint32_t>(s + 1) * stringSeedWeight)
                              ^ (static_cast<uint32_t>(note + 1) * noteSeedWeight) ^ (velocityWord * velocitySeedWeight)
                              ^ static_cast<uint32_t>(settings.seed);
        seed = saltedMix(word, preContactSeedSalt);
    }
    else
    {
        seed = xorshift32Step(randomA);
    }

    const int32_t length = std::min(leadSamples, roundHalfAway(maxPreContactSeconds * sampleRate));
    const double level =
        t == TechniqueCode::MutedSlap || t == TechniqueCode::ForceSlap ? slapPreContactLevel : preContactLevel;
    const double amplitude = std::pow(static_cast<double>(v), preContactVelocityExponent) * settings.pickNoise * level;
    ContactNoiseBurst* burst =
        allocateContactNoise(ContactNoiseType::PreContact, c, length, seed, fretboardSource, amplitude,
                             preContactBrightness + preContactBrightnessPerString * s);
    if (burst == nullptr)
        return;

    burst->sourceKey = sourceKey;
    const int32_t open = openStringNote(settings, s);
    const double fret = std::clamp(note - open, 0, maxFret);
    const StringTuning tuning = computeStringGauge(settings, s, fret);
    shapeBurst(*burst, computePluckExcitation(settings, sampleRate, tuning, s, seed, v, false, burst->length));
}

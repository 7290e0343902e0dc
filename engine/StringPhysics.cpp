#include "engine/StringPhysics.h"

namespace
{
constexpr int32_t guitarOpenNotes[8] = { 30, 35, 40, 45, 50, 55, 59, 64 };
constexpr int32_t bassOpenNotes[8] = { 18, 23, 28, 33, 38, 43, 48, 53 };
constexpr int32_t baritoneDropSemitones = 5;
} // namespace

void openStringNotes(int32_t guitarRange, int32_t stringCount, int32_t notes[8])
{
    const int32_t n = stringCount < 1 ? 1 : (stringCount > 8 ? 8 : stringCount);
    for (int32_t s = 0; s < 8; ++s)
    {
        if (s >= n)
        {
            notes[s] = -1;
            continue;
        }
        if (guitarRange == 2)
        {
            const int32_t offset = n < 5 ? 2 : (n <= 6 ? 1 : 0);
            notes[s] = bassOpenNotes[s + offset];
        }
        else
        {
            const int32_t offset = n < 7 ? 2 : 8 - n;
            notes[s] = guitarOpenNotes[s + offset] - (guitarRange == 1 ? baritoneDropSemitones : 0);
        }
    }
}

int32_t openStringNote(const EngineSettings& settings, int32_t string)
{
    int32_t notes[8];
    openStringNotes(settings.guitarRange, settings.stringCount, notes);
    return string >= 0 && string < 8 ? notes[string] : -1;
}

StringTuning computeStringGauge(const EngineSettings&, int32_t, double) { return {}; }
StringTuning tuneString(const EngineSettings&, int32_t, int32_t, double) { return {}; }
StringTuning tuneBassString(const EngineSettings&, int32_t, int32_t, double) { return {}; }
ModeLoss computeModeLoss(const EngineSettings&, double, const StringTuning&, int32_t, uint32_t&, int32_t, double)
{
    return {};
}
uint32_t modeDecaySeed(uint32_t voiceRandom) { return voiceRandom; }
ModeDecay computeModeDecay(const EngineSettings&, double, const StringTuning&, int32_t, int32_t, uint32_t&, int32_t,
                           double)
{
    return {};
}
PluckExcitation computePluckExcitation(const EngineSettings&, double, const StringTuning&, int32_t, uint32_t, double,
                                       bool, int32_t)
{
    return {};
}

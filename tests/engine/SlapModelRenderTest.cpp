#include "engine/StringEngine.h"
#include "engine/StringPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t mutedSlap = 7;
constexpr int32_t forceSlap = 8;
constexpr int32_t forcePop = 9;

EngineSettings bassSettings()
{
    EngineSettings bass;
    bass.guitarRange = 2;
    bass.stringCount = 4;
    bass.scaleLength = 34.0f;
    bass.gaugeLow = 0.105f;
    bass.gaugeHigh = 0.045f;
    bass.woundMask = 15;
    return bass;
}

// Renders one voice alone, the way the engine's loop does: pitch movement, then its sample.
std::vector<double> renderVoice(StringEngine& engine, StringVoice& voice, int32_t samples)
{
    std::vector<double> out;
    out.reserve(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples && voice.active; ++i)
    {
        engine.advancePitchMovement(voice);
        out.push_back(engine.renderSlapVoice(voice));
        ++engine.sampleClock;
    }
    return out;
}

double peak(const std::vector<double>& x, size_t from, size_t to)
{
    double p = 0.0;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}
} // namespace

TEST(SlapModelRender, Explore)
{
    auto engine = std::make_unique<StringEngine>();
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int32_t technique : { mutedSlap, forceSlap, forcePop })
            for (int32_t string = 0; string < 4; ++string)
                for (int32_t fret : { 0, 5, 12, 24 })
                {
                    engine->prepare(rate);
                    engine->applySettings(bassSettings());
                    const int32_t open = openStringNote(engine->settings, string);
                    StringVoice* voice = engine->startVoice(0, string, 0, technique, open + fret, 1.0f);
                    const auto out = renderVoice(*engine, *voice, static_cast<int32_t>(rate * 0.6));
                    const size_t tenth = static_cast<size_t>(rate * 0.1);
                    printf("%6.0f t%d s%d f%2d modes %3d contacts %d hits %d peak %.4f  p100-200 %.5f  p500-600 %.6f len %zu\n", rate, technique, string, fret,
                           voice->slap.modeCount, voice->slap.fretContactCount, voice->slap.fretHits, peak(out, 0, out.size()), peak(out, tenth, 2*tenth), peak(out, 5*tenth, 6*tenth), out.size());
                }
}

/*
 * Writes a made-up state for each voice slot straight into the processor's published display data,
 * with no audio processed, then times only the painting of the artwork into an off-screen image.
 */
#include "editor/widgets/StringArtwork.h"
#include "processor/TavoProcessor.h"
#include "tests/harness/ProcessorProbe.h"

#include <benchmark/benchmark.h>

namespace
{
// One repaint of the drawn neck with all 128 voice slots sounding, as the panel's 33 ms timer
// asks for it, at window scale 1 and 2 (the argument).
void BM_StringArtworkPaint128Voices(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the component and processor that rely on
    // JUCE being initialised.
    const juce::ScopedJuceInitialiser_GUI juce;
    TavoProcessor processor;
    processor.setParameterById("stringCount", 8.0f);
    processor.setParameterById("pickupTypeBridge", 2.0f);
    processor.setParameterById("pickupTypeNeck", 1.0f);
    for (int slot = 0; slot < 128; ++slot)
    {
        auto& voice = ProcessorProbe::published(processor).voiceDisplay[static_cast<size_t>(slot)];
        voice.note.store(40 + slot % 40);
        voice.string.store(slot % 8);
        voice.level.store(0.5f);
        // Steps of 0.97 put positions between whole numbers: slot 24 gives 23.28, and slot 25
        // wraps to 0.
        voice.fretPosition.store(static_cast<float>(slot % 25) * 0.97f);
        voice.held.store(slot % 2 == 0);
    }

    const int scale = static_cast<int>(state.range(0));
    StringArtwork artwork(processor);
    // Scale 2 doubles both sides to 1880 by 360, four times the pixels.
    artwork.setBounds(0, 0, 940 * scale, 180 * scale);
    juce::Image image(juce::Image::ARGB, artwork.getWidth(), artwork.getHeight(), true);
    juce::Graphics g(image);
    for (auto _ : state)
    {
        artwork.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(0, 0));
    }
}
BENCHMARK(BM_StringArtworkPaint128Voices)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
} // namespace

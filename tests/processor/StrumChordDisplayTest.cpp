/*
 * Plays chords on two MIDI channels and reads back the published fret of each string, where -1
 * marks a string the chord leaves out. One harness runs throughout, so later expectations depend
 * on notes held since earlier blocks.
 */
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
std::array<int32_t, 8> publishedFrets(TavoProcessor& processor)
{
    std::array<int32_t, 8> frets {};
    for (size_t s = 0; s < frets.size(); ++s)
        frets[s] = processor.published().strumChordFrets[s].load();
    return frets;
}

void controller(juce::MidiBuffer& midi, int channel, int number, int sample)
{
    midi.addEvent(juce::MidiMessage::controllerEvent(channel, number, 0), sample);
}
} // namespace

// The drawing shows the frets of the chord the last strum channel would play; a chord released by
// "all notes off" shows no frets.
TEST(StrumChordDisplay, PublishesTheFretsOfTheLastStrumChannel)
{
    ProcessorHarness harness(48000.0, 256);
    auto& processor = harness.processor();
    harness.set("strumMode", 1.0f);
    harness.processBlock(256);
    EXPECT_EQ(publishedFrets(processor), (std::array<int32_t, 8> { -1, -1, -1, -1, -1, -1, -1, -1 }));

    juce::MidiBuffer midi;
    for (const int note : { 48, 52, 55, 60, 64 })
        midi.addEvent(ProcessorHarness::noteOn(3, note, 100), 0);
    harness.processBlock(256, midi);
    // Index 1 sounds note 45 when open, so note 48 lands there at fret 3, and index 0 stays
    // unused.
    EXPECT_EQ(publishedFrets(processor), (std::array<int32_t, 8> { -1, 3, 2, 0, 1, 0, -1, -1 }));

    midi.clear();
    midi.addEvent(ProcessorHarness::noteOn(5, 45, 100), 0);
    harness.processBlock(256, midi);
    EXPECT_EQ(publishedFrets(processor), (std::array<int32_t, 8> { -1, 0, -1, -1, -1, -1, -1, -1 }));

    midi.clear();
    // The strum key brings channel 3 back as the last strum channel before its chord is released
    // at sample 10; note 45 is still held on channel 5.
    midi.addEvent(ProcessorHarness::noteOn(3, 91, 100), 0);
    controller(midi, 3, 123, 10);
    harness.processBlock(256, midi);
    EXPECT_EQ(publishedFrets(processor), (std::array<int32_t, 8> { -1, -1, -1, -1, -1, -1, -1, -1 }));
}

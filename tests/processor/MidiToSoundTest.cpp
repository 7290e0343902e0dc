/*
 * Renders scripts of timed MIDI through the processor and checks the sound that comes back. Where
 * two ways of playing must agree, the renders are compared sample for sample without tolerance,
 * beside a peak check that rules out two silent buffers; elsewhere a pitch or an onset is
 * measured, or the output is held to a bound. Each test builds its own harness, so nothing carries
 * over from one to the next. The fuzz and allocation tests skip the script renderer and call
 * processBlock directly, because they need raw bytes and control over what runs while allocations
 * are counted.
 */
#include "engine/MathConstants.h"
#include "engine/StringPhysics.h"
#include "harness/AllocationCounter.h"
#include "harness/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace midi_to_sound_test
{
namespace
{
// Also turns seconds and milliseconds into samples in tests that build a default harness, so the
// pitch and look-ahead checks need that default to be this same rate.
constexpr double rate = 48000.0;
using Script = std::vector<ProcessorHarness::TimedMidi>;
using Harness = ProcessorHarness;

juce::MidiMessage controller(int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

// The 14-bit wheel rests at 0x2000, so 0x3000 is half of the way up and 0x1000 half of the way
// down.
juce::MidiMessage pitchWheel(int channel, int value) { return juce::MidiMessage::pitchWheel(channel, value); }

void quietContacts(Harness& harness)
{
    harness.set("pickNoise", 0.0f);
    harness.set("fretNoise", 0.0f);
    harness.set("muteNoise", 0.0f);
}

// A short phrase that touches every plain-note path: a chord, notes at odd and shared samples, a
// note released under the pedal, bends on two channels, voice steals and the channel controllers.
Script phrase()
{
    // The pedal is down from 3001 to 12000, so the note-offs at 6000 and 7000 fall under it. The
    // bend at 8191 sits on the last sample of a 64 or 512 block, just before the boundary at 8192.
    // The final note at 20000 needs a render longer than 20000 samples to have room to sound.
    return {
        { 0, Harness::noteOn(1, 40, 100) },    { 0, Harness::noteOn(1, 45, 90) },
        { 17, Harness::noteOn(1, 52, 80) },    { 3001, controller(1, 64, 127) },
        { 4000, Harness::noteOn(1, 64, 120) }, { 4000, Harness::noteOn(2, 57, 127) },
        { 6000, Harness::noteOff(1, 40) },     { 7000, Harness::noteOff(1, 64) },
        { 8191, pitchWheel(1, 0x3000) },       { 9000, Harness::noteOn(1, 59, 70) },
        { 9100, Harness::noteOn(1, 62, 70) },  { 10000, pitchWheel(2, 0x1000) },
        { 12000, controller(1, 64, 0) },       { 13000, Harness::noteOn(1, 47, 64) },
        { 14000, controller(1, 121, 0) },      { 15555, Harness::noteOff(1, 45) },
        { 16000, controller(2, 123, 0) },      { 17000, Harness::noteOn(2, 50, 110) },
        { 19000, controller(2, 120, 0) },      { 20000, Harness::noteOn(1, 43, 100) },
    };
}

// Index of the first sample that differs, -1 when both are identical.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // A length mismatch reports index 0, so -1 means equal length as well as equal content.
    if (a.size() != b.size())
        return 0;
    // Negated equality makes a NaN count as a difference, even against another NaN, while 0.0 and
    // -0.0 still match.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return static_cast<int64_t>(i);
    return -1;
}

double peakOf(const std::vector<float>& samples)
{
    double peak = 0.0;
    // A NaN leaves the peak as it was, because std::max keeps its first argument when the
    // comparison is false; finiteness has a test of its own.
    for (float s : samples)
        peak = std::max(peak, std::abs(static_cast<double>(s)));
    return peak;
}

// Fundamental of a steady stretch: the strongest Hann-windowed spectrum point within a semitone
// of the expected pitch, found on a coarse then a fine cents grid. Partials are far from that
// band, so their inharmonic stretch does not pull the estimate.
double measuredPitchCents(const std::vector<float>& samples, size_t from, size_t count, double expectedHz)
{
    // The caller must keep from + count within the samples, and count above 1 for the division in
    // the window.
    std::vector<double> windowed(count);
    for (size_t i = 0; i < count; ++i)
        windowed[i] = samples[from + i]
                      * (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(count - 1)));
    // One Fourier sum at a freely chosen frequency, which allows steps far finer than the 1 Hz
    // bins that a one-second transform would give. The squared magnitude is enough, since the
    // values are only compared with each other.
    const auto magnitudeAt = [&](double cents) {
        const double omega = 2.0 * pi * expectedHz * std::exp2(cents / 1200.0) / rate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < count; ++i)
        {
            re += windowed[i] * std::cos(omega * static_cast<double>(i));
            im -= windowed[i] * std::sin(omega * static_cast<double>(i));
        }
        return re * re + im * im;
    };
    double best = 0.0;
    // Starting below zero lets the first grid point win even on silence. A silent buffer then
    // returns -100 cents and fails a tight pitch limit instead of passing as 0.
    double bestMagnitude = -1.0;
    for (double cents = -100.0; cents <= 100.0; cents += 2.0)
        if (const double m = magnitudeAt(cents); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = cents;
        }
    // The fine scan overwrites best as it goes, so its limits need a copy that stays put.
    const double coarse = best;
    for (double cents = coarse - 2.0; cents <= coarse + 2.0; cents += 0.05)
        if (const double m = magnitudeAt(cents); m > bestMagnitude)
        {
            bestMagnitude = m;
            best = cents;
        }
    return best;
}
} // namespace

TEST(MidiToSound, OutputDoesNotDependOnTheBlockSize)
{
    const int64_t total = 24000;
    std::vector<float> reference;
    // 512 comes first and becomes the reference. 17 does not divide 24000, so events and the end
    // of the render fall at uneven places in its blocks.
    for (const int blockSize : { 512, 1, 17, 64 })
    {
        SCOPED_TRACE(blockSize);
        Harness harness(rate, 512);
        // The value is an index into the polyphony choices, not a voice count: 1 << 2 gives 4.
        harness.set("polyphony", 2.0f); // four voices: the phrase steals
        const auto out = harness.render(total, blockSize, phrase());
        if (reference.empty())
        {
            reference = out;
            ASSERT_GT(peakOf(reference), 0.01) << "the phrase sounds";
            continue;
        }
        EXPECT_EQ(firstDifference(out, reference), -1);
    }
}

TEST(MidiToSound, SameSeedAndScriptAfterAResetGiveTheSameOutput)
{
    for (const bool seedLock : { true, false })
    {
        SCOPED_TRACE(seedLock ? "seed locked" : "seed free");
        Harness harness;
        harness.set("seedLock", seedLock ? 1.0f : 0.0f);
        harness.set("seed", 777.0f);
        const auto first = harness.render(20000, 128, phrase());
        // Preparing again is the reset under test: voices, tails and random state left by the
        // first render would show up as a difference in the second.
        harness.prepare(rate, 128);
        const auto second = harness.render(20000, 128, phrase());
        ASSERT_GT(peakOf(first), 0.01);
        EXPECT_EQ(firstDifference(second, first), -1);
    }
}

// A loud string rings sharp while its tension swings (most on the bass), so the pitch is read once
// the note has settled.
TEST(MidiToSound, OpenStringsOfEveryRangeSoundAtTheirPitch)
{
    const struct
    {
        const char* name;
        int range;
        int strings;
    } rows[] = { { "standard", 0, 6 }, { "baritone", 1, 7 }, { "bass", 2, 5 } };
    for (const auto& row : rows)
    {
        // Sized for eight strings, the top of the string count range.
        int32_t openNotes[8];
        openStringNotes(row.range, row.strings, openNotes);
        for (int s = 0; s < row.strings; ++s)
        {
            const int note = openNotes[s];
            SCOPED_TRACE(std::string(row.name) + " string " + std::to_string(s) + " note " + std::to_string(note));
            // A fresh harness for each string keeps the ring of the previous one out of the
            // measurement.
            Harness harness;
            quietContacts(harness);
            // Range and string count must match those the open notes were taken from, or the note
            // may not be played on an open string.
            harness.set("guitarRange", static_cast<float>(row.range));
            harness.set("stringCount", static_cast<float>(row.strings));
            // 1.8 s is 86400 samples: 38400 are skipped while the note settles and the remaining
            // 48000 are measured, so the window ends exactly at the end of the render.
            const auto out =
                harness.render(static_cast<int64_t>(1.8 * rate), 128, { { 0, Harness::noteOn(1, note, 64) } });
            // Equal temperament from A4: note 40 is 29 semitones below 69, which gives about 82.4
            // Hz.
            const double expectedHz = 440.0 * std::exp2((note - 69) / 12.0);
            const double cents =
                measuredPitchCents(out, static_cast<size_t>(0.8 * rate), static_cast<size_t>(rate), expectedHz);
            EXPECT_LT(std::abs(cents), 5.0) << cents << " cents";
        }
    }
}

// Whatever fixed delay the effect chain adds, a note starts one look-ahead after its MIDI time.
TEST(MidiToSound, NoteStartsExactlyOneLookaheadAfterItsMidiTime)
{
    const int64_t midiTime = 300;
    // Learned from the first pass, which has no lead; the later leads must then show the same
    // remainder.
    int64_t chainDelay = -1;
    for (const float prePickMs : { 0.0f, 5.0f, 20.0f, 80.0f })
    {
        SCOPED_TRACE(prePickMs);
        Harness harness;
        quietContacts(harness);
        harness.set("prePickMs", prePickMs);
        const auto out = harness.render(8000, 128, { { midiTime, Harness::noteOn(1, 57, 100) } });
        // Rounded up to whole samples: 5 ms gives 240 and 80 ms gives 3840, so the 8000-sample
        // render still contains the latest onset.
        const int64_t lookahead = static_cast<int64_t>(std::ceil(prePickMs * rate * 0.001));
        int64_t onset = -1;
        // The first sample that is not exactly zero counts as the onset, so the output must be
        // truly silent before it. This is why the contact noises are turned off.
        for (size_t i = 0; i < out.size() && onset < 0; ++i)
            if (out[i] != 0.0f)
                onset = static_cast<int64_t>(i);
        ASSERT_GE(onset, 0);
        const int64_t delay = onset - midiTime - lookahead;
        if (chainDelay < 0)
            chainDelay = delay;
        EXPECT_EQ(delay, chainDelay);
        EXPECT_GE(delay, 0);
        EXPECT_LE(delay, TavoProcessor::fixedChainLatencySamples);
    }
}

TEST(MidiToSound, NoteReleasedUnderThePedalSoundsLikeOneReleasedAtTheLift)
{
    // A pedal value of 64 or more means down, so 100 presses it and 10 lifts it. Both notes are
    // let go in between, and the lift at 15000 should end them together, as the two note-offs do
    // in the plain script.
    const Script pedalled = { { 0, Harness::noteOn(1, 52, 100) },   { 100, controller(1, 64, 100) },
                              { 2000, Harness::noteOn(1, 57, 90) }, { 5000, Harness::noteOff(1, 52) },
                              { 6000, Harness::noteOff(1, 57) },    { 15000, controller(1, 64, 10) } };
    const Script plain = { { 0, Harness::noteOn(1, 52, 100) },
                           { 2000, Harness::noteOn(1, 57, 90) },
                           { 15000, Harness::noteOff(1, 52) },
                           { 15000, Harness::noteOff(1, 57) } };
    Harness a;
    Harness b;
    const auto withPedal = a.render(30000, 128, pedalled);
    const auto withoutPedal = b.render(30000, 128, plain);
    ASSERT_GT(peakOf(withoutPedal), 0.01);
    EXPECT_EQ(firstDifference(withPedal, withoutPedal), -1);
}

TEST(MidiToSound, VelocityZeroNoteOnIsANoteOff)
{
    // Status 0x92 is a note-on for channel 3: raw bytes count channels from 0, the JUCE helpers
    // from 1.
    juce::uint8 zeroVelocity[] = { 0x92, 57, 0 };
    const Script noteOnZero = { { 0, Harness::noteOn(3, 57, 100) }, { 9000, juce::MidiMessage(zeroVelocity, 3) } };
    const Script noteOff = { { 0, Harness::noteOn(3, 57, 100) }, { 9000, Harness::noteOff(3, 57) } };
    Harness a;
    Harness b;
    const auto viaNoteOn = a.render(24000, 128, noteOnZero);
    const auto viaNoteOff = b.render(24000, 128, noteOff);
    ASSERT_GT(peakOf(viaNoteOff), 0.01);
    EXPECT_EQ(firstDifference(viaNoteOn, viaNoteOff), -1);
}

// Set before playback starts: a live change glides the pickup filters for 12 ms instead.
TEST(MidiToSound, WithBothPickupsOffEverySampleIsZero)
{
    Harness harness(rate, 128, false);
    // Index 6 is the last pickup choice, "Off".
    harness.set("pickupTypeBridge", 6.0f);
    harness.set("pickupTypeNeck", 6.0f);
    harness.prepare(rate, 128);
    const auto out = harness.render(24000, 128, phrase());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

// Random settings and random MIDI bytes, including truncated messages, in random block sizes:
// every sample of both channels stays finite.
TEST(MidiToSound, FuzzedSettingsAndEventsNeverMakeANonFiniteSample)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(20261217u);
    // The top 24 bits divided by 2^24 fit a float exactly, so the result stays below 1.0.
    const auto unit = [&random] { return static_cast<float>(random() >> 8) / 16777216.0f; };
    const auto below = [&random](uint32_t n) { return static_cast<int>(random() % n); };
    // Repeated entries are weights: three of the eight picks are note-ons. Combining 0xF8 with the
    // low four bits yields the system messages 0xF8 to 0xFF.
    constexpr uint8_t statuses[] = { 0x80, 0x90, 0x90, 0x90, 0xB0, 0xE0, 0xA0, 0xF8 };
    constexpr uint8_t controllers[] = { 64, 64, 120, 121, 123, 1 };

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE(round);
        Harness harness(rate, 512);
        for (auto* parameter : harness.processor().getParameters())
            if (below(2) == 0)
                parameter->setValueNotifyingHost(unit());

        const int total = 14000;
        std::vector<std::pair<int, std::vector<uint8_t>>> events;
        for (int e = 0; e < 60; ++e)
        {
            const uint8_t status = static_cast<uint8_t>(statuses[below(8)] | below(16));
            std::vector<uint8_t> bytes { status, static_cast<uint8_t>(below(128)), static_cast<uint8_t>(below(128)) };
            // A random controller number would seldom hit one with a special meaning, so it is
            // drawn from the short list, where the pedal counts double.
            if ((status & 0xF0) == 0xB0)
                bytes[1] = controllers[below(6)];
            if (below(8) == 0)
                bytes.resize(static_cast<size_t>(1 + below(2))); // a truncated message
            events.emplace_back(below(total), bytes);
        }

        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < total;)
        {
            const int n = std::min(total - start, 1 + below(512));
            midi.clear();
            // The events are not sorted by time, so each block scans them all and takes those
            // inside its span, with positions relative to its start.
            for (const auto& [time, bytes] : events)
                if (time >= start && time < start + n)
                    midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), time - start);
            // The last argument avoids reallocation when the buffer shrinks or grows within its
            // capacity.
            buffer.setSize(2, n, false, false, true);
            harness.processor().processBlock(buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(buffer.getSample(channel, i))) << "sample " << start + i;
            start += n;
        }
    }
}

TEST(MidiToSound, ProcessBlockAllocatesNothingWhileNotesStartStealAndEnd)
{
    Harness harness(rate, 128);
    harness.set("polyphony", 1.0f); // two voices: nearly every note steals
    // The shortest release in range, so that notes also end inside the run of about half a second.
    harness.set("release", 0.03f);
    auto& processor = harness.processor();

    constexpr int blocks = 200;
    // All MIDI is built before counting starts, because adding events allocates.
    std::vector<juce::MidiBuffer> midi(blocks);
    for (int b = 0; b < blocks; ++b)
    {
        const int note = 40 + (b * 7) % 30;
        if (b % 3 == 0)
        {
            midi[static_cast<size_t>(b)].addEvent(Harness::noteOn(1, note, 100), 5);
            midi[static_cast<size_t>(b)].addEvent(Harness::noteOn(1, note + 4, 90), 5);
        }
        // Releases the first note of the block before: block 3 plays 61 and 65, and block 4 lets
        // 61 go. The upper note gets no release of its own here.
        if (b % 3 == 1)
            midi[static_cast<size_t>(b)].addEvent(Harness::noteOff(1, 40 + ((b - 1) * 7) % 30), 60);
        // Alternates the pedal: down in block 10, up in block 30, down again in block 50.
        if (b % 20 == 10)
            midi[static_cast<size_t>(b)].addEvent(controller(1, 64, b % 40 == 10 ? 127 : 0), 0);
        if (b % 25 == 0)
            midi[static_cast<size_t>(b)].addEvent(pitchWheel(1, (b * 331) % 16384), 90);
    }
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer warmUp;
    // An empty first block keeps one-time work of the first call out of the count.
    processor.processBlock(buffer, warmUp);

    AllocationCounter counter;
    for (auto& events : midi)
        processor.processBlock(buffer, events);
    EXPECT_EQ(counter.count(), 0u);
    // Shows that the counted blocks made sound, since a silent run could also allocate nothing.
    EXPECT_GT(processor.published().peakLevel.load(), 0.0f);
}
} // namespace midi_to_sound_test

#pragma once

#include "engine/EngineSettings.h"

#include <cstdint>

// What the editor draws of one voice slot; the empty record for an idle slot.
struct VoiceDisplayValues
{
    int32_t note = -1;
    int32_t string = -1;
    int32_t fret = -1;
    float level = 0.0f;
    float fretPosition = 0.0f;
    bool held = false;
};

// Stand-in until the modal string engine lands: it accepts settings and renders silence.
class StringEngine
{
public:
    StringEngine();

    void applySettings(const EngineSettings& incoming);
    void prepare(double newSampleRate);
    void resetVoices();
    void render(float* left, float* right, int32_t count);

    int32_t activeVoicesBelow128() const { return activeBelow128; }
    // Fills the display record of slot 0..127; returns false (record untouched) when idle.
    bool describeVoice(int32_t slot, VoiceDisplayValues& values) const;

    EngineSettings settings;
    double sampleRate = 44100.0;
    int32_t activeBelow128 = 0;
    uint64_t sampleClock = 0;
};

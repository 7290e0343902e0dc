#include "engine/StringEngine.h"

StringEngine::StringEngine() { prepare(44100.0); }

void StringEngine::applySettings(const EngineSettings& incoming) { settings = incoming; }

void StringEngine::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    resetVoices();
}

void StringEngine::resetVoices()
{
    activeBelow128 = 0;
    sampleClock = 0;
}

void StringEngine::render(float* left, float* right, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (left != nullptr) left[i] = 0.0f;
        if (right != nullptr) right[i] = 0.0f;
    }
    if (count > 0) sampleClock += static_cast<uint64_t>(count);
}

bool StringEngine::describeVoice(int32_t, VoiceDisplayValues&) const { return false; }

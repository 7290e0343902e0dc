// StringEngine: the block render, stretch by stretch between events, and the fret-contact noise it starts.
#include "engine/StringEngine.h"

#include "engine/EngineRandom.h"
#include "engine/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double dcTrackerHz = 8.0;
constexpr double limiterThreshold = 0.88;
constexpr double limiterRange = 0.12;

constexpr double fretNoiseSeconds = 0.0018;
constexpr double fretNoiseBrightness = 0.48;
constexpr double fretNoiseBrightnessPerString = 0.07;
} // namespace

void StringEngine::useModalKernel(ModalKernelIsa isa)
{
    modalKernelIsa = modalKernelSupported(isa) ? isa : ModalKernelIsa::Generic;
    ordinaryModel.useKernel(modalKernelIsa);
    slapModel.useKernels(slapModeStepFunction(modalKernelIsa), slapContactFunction(modalKernelIsa));
}

// Per sample: tails, voices, contact noise into the two pickup sums; the tone filters; the direct
// sum of the slap-model voices; then DC removal, output gain and a soft limiter. The samples go
// in short stretches: an ordinary voice that needs nothing per sample from the loop over a
// stretch (no pitch movement or contact) runs all of it first, partial group by partial
// group, and the loop adds its samples in their place, so the sums are the same.
void StringEngine::render(float* left, float* right, int32_t count)
{
    if (count < 1)
        return;

    const double gainTarget = std::pow(10.0, settings.outputDb / 20.0);
    const double dcCoeff = 1.0 - std::exp(-2.0 * pi * dcTrackerHz / sampleRate);
    for (int32_t done = 0; done < count; done += OrdinaryVoiceModel::maxVoiceRun)
    {
        const int32_t stretch = std::min(count - done, OrdinaryVoiceModel::maxVoiceRun);
        for (int32_t index = 0; index < voicePool.activeCount(); ++index)
        {
            const int32_t slot = voicePool.activeSlot(index);
            StringVoice& voice = voicePool.voice(slot);
            VoiceRun& run = voiceRuns[static_cast<size_t>(slot)];
            run.ranAhead = !voice.slapModel && !pitchMoving(voice)
                           && ordinaryModel.renderRun(voice, stretch, run.bridge, run.neck);
        }
        renderStretch(left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, stretch,
                      gainTarget, dcCoeff);
    }
    if (std::abs(dcLevel) < denormalFloor)
        dcLevel = 0.0;
}

void StringEngine::renderStretch(float* left, float* right, int32_t count, double gainTarget, double dcCoeff)
{
    const double blendTarget = settings.pickupBlend;
    for (int32_t i = 0; i < count; ++i)
    {
        double bridgeSum = 0.0;
        double neckSum = 0.0;
        double directSum = 0.0;
        if (tailsActive)
        {
            tailsActive = false;
            const auto drain = [this](double& entry, double& sum) {
                sum += entry;
                entry *= tailDecay;
                if (std::abs(entry) < denormalFloor)
                    entry = 0.0;
                else
                    tailsActive = true;
            };
            for (int32_t k = 0; k < tailChannelCount; ++k)
            {
                drain(bridgeTails[k], bridgeSum);
                drain(neckTails[k], neckSum);
                drain(circuitTails[k], directSum);
            }
        }

        for (int32_t index = 0; index < voicePool.activeCount();)
        {
            const int32_t slot = voicePool.activeSlot(index);
            StringVoice& voice = voicePool.voice(slot);
            const VoiceRun& run = voiceRuns[static_cast<size_t>(slot)];
            if (run.ranAhead)
            {
                bridgeSum += run.bridge[i];
                neckSum += run.neck[i];
                ++index;
                continue;
            }
            advancePitchMovement(voice);
            if (voice.slapModel)
            {
                directSum += slapModel.renderSample(voice);
            }
            else
            {
                // The model's contacts only ask for a fret-contact burst; starting it here, before
                // the next voice, keeps the burst pool and the voice's random draws in their order.
                const OrdinaryVoiceSample out = ordinaryModel.renderSample(voice);
                if (out.fretContact)
                    startFretContactNoise(voice, out.fretContactAmplitude);
                bridgeSum += out.bridge;
                neckSum += out.neck;
            }
            if (voice.active)
                ++index;
            else
                removeActiveVoice(slot); // the next voice moved into this index
        }

        smoothedBlend += (blendTarget - smoothedBlend) * smoothingCoeff;

        for (auto& burst : bursts)
        {
            if (burst.remaining < 1)
                continue;
            const double noise = burst.nextSample(sampleRate);
            neckSum += smoothedBlend * noise;
            bridgeSum += (1.0 - smoothedBlend) * noise;
        }

        bridgeToneFilter.glide(smoothingCoeff);
        neckToneFilter.glide(smoothingCoeff);
        const double mix = directSum + bridgeToneFilter.process(bridgeSum) + neckToneFilter.process(neckSum);

        dcLevel += (mix - dcLevel) * dcCoeff;
        outputGain += (gainTarget - outputGain) * smoothingCoeff;
        double out = (mix - dcLevel) * outputGain;
        const double magnitude = std::abs(out);
        if (magnitude > limiterThreshold)
            out = std::copysign(
                limiterThreshold + limiterRange * std::tanh((magnitude - limiterThreshold) / limiterRange), out);

        if (left != nullptr)
            left[i] = static_cast<float>(out);
        if (right != nullptr)
            right[i] = static_cast<float>(out);
        ++sampleClock;
    }
}

void StringEngine::startFretContactNoise(StringVoice& voice, double amplitude)
{
    const uint32_t seed = xorshift32Step(voice.random);
    allocateContactNoise(ContactNoiseType::FretContact, voice.channel,
                         static_cast<int32_t>(fretNoiseSeconds * sampleRate), seed,
                         SourceKey::soundsFromFretboard(voice.sourceKey), amplitude,
                         fretNoiseBrightness + fretNoiseBrightnessPerString * voice.modelString);
}

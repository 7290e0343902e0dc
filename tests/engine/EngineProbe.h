/*
 * Opens StringEngine's internals to tests through static functions that take the engine as their
 * first argument. Macros write a mutable and a const accessor for each listed field and a
 * forwarding wrapper for each listed step, and are undefined again at the end so that they do not
 * reach the including file. The probe holds no state of its own: accessors return references, so a
 * write changes the engine at once.
 */
#pragma once

#include "engine/StringEngine.h"

#include <utility>

// Reads and writes the engine's own tables, which no caller sees: the voice pool and its active
// list, the bursts, the per-channel note record and controllers, the generators and clocks.
// Tests use it to set a scene up or check what a verb left behind.
struct EngineProbe
{
// Overloaded on constness, so a const engine yields a reference that cannot be written through.
// Returning auto& also keeps an array field an array, with its size.
#define TVG_ENGINE_PROBE_FIELD(name)                                \
    static auto& name(StringEngine& engine) { return engine.name; } \
    static const auto& name(const StringEngine& engine) { return engine.name; }
// Takes two names because the field sits inside channelNotes and the probe may call it something
// else: noteCounter reads pressCounter.
#define TVG_ENGINE_NOTES_FIELD(name, field)                                       \
    static auto& name(StringEngine& engine) { return engine.channelNotes.field; } \
    static const auto& name(const StringEngine& engine) { return engine.channelNotes.field; }
// The same for the voice pool, where activeCount reads count and voiceCounter reads serialCounter.
#define TVG_ENGINE_POOL_FIELD(name, field)                                     \
    static auto& name(StringEngine& engine) { return engine.voicePool.field; } \
    static const auto& name(const StringEngine& engine) { return engine.voicePool.field; }

    // These accessors are ordinary functions, not templates, so renaming a listed field in the
    // engine stops the build here even if no test uses it.
    TVG_ENGINE_PROBE_FIELD(scratchVoice)
    TVG_ENGINE_PROBE_FIELD(settings)
    TVG_ENGINE_PROBE_FIELD(slapModel)
    TVG_ENGINE_PROBE_FIELD(sampleRate)
    TVG_ENGINE_PROBE_FIELD(smoothingCoeff)
    TVG_ENGINE_PROBE_FIELD(tailDecay)
    TVG_ENGINE_PROBE_FIELD(outputGain)
    TVG_ENGINE_PROBE_FIELD(dcLevel)
    TVG_ENGINE_PROBE_FIELD(smoothedBlend)
    TVG_ENGINE_PROBE_FIELD(bridgeTails)
    TVG_ENGINE_PROBE_FIELD(neckTails)
    TVG_ENGINE_PROBE_FIELD(circuitTails)
    TVG_ENGINE_PROBE_FIELD(tailsActive)
    TVG_ENGINE_PROBE_FIELD(lastFret)
    TVG_ENGINE_POOL_FIELD(activeSlots, slots)
    TVG_ENGINE_POOL_FIELD(activeCount, count)
    TVG_ENGINE_POOL_FIELD(activeBelow128, countBelow128)
    TVG_ENGINE_PROBE_FIELD(bursts)
    TVG_ENGINE_NOTES_FIELD(sustainDown, sustainDown)
    TVG_ENGINE_NOTES_FIELD(pitchBend, pitchBend)
    TVG_ENGINE_PROBE_FIELD(stringGestureKey)
    TVG_ENGINE_NOTES_FIELD(heldCount, heldCount)
    TVG_ENGINE_NOTES_FIELD(noteVoiceSerial, noteVoiceSerial)
    TVG_ENGINE_NOTES_FIELD(noteOnStamp, noteOnStamp)
    TVG_ENGINE_NOTES_FIELD(noteVelocity, noteVelocity)
    TVG_ENGINE_PROBE_FIELD(bridgeToneFilter)
    TVG_ENGINE_PROBE_FIELD(neckToneFilter)
    TVG_ENGINE_PROBE_FIELD(randomA)
    TVG_ENGINE_PROBE_FIELD(randomB)
    TVG_ENGINE_NOTES_FIELD(noteCounter, pressCounter)
    TVG_ENGINE_POOL_FIELD(voiceCounter, serialCounter)
    TVG_ENGINE_PROBE_FIELD(sampleClock)

    // The voice in each slot, indexed by slot as the engine sees it.
    template <typename Pool>
    struct SlotView
    {
        // Refers to the engine's own pool, so a view must not outlive its engine.
        Pool& pool;
        // Lets tests index with size_t as in an array, while the pool takes int32_t. No range
        // check is made here.
        auto& operator[](size_t slot) const { return pool.voice(static_cast<int32_t>(slot)); }
        int32_t slotOf(const StringVoice* voice) const { return pool.slotOf(voice); }
    };
    // The view is a small handle returned by value; voices(engine)[3] is the engine's own voice 3,
    // not a copy.
    static SlotView<VoicePool> voices(StringEngine& engine) { return { engine.voicePool }; }
    static SlotView<const VoicePool> voices(const StringEngine& engine) { return { engine.voicePool }; }

    // The engine's inner steps, which no caller sees, called one at a time.
#define TVG_ENGINE_PROBE_STEP(name)                                  \
    template <typename... Args>                                      \
    static decltype(auto) name(StringEngine& engine, Args&&... args) \
    {                                                                \
        return engine.name(std::forward<Args>(args)...);             \
    }

    // Arguments are forwarded unchanged, so a step that writes to a reference argument reaches the
    // test's variable, and decltype(auto) passes on a returned reference or void as it is.
    TVG_ENGINE_PROBE_STEP(releaseVoice)
    TVG_ENGINE_PROBE_STEP(allocateContactNoise)
    TVG_ENGINE_PROBE_STEP(startSlide)
    TVG_ENGINE_PROBE_STEP(handBackLegato)
    TVG_ENGINE_PROBE_STEP(dragFretted)
    TVG_ENGINE_PROBE_STEP(dragFretless)
    TVG_ENGINE_PROBE_STEP(advancePitchMovement)
    TVG_ENGINE_PROBE_STEP(stealVoice)
    TVG_ENGINE_PROBE_STEP(removeActiveVoice)
    TVG_ENGINE_PROBE_STEP(insertActiveVoice)
    TVG_ENGINE_PROBE_STEP(chooseStealVictim)
#undef TVG_ENGINE_PROBE_STEP
#undef TVG_ENGINE_POOL_FIELD
#undef TVG_ENGINE_NOTES_FIELD
#undef TVG_ENGINE_PROBE_FIELD
};

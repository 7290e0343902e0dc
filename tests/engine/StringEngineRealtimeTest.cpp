#include "engine/StringEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

// Everything the audio thread asks of the engine must run on memory the constructor made. This
// binary's global operator new counts the allocations of the calling thread while a check runs.
namespace
{
thread_local bool countingAllocations = false;
thread_local std::size_t allocationCount = 0;

void* countedAllocate(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
// The library's temporary buffers use the nothrow forms and free through the plain delete above,
// so they must come from the same malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations)
        ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

TEST(StringEngineRealtime, AudioThreadOperationsNeverAllocate)
{
    auto engine = std::make_unique<StringEngine>();
    engine->prepare(48000.0);
    EngineSettings settings;
    float left[256];
    float right[256];

    allocationCount = 0;
    countingAllocations = true;
    for (int32_t i = 0; i < 300; ++i)
    {
        const int32_t technique = 1 + i % 10;
        StringVoice* voice = engine->startVoice(i % 16, i % 7 - 1, 0, technique, 40.0 + i % 30, 0.9f);
        if (voice != nullptr)
            voice->bridgeOut = 0.01; // sounding, so steals copy it into the overflow slots
        if (i % 50 == 0)
            engine->render(left, right, 256);
    }
    settings.voices = 4;
    settings.pickupBlend = 0.8f;
    settings.pickupTypeNeck = 2;
    settings.decay = 2.0f;
    engine->applySettings(settings);
    engine->chooseString(55, -1);
    engine->allSoundOff(3);
    settings.scaleLength = 30.0f;
    engine->applySettings(settings);
    engine->render(left, right, 256);
    engine->resetVoices();
    engine->prepare(96000.0);
    countingAllocations = false;

    EXPECT_EQ(allocationCount, 0u);
}

#pragma once

#include "engine/PerformanceScheduler.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// A six-string guitar scheduler at 48 kHz with 10 ms of look-ahead, and helpers that play the
// strum side of the router and read the heap back in time order.
struct StrumFixture : ::testing::Test
{
    static constexpr int32_t downKey = 91;
    static constexpr int32_t upKey = 89;
    static constexpr int32_t lookahead = 480;

    std::unique_ptr<PerformanceScheduler> scheduler = std::make_unique<PerformanceScheduler>();

    void SetUp() override { scheduler->prepare(48000.0, lookahead); }

    void capture(std::initializer_list<int32_t> notes, int32_t channel = 1)
    {
        for (const int32_t note : notes)
            scheduler->captureChordNote(channel - 1, note, -1);
    }

    bool strum(int32_t key, float velocity, uint64_t arrival, int32_t channel = 1)
    {
        return scheduler->strum(channel - 1, channel, key, velocity, arrival, lookahead);
    }

    std::vector<ScheduledEvent> drain()
    {
        std::vector<ScheduledEvent> out;
        ScheduledEvent event;
        while (scheduler->popDue(UINT64_MAX, event))
            out.push_back(event);
        return out;
    }

    static std::vector<ScheduledEvent> ofKind(const std::vector<ScheduledEvent>& events, PerformanceEventKind kind)
    {
        std::vector<ScheduledEvent> out;
        for (const auto& event : events)
            if (event.kind == kind)
                out.push_back(event);
        return out;
    }
};

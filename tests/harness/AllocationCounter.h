#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is open, through the test
// binary's replaced global operator new.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    std::size_t count() const;

    // Whether an allocation made inside a scope is counted: without it, a test that finds no
    // allocations proves nothing.
    static bool seesAllocations();

    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
};

#pragma once
// Counts the allocations the calling thread makes through operator new, so
// that a test can show that a piece of work run every frame allocates
// nothing. The game tests replace the global operator new and delete for
// this (AllocationCount.cpp); they pass through to malloc and free.
#include <cstdint>

namespace TestSupport {

class AllocationCount {
public:
    AllocationCount();

    // The calling thread's allocations since construction.
    uint64_t Allocations() const;

private:
    uint64_t start;
};

}  // namespace TestSupport

#pragma once
// High-resolution counter and sleeping.
//
// Threads: any thread.
#include <cstdint>

namespace KLYX::Platform {

// Monotonic counter in ticks of HighResolutionFrequency() per second.
uint64_t ReadHighResolutionCounter();
uint64_t HighResolutionFrequency();

// Sleeps at least the given time; 0 gives up the rest of the time slice.
void SleepMilliseconds(unsigned milliseconds);

// Sleeps until the counter reaches `counter`, waking within a fraction of a
// millisecond of it, without spinning; returns at once when it has passed.
void SleepUntilCounter(uint64_t counter);

// The processor time this process has used so far, all its threads together,
// in seconds.
double ProcessorSecondsUsed();

}  // namespace KLYX::Platform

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

}  // namespace KLYX::Platform

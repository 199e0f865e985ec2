#include "klyx/platform/Clock.h"

#include <sched.h>
#include <time.h>

namespace KLYX::Platform {

uint64_t ReadHighResolutionCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t HighResolutionFrequency()
{
    return 1000000000u;
}

void SleepMilliseconds(unsigned milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
        // Interrupted by a signal: sleep the rest.
    }
}

}  // namespace KLYX::Platform

#include "klyx/platform/Clock.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace KLYX::Platform {

namespace {

const uint64_t nanosecondsPerSecond = 1000000000u;

double Seconds(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

uint64_t ReadHighResolutionCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t HighResolutionFrequency()
{
    return nanosecondsPerSecond;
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

void SleepUntilCounter(uint64_t counter)
{
    // The counter is CLOCK_MONOTONIC in nanoseconds, so the deadline can be
    // handed to the kernel as it is; an absolute deadline also survives a
    // signal without drifting.
    timespec deadline{static_cast<time_t>(counter / nanosecondsPerSecond),
                      static_cast<long>(counter % nanosecondsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

double ProcessorSecondsUsed()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return Seconds(used);
}

}  // namespace KLYX::Platform

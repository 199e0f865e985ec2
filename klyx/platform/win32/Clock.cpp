#include "klyx/platform/Clock.h"

#include <windows.h>
#include <timeapi.h>

namespace KLYX::Platform {

namespace {

// Windows 10 version 1803 and later; older headers lack the name.
const DWORD highResolutionTimerFlag = 0x00000002;

// One timer for each thread that waits. A timer that wakes to the tenth of a
// millisecond where the system offers one; elsewhere an ordinary timer, with
// the system's tick made 1 ms so that it wakes within a millisecond.
HANDLE ThisThreadsTimer()
{
    thread_local HANDLE timer = [] {
        HANDLE made = CreateWaitableTimerExW(nullptr, nullptr, highResolutionTimerFlag, TIMER_ALL_ACCESS);
        if (!made) {
            timeBeginPeriod(1);
            made = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
        return made;
    }();
    return timer;
}

double Seconds(const FILETIME& time)
{
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    return static_cast<double>(ticks.QuadPart) / 1e7;  // 100 ns ticks
}

}  // namespace

uint64_t ReadHighResolutionCounter()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t HighResolutionFrequency()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

void SleepMilliseconds(unsigned milliseconds)
{
    Sleep(milliseconds);
}

void SleepUntilCounter(uint64_t counter)
{
    const uint64_t now = ReadHighResolutionCounter();
    if (counter <= now)
        return;
    const uint64_t ticks = counter - now;
    const uint64_t frequency = HighResolutionFrequency();
    // A relative due time is negative, in 100 ns units.
    LARGE_INTEGER dueTime;
    dueTime.QuadPart = -static_cast<LONGLONG>(ticks / frequency * 10000000u + ticks % frequency * 10000000u / frequency);
    HANDLE timer = ThisThreadsTimer();
    if (!timer || !SetWaitableTimer(timer, &dueTime, 0, nullptr, nullptr, FALSE)) {
        Sleep(static_cast<DWORD>(ticks * 1000u / frequency));
        return;
    }
    WaitForSingleObject(timer, INFINITE);
}

double ProcessorSecondsUsed()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    return Seconds(kernel) + Seconds(user);
}

}  // namespace KLYX::Platform

#include "klyx/platform/Clock.h"

#include <windows.h>

namespace KLYX::Platform {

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

}  // namespace KLYX::Platform

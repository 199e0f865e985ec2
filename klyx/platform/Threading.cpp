#include "klyx/platform/Threading.h"

#include "klyx/platform/ThreadStart.h"

#include <new>

namespace KLYX::Platform {

namespace {

struct ThreadStart {
    ThreadRoutine routine;
    void* argument;
};

}  // namespace

void RunThreadStart(void* start)
{
    ThreadStart copy = *static_cast<ThreadStart*>(start);
    delete static_cast<ThreadStart*>(start);
    copy.routine(copy.argument);
}

bool StartDetachedThread(ThreadRoutine routine, void* argument)
{
    // Without memory for the start record the thread is as good as refused.
    auto* start = new (std::nothrow) ThreadStart{routine, argument};
    if (!start)
        return false;
    if (!LaunchDetachedThread(start)) {
        delete start;
        return false;
    }
    return true;
}

}  // namespace KLYX::Platform

/*
 * Raises the process's soft limit on open descriptors towards the wanted number and returns the
 * limit then in force, or 0 when it cannot be read.
 */
#include "klyx/platform/OpenFileLimit.h"

#include <sys/resource.h>

namespace KLYX::Platform {

namespace {

uint64_t Counted(rlim_t limit)
{
    return limit == RLIM_INFINITY ? noOpenFileLimit : static_cast<uint64_t>(limit);
}

}  // namespace

uint64_t RaiseOpenFileLimit(uint64_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (Counted(limit.rlim_cur) >= wanted)
        return Counted(limit.rlim_cur);
    rlimit raised = limit;
    raised.rlim_cur = static_cast<rlim_t>(wanted);
    if (Counted(limit.rlim_max) < wanted)
        raised.rlim_max = raised.rlim_cur;  // only a privileged process may
    // Refused: settle for the hard limit. With 1024 soft, 4096 hard and 10000 wanted, an
    // unprivileged process ends at 4096.
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised = limit;
        raised.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    return Counted(limit.rlim_cur);
}

}  // namespace KLYX::Platform

#include "klyx/platform/SystemRandom.h"

#include "klyx/base/ErrorLog.h"

#include <cerrno>
#include <system_error>

#include <sys/random.h>

namespace KLYX::Platform {

bool FillWithSystemRandom(uint8_t* bytes, size_t count)
{
    // A request may be cut short by a signal, and one above 32 MiB always
    // is; each call gives what it can and the rest is asked for again.
    while (count > 0) {
        const ssize_t got = getrandom(bytes, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            LogError("getrandom failed: ", std::generic_category().message(error), ".\n");
            return false;
        }
        bytes += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace KLYX::Platform

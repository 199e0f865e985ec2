#include "klyx/platform/OpenFileLimit.h"

namespace KLYX::Platform {

// Windows Sockets hands out sockets while memory lasts; the C library's
// limit of open files covers its own streams, not sockets.
uint64_t RaiseOpenFileLimit(uint64_t)
{
    return noOpenFileLimit;
}

}  // namespace KLYX::Platform

#include "klyx/platform/SystemRandom.h"

#include "klyx/base/ErrorLog.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace KLYX::Platform {

bool FillWithSystemRandom(uint8_t* bytes, size_t count)
{
    // One call takes at most a ULONG's worth of bytes.
    while (count > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(count, std::numeric_limits<ULONG>::max()));
        const NTSTATUS status = BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {  // a negative NTSTATUS is a failure
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            LogError("BCryptGenRandom failed with status ", code, ".\n");
            return false;
        }
        bytes += chunk;
        count -= chunk;
    }
    return true;
}

}  // namespace KLYX::Platform

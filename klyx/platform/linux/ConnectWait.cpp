#include "klyx/platform/linux/SocketPrelude.h"

#include <poll.h>

namespace KLYX::Platform::Native {

// poll rather than select: a descriptor may be numbered past what select can watch.
bool AwaitConnection(Socket socket, uint32_t milliseconds)
{
    pollfd waiting{socket, POLLOUT, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(milliseconds));
    int error = 0;
    socklen_t size = sizeof error;
    if (ready == 0) {
        SetLastCode(SocketError::timedOut);
        return false;
    }
    if (ready < 0 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        RecordFailure();
        return false;
    }
    if (error != 0) {
        SetLastCode(CodeForErrno(error));
        return false;
    }
    return true;
}

}  // namespace KLYX::Platform::Native

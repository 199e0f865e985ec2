#include "klyx/platform/win32/SocketPrelude.h"

namespace KLYX::Platform::Native {

// Windows reports a refused connection in the exception set, not as writable;
// select is used rather than WSAPoll, which has not always reported it at all.
bool AwaitConnection(Socket socket, uint32_t milliseconds)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == 0) {
        SetLastCode(SocketError::timedOut);
        return false;
    }
    if (ready == SOCKET_ERROR)
        return false;  // select has set the error
    if (FD_ISSET(socket, &failed)) {
        int error = 0;
        int size = sizeof error;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
        SetLastCode(error != 0 ? error : SocketError::connectionRefused);
        return false;
    }
    return true;
}

}  // namespace KLYX::Platform::Native

#include "klyx/platform/Interruption.h"
#include "klyx/platform/win32/SocketPrelude.h"

#include <algorithm>

namespace KLYX::Platform::Native {

namespace {

// A console's Ctrl+C runs its handler on a thread of its own, which wakes no
// select: the wait looks for a request between slices this long, so that a
// request that comes during the wait ends it soon after, as a signal ends a
// wait on Linux. A request that came before the wait does not end it: the
// program's clean-up (removing a router's port mapping) still connects.
constexpr uint32_t sliceMilliseconds = 50;

}  // namespace

// Windows reports a refused connection in the exception set, not as writable;
// select is used rather than WSAPoll, which has not always reported it at all.
bool AwaitConnection(Socket socket, uint32_t milliseconds)
{
    fd_set writable;
    fd_set failed;
    const ULONGLONG start = GetTickCount64();
    const bool interruptedBefore = Interrupted();
    int ready = 0;
    while (ready == 0) {
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= milliseconds) {
            SetLastCode(SocketError::timedOut);
            return false;
        }
        if (!interruptedBefore && Interrupted()) {
            SetLastCode(SocketError::interrupted);
            return false;
        }
        const auto slice = static_cast<uint32_t>(std::min<ULONGLONG>(milliseconds - waited, sliceMilliseconds));
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        timeval limit{0, static_cast<long>(slice) * 1000};
        ready = select(0, nullptr, &writable, &failed, &limit);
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

namespace KLYX::Platform {

namespace {

// One select of every socket, for at most `milliseconds`: true when it has
// told something, a failure of select itself failing every attempt with the
// reason; false when nothing ended in the time.
bool LookAtConnects(const std::vector<SocketHandle>& sockets, uint32_t milliseconds,
                    std::vector<ConnectProgress>& progress, std::vector<int32_t>& errors)
{
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (SocketHandle socket : sockets) {
        FD_SET(Native::ToNative(socket), &writable);
        FD_SET(Native::ToNative(socket), &failed);
    }
    timeval limit{static_cast<long>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR) {
        // Nothing can be waited for: every attempt fails with the reason.
        progress.assign(sockets.size(), ConnectProgress::Failed);
        errors.assign(sockets.size(), Native::LastCode());
        return true;
    }
    if (ready == 0)
        return false;
    for (size_t index = 0; index < sockets.size(); ++index) {
        const SOCKET socket = Native::ToNative(sockets[index]);
        if (FD_ISSET(socket, &failed)) {
            int error = 0;
            int size = sizeof error;
            getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
            progress[index] = ConnectProgress::Failed;
            errors[index] = error != 0 ? error : SocketError::connectionRefused;
        } else if (FD_ISSET(socket, &writable)) {
            progress[index] = ConnectProgress::Connected;
        }
    }
    return true;
}

}  // namespace

// As AwaitConnection: select in slices, looking for a request to end the
// program between them; a refused connect shows in the exception set. A zero
// limit is one look with a zero time-out, with nothing to cut short.
bool WaitForConnects(const std::vector<SocketHandle>& sockets, uint32_t milliseconds,
                     std::vector<ConnectProgress>& progress, std::vector<int32_t>& errors)
{
    progress.assign(sockets.size(), ConnectProgress::Pending);
    errors.assign(sockets.size(), SocketError::none);
    if (milliseconds == 0) {
        LookAtConnects(sockets, 0, progress, errors);
        return true;
    }
    const ULONGLONG start = GetTickCount64();
    while (true) {
        if (Interrupted())
            return false;
        const ULONGLONG waited = GetTickCount64() - start;
        if (waited >= milliseconds)
            return true;
        const auto slice = static_cast<uint32_t>(std::min<ULONGLONG>(milliseconds - waited, Native::sliceMilliseconds));
        if (LookAtConnects(sockets, slice, progress, errors))
            return true;
    }
}

}  // namespace KLYX::Platform

#include "klyx/platform/Interruption.h"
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

namespace KLYX::Platform {

bool WaitForConnects(const std::vector<SocketHandle>& sockets, uint32_t milliseconds,
                     std::vector<ConnectProgress>& progress, std::vector<int32_t>& errors)
{
    std::vector<pollfd> waiting;
    for (SocketHandle socket : sockets)
        waiting.push_back({Native::ToNative(socket), POLLOUT, 0});
    const timespec limit{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // A request to end the program interrupts ppoll, as it interrupts a
    // blocking connect; one that came just before the wait is looked at too.
    // A zero limit is a look that returns at once, with nothing to cut short.
    const bool waits = milliseconds > 0;
    if (waits && Interrupted())
        return false;
    const int ready = ppoll(waiting.data(), waiting.size(), &limit, nullptr);
    if (ready < 0 && waits && Interrupted())
        return false;
    progress.assign(sockets.size(), ConnectProgress::Pending);
    errors.assign(sockets.size(), SocketError::none);
    for (size_t index = 0; ready > 0 && index < waiting.size(); ++index) {
        if (waiting[index].revents == 0)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(waiting[index].fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        progress[index] = error == 0 ? ConnectProgress::Connected : ConnectProgress::Failed;
        errors[index] = error == 0 ? SocketError::none : Native::CodeForErrno(error);
    }
    return true;
}

}  // namespace KLYX::Platform

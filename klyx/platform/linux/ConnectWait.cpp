#include "klyx/platform/Interruption.h"
#include "klyx/platform/linux/SocketPrelude.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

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

namespace {

// How long one look at the connects may block at most.
constexpr uint32_t waitSliceMilliseconds = 50;

}  // namespace

bool WaitForConnects(const std::vector<SocketHandle>& sockets, uint32_t milliseconds,
                     std::vector<ConnectProgress>& progress, std::vector<int32_t>& errors)
{
    std::vector<pollfd> waiting;
    for (SocketHandle socket : sockets)
        waiting.push_back({Native::ToNative(socket), POLLOUT, 0});
    // A request to end the program interrupts ppoll on the main thread, as it
    // interrupts a blocking connect; a wait on another thread, or the
    // program's own request (CancelWaits), is seen between slices. One that
    // came just before the wait is looked at too. A zero limit is a look that
    // returns at once, with nothing to cut short.
    const bool waits = milliseconds > 0;
    const auto start = std::chrono::steady_clock::now();
    int ready = 0;
    while (true) {
        if (waits && Interrupted())
            return false;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const uint32_t left = waited.count() >= milliseconds ? 0 : milliseconds - static_cast<uint32_t>(waited.count());
        const uint32_t slice = std::min(left, waitSliceMilliseconds);
        const timespec limit{static_cast<time_t>(slice / 1000), static_cast<long>(slice % 1000) * 1000000};
        ready = ppoll(waiting.data(), waiting.size(), &limit, nullptr);
        if (ready < 0 && waits && Interrupted())
            return false;
        if (ready != 0 || left <= slice)
            break;
    }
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

// Connecting to the first of several addresses that answers (Happy Eyeballs,
// RFC 8305): a host name with IPv6 and IPv4 addresses connects by whichever
// path works, without waiting for a broken one to time out first.
#include "klyx/net/TCPClient.h"

#include "klyx/base/ErrorLog.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace KLYX {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t waitSliceMilliseconds = 100;

// The families taken in turn, starting with the family of the first address;
// within a family, the order given.
std::vector<NetAddress> InterleaveFamilies(const std::vector<NetAddress>& addresses)
{
    if (addresses.empty())
        return {};
    const bool firstIsIPv6 = addresses.front().IsIPv6();
    std::vector<NetAddress> first;
    std::vector<NetAddress> second;
    for (const NetAddress& address : addresses)
        (address.IsIPv6() == firstIsIPv6 ? first : second).push_back(address);
    std::vector<NetAddress> ordered;
    for (size_t index = 0; index < std::max(first.size(), second.size()); ++index) {
        if (index < first.size())
            ordered.push_back(first[index]);
        if (index < second.size())
            ordered.push_back(second[index]);
    }
    return ordered;
}

struct Attempt {
    Platform::SocketHandle socket;
    NetAddress address;
};

uint32_t MillisecondsUntil(Clock::time_point when, Clock::time_point now)
{
    if (when <= now)
        return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
    return static_cast<uint32_t>(std::min<long long>(left, 60000));
}

}  // namespace

TCPClient* TCPClient::ConnectToFirst(const std::vector<NetAddress>& addresses, uint32_t limit)
{
    const std::vector<NetAddress> ordered = InterleaveFamilies(addresses);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limit);
    Clock::time_point nextAttempt = Clock::now();
    size_t next = 0;
    std::vector<Attempt> pending;
    std::optional<Attempt> winner;

    while (!winner) {
        Clock::time_point now = Clock::now();
        if (now >= end)
            break;
        if (next < ordered.size() && now >= nextAttempt) {
            const NetAddress& address = ordered[next++];
            if (address.port == 0) {
                LogError("Cannot connect to port 0.\n");
                continue;
            }
            const Platform::SocketHandle socket = OpenSocket(address.family);
            if (socket == Platform::invalidSocket)
                continue;
            Platform::SetBlocking(socket, false);
            switch (Platform::StartConnect(socket, address.ToSocketAddress())) {
            case Platform::ConnectProgress::Connected:
                winner = Attempt{socket, address};
                continue;
            case Platform::ConnectProgress::Failed:
                ReportConnectFailure(address, Platform::LastSocketError());
                Platform::CloseSocket(socket);
                nextAttempt = now;  // the next one at once
                continue;
            case Platform::ConnectProgress::Pending:
                pending.push_back({socket, address});
                nextAttempt = now + std::chrono::milliseconds(attemptDelayMilliseconds);
                break;
            }
        }
        if (pending.empty() && next >= ordered.size())
            break;

        // In slices: a request to end the program that comes just before a
        // wait begins is seen at the next one.
        uint32_t wait = std::min(MillisecondsUntil(end, now), waitSliceMilliseconds);
        if (next < ordered.size())
            wait = std::min(wait, MillisecondsUntil(nextAttempt, now));
        std::vector<Platform::SocketHandle> sockets;
        for (const Attempt& attempt : pending)
            sockets.push_back(attempt.socket);
        std::vector<Platform::ConnectProgress> progress;
        std::vector<int32_t> errors;
        if (sockets.empty())
            continue;  // nothing to wait for: the next attempt is due now
        if (!Platform::WaitForConnects(sockets, wait, progress, errors))
            break;  // asked to end: every attempt is closed below
        std::vector<Attempt> stillPending;
        for (size_t index = 0; index < pending.size(); ++index) {
            if (progress[index] == Platform::ConnectProgress::Connected && !winner) {
                winner = pending[index];
            } else if (progress[index] == Platform::ConnectProgress::Failed) {
                ReportConnectFailure(pending[index].address, errors[index]);
                Platform::CloseSocket(pending[index].socket);
                nextAttempt = Clock::now();
            } else {
                stillPending.push_back(pending[index]);
            }
        }
        pending = stillPending;
    }

    for (const Attempt& attempt : pending) {
        if (!winner && Clock::now() >= end)
            ReportConnectFailure(attempt.address, Platform::SocketError::timedOut);
        Platform::CloseSocket(attempt.socket);
    }
    if (!winner)
        return nullptr;
    Platform::SetBlocking(winner->socket, true);
    return Connected(winner->socket, winner->address, 0);
}

}  // namespace KLYX

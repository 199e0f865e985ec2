#pragma once
// Shared pieces of the network tests: loopback addresses, free ports and byte
// patterns. Every socket in these tests stays on 127.0.0.1, or on ::1 where
// the loopback has IPv6.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace SocketTestSupport {

constexpr uint32_t loopback = 0x7F000001;

// A port that was free a moment ago: the system picks it for a socket that is
// closed again at once.
inline uint16_t FreePort(bool stream)
{
    const KLYX::Platform::SocketHandle socket =
        stream ? KLYX::Platform::OpenStreamSocket() : KLYX::Platform::OpenDatagramSocket();
    uint16_t port = 0;
    if (socket != KLYX::Platform::invalidSocket && KLYX::Platform::BindSocket(socket, loopback, 0))
        KLYX::Platform::GetLocalPort(socket, port);
    KLYX::Platform::CloseSocket(socket);
    return port;
}

inline KLYX::NetAddress Loopback(uint16_t port)
{
    return KLYX::NetAddress("127.0.0.1", port);
}

// ::1 with a port.
inline KLYX::NetAddress Loopback6(uint16_t port)
{
    return KLYX::NetAddress("::1", port);
}

// Whether the loopback has IPv6: a datagram socket can be bound to ::1.
// Systems and containers without IPv6 have none, and the tests that need it
// skip.
inline bool LoopbackHasIPv6()
{
    const KLYX::Platform::SocketHandle socket = KLYX::Platform::OpenDatagramSocket(KLYX::Platform::AddressFamily::IPv6);
    if (socket == KLYX::Platform::invalidSocket)
        return false;
    KLYX::Platform::SocketAddress address;
    address.family = KLYX::Platform::AddressFamily::IPv6;
    address.ipv6[15] = 1;
    const bool bound = KLYX::Platform::BindSocket(socket, address);
    KLYX::Platform::CloseSocket(socket);
    return bound;
}

// Makes a listening socket on 127.0.0.1 drop every further connection request
// without an answer: its queue is cut to the least the system allows and
// filled with connections of its own, which nobody accepts. The caller closes
// the fillers it gets back, and accepts nothing while they are queued.
inline std::vector<KLYX::Platform::SocketHandle> FillListenQueue(KLYX::Platform::SocketHandle listener)
{
    namespace Platform = KLYX::Platform;
    uint16_t port = 0;
    Platform::GetLocalPort(listener, port);
    Platform::ListenOnSocket(listener, 0);
    std::vector<Platform::SocketHandle> fillers;
    for (int count = 0; count < 4; ++count) {
        const Platform::SocketHandle filler = Platform::OpenStreamSocket();
        Platform::SetBlocking(filler, false);
        Platform::ConnectSocket(filler, loopback, port);
        fillers.push_back(filler);
    }
    return fillers;
}

// A loopback listener that never accepts, with its queue already full: the
// system drops every further connection request without an answer.
class DroppingListener {
public:
    DroppingListener() : listener(KLYX::Platform::OpenStreamSocket())
    {
        KLYX::Platform::BindSocket(listener, loopback, 0);
        KLYX::Platform::GetLocalPort(listener, port);
        queued = FillListenQueue(listener);
    }
    ~DroppingListener()
    {
        for (KLYX::Platform::SocketHandle filler : queued)
            KLYX::Platform::CloseSocket(filler);
        KLYX::Platform::CloseSocket(listener);
    }
    DroppingListener(const DroppingListener&) = delete;
    DroppingListener& operator=(const DroppingListener&) = delete;

    uint16_t port = 0;

private:
    KLYX::Platform::SocketHandle listener;
    std::vector<KLYX::Platform::SocketHandle> queued;
};

// count bytes counting up from first, so order and origin show in a mismatch.
inline std::vector<uint8_t> Pattern(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(first + index);
    return bytes;
}

}  // namespace SocketTestSupport

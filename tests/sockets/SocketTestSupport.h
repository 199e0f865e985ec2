#pragma once
// Shared pieces of the network tests: loopback addresses, free ports and byte
// patterns. Every socket in these tests stays on 127.0.0.1.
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

// count bytes counting up from first, so order and origin show in a mismatch.
inline std::vector<uint8_t> Pattern(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<uint8_t>(first + index);
    return bytes;
}

}  // namespace SocketTestSupport

#pragma once
// A UDP socket bound to a local port. Made by Create, released by Close.
// Receives never block; sends block until the datagram is handed to the system.
//
// Threads: Create without openPort from any thread; with it, and Close of such
// a socket, on the thread that runs the router operations (see Gateway.h). A
// socket is used by one thread at a time; nothing is locked.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace KLYX {

class UDPClient {
public:
    // Port 0 binds any free port. openPort opens the port from outside as
    // TCPServer::Listen does, for UDP: router search, then a mapping or, with
    // no router or a refusal, one datagram to UDPNinjasTarget; Close then
    // asks a router that was found to remove the mapping.
    static UDPClient* Create(uint16_t port, bool allowBroadcast, bool openPort);

    bool Send(const NetAddress& to, const void* data, int32_t length);
    // Appends one waiting datagram to out; false when none is waiting.
    bool Receive(std::vector<uint8_t>& out, NetAddress* sender = nullptr);
    void Close();  // deletes this

    uint16_t Port() const { return port; }

    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

private:
    UDPClient(Platform::SocketHandle socket, uint16_t port, bool mapped);
    ~UDPClient() = default;

    bool SetBlocking(bool flag);

    Platform::SocketHandle socket;
    uint16_t port;
    bool mapped;
    bool blocking = true;
};

}  // namespace KLYX

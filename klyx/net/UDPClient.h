#pragma once
// A UDP socket bound to a local port. Made by Create (or by Open and Bind),
// released by Close. Receives never block; sends block until the datagram is
// handed to the system. Only the socket: making the port reachable from the
// internet is up to the caller (PortOpening.h).
//
// Threads: any thread. A socket is used by one thread at a time; nothing is
// locked.
#include "klyx/net/NetAddress.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace KLYX {

class UDPClient {
public:
    // Port 0 binds any free port. Null (with a message in the error log) when
    // the socket cannot be made or bound.
    static UDPClient* Create(uint16_t port, bool allowBroadcast);

    // Create in its steps, for a caller with work to do between them. Open
    // makes the socket (null, with a message, when it cannot); Bind is false,
    // with a message, when the port cannot be bound, and the caller then
    // closes the client. Port() is the bound port once Bind has succeeded.
    static UDPClient* Open(bool allowBroadcast,
                           Platform::AddressFamily family = Platform::AddressFamily::IPv4);
    bool Bind(uint16_t port);
    // Binds to one of this machine's addresses (and its port, 0 for any), so
    // that datagrams leave from that address.
    bool Bind(const NetAddress& local);

    // Takes datagrams from this address and port alone from now on, and lets
    // the system tell when nothing there takes them: a peer whose port is
    // closed answers with an ICMP "port unreachable", after which a Receive
    // fails with PeerRefused true. Sends may still name the peer. False when
    // the system refuses (quietly: the socket is then as before).
    bool ConnectTo(const NetAddress& peer);

    bool Send(const NetAddress& to, const void* data, int32_t length);
    // Appends one waiting datagram to out; false when none is waiting.
    bool Receive(std::vector<uint8_t>& out, NetAddress* sender = nullptr);
    // The last Receive failed because the connected peer refused what was sent.
    bool PeerRefused() const { return peerRefused; }
    void Close();  // deletes this

    uint16_t Port() const { return port; }

    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

private:
    explicit UDPClient(Platform::SocketHandle socket);
    ~UDPClient() = default;

    bool SetBlocking(bool flag);

    Platform::SocketHandle socket;
    uint16_t port = 0;
    bool blocking = true;
    bool peerRefused = false;
    Platform::AddressFamily family = Platform::AddressFamily::IPv4;
};

}  // namespace KLYX

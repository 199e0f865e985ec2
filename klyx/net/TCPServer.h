#pragma once
// A listening TCP port. Made by Listen, released by Close. Accept never blocks.
//
// Threads: Listen and Close between FrameworkInit and FrameworkShutdown, on
// the thread that runs the router operations (Gateway.h); one thread at a
// time per server. LocalAddressOf from any thread on an open connection.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>

namespace KLYX {

class TCPClient;

class TCPServer {
public:
    // Null (with a message in the error log) when the port cannot be opened.
    // Before binding it also opens the port from outside, which can take many
    // seconds: it searches for the home router (DiscoverGateway; only the
    // first call of the process searches) and asks it to forward this TCP port
    // to this machine, with no lease limit; with no router, or a refusal, it
    // connects from the port to TCPNinjasHost (a name lookup, then a connect
    // of at most 2 s) and sends one zero byte. Failures there are only
    // logged. When the bind then fails, a mapping that was made stays.
    // Whatever the router does, the search takes at most about 10.5 s, the
    // mapping 6 s and the probe's connect 2 s.
    static TCPServer* Listen(uint16_t port);

    // The next waiting connection, or null when nobody is waiting.
    TCPClient* Accept();
    // When a router was found, asks it to remove this port's mapping, even if
    // Listen's request failed (at most 3 s, for the connect); then closes the
    // port and deletes this.
    void Close();

    uint16_t Port() const { return port; }

    // This machine's address on an open connection, as dotted text: the
    // address the peer sees. Empty when the system cannot tell. Kept here, as
    // the one class that shares the connection's socket.
    static std::string LocalAddressOf(const TCPClient& connection);

    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

private:
    TCPServer(Platform::SocketHandle socket, uint16_t port);
    ~TCPServer() = default;

    Platform::SocketHandle socket;
    uint16_t port;
    bool mapped = false;  // a router port mapping may exist and is removed on Close
};

}  // namespace KLYX

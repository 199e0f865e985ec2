#pragma once
// A listening TCP port. Made by Listen (or by Open, Bind and StartListening),
// released by Close. Accept never blocks. Only the socket: making the port
// reachable from the internet is up to the caller (PortOpening.h).
//
// Threads: one thread at a time per server.
#include "klyx/platform/Sockets.h"

#include <cstdint>

namespace KLYX {

class TCPClient;

class TCPServer {
public:
    // Null (with a message in the error log) when the port cannot be opened.
    static TCPServer* Listen(uint16_t port);

    // Listen in its steps, for a caller with work to do between them. Open
    // makes the socket (null, with a message, for port 0 or when there is no
    // socket); Bind and StartListening are false, with a message, when the
    // step fails, and the caller then closes the server.
    static TCPServer* Open(uint16_t port);
    bool Bind();
    bool StartListening();

    // The next waiting connection, or null when nobody is waiting.
    TCPClient* Accept();
    void Close();  // closes the port and deletes this

    uint16_t Port() const { return port; }

    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

private:
    TCPServer(Platform::SocketHandle socket, uint16_t port);
    ~TCPServer() = default;

    Platform::SocketHandle socket;
    uint16_t port;
};

}  // namespace KLYX

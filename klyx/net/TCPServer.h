#pragma once
// A listening TCP port. Made by Listen, released by Close. Accept never blocks.
#include "klyx/platform/Sockets.h"

#include <cstdint>

namespace KLYX {

class TCPClient;

class TCPServer {
public:
    // Null (with a message in the error log) when the port cannot be opened.
    static TCPServer* Listen(uint16_t port);

    // The next waiting connection, or null when nobody is waiting.
    TCPClient* Accept();
    void Close();  // deletes this

    uint16_t Port() const { return port; }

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

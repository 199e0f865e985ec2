#pragma once
// A listening TCP port. Made by Listen, released by Close. Accept never blocks.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>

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

#pragma once
// A listening TCP port, on IPv6 and IPv4 alike where the system has both.
// Made by Listen (or by Open, Bind and StartListening), released by Close.
// Accept never blocks. Only the sockets: making the port reachable from the
// internet is up to the caller (PortOpening.h).
//
// Threads: one thread at a time per server.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <vector>

namespace KLYX {

class TCPClient;

// Which sockets a server listens with. DualStack is one IPv6 socket that takes
// IPv4 too; where the system refuses that, it becomes SeparateSockets (an
// IPv6 socket and an IPv4 one), and where the system has no IPv6, IPv4Only.
// The other two are there to be asked for by tests.
enum class ListeningSockets { DualStack, SeparateSockets, IPv4Only };

class TCPServer {
public:
    // Null (with a message in the error log) when the port cannot be opened.
    static TCPServer* Listen(uint16_t port, ListeningSockets wanted = ListeningSockets::DualStack);

    // Listen in its steps, for a caller with work to do between them. Open
    // makes the sockets (null, with a message, for port 0 or when there is no
    // socket); Bind and StartListening are false, with a message, when the
    // step fails, and the caller then closes the server. An IPv6 socket that
    // cannot be bound for any reason but the port being taken is dropped,
    // quietly: the server listens on IPv4 alone, as on a system without IPv6.
    static TCPServer* Open(uint16_t port, ListeningSockets wanted = ListeningSockets::DualStack);
    bool Bind();
    bool StartListening();

    // The next waiting connection, or null when nobody is waiting. With two
    // sockets, each call looks at the other one first, so that a flood on one
    // family cannot keep the other waiting.
    TCPClient* Accept();
    void Close();  // closes the port and deletes this

    uint16_t Port() const { return port; }
    ListeningSockets Sockets() const { return kind; }

    TCPServer(const TCPServer&) = delete;
    TCPServer& operator=(const TCPServer&) = delete;

private:
    struct Listener {
        Platform::SocketHandle socket;
        Platform::AddressFamily family;
    };

    TCPServer(std::vector<Listener> listeners, uint16_t port, ListeningSockets kind);
    ~TCPServer() = default;

    std::vector<Listener> listeners;
    uint16_t port;
    ListeningSockets kind;
    size_t acceptFirst = 0;
};

}  // namespace KLYX

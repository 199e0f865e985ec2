/*
 * Opens a TCP port on one or two listening sockets and hands out the connections that arrive on
 * them. Listen runs Open, Bind and StartListening in that order and closes the server when either
 * of the last two fails. The steps share the listener list and the kind: Open fills both, Bind may
 * drop or replace an IPv6 entry and lower the kind to match, and Accept then takes turns over what
 * is left.
 */
#include "klyx/net/TCPServer.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"

namespace KLYX {

namespace {

constexpr int32_t listenBacklog = 64;

using Platform::AddressFamily;

// An IPv6 socket, set to take IPv4 as well or not; invalidSocket, quietly,
// when the system has no IPv6 or will not take both on one socket.
Platform::SocketHandle OpenIPv6Socket(bool alsoIPv4)
{
    const Platform::SocketHandle socket = Platform::OpenStreamSocket(AddressFamily::IPv6);
    if (socket == Platform::invalidSocket)
        return socket;
    // Windows makes IPv6 sockets IPv6-only unless told otherwise; every
    // system is told, so that all behave alike.
    if (!Platform::SetIPv6Only(socket, !alsoIPv4)) {
        Platform::CloseSocket(socket);
        return Platform::invalidSocket;
    }
    // Has to come before Bind: address reuse set on a socket already bound does not help that
    // bind.
    Platform::SetReuseAddress(socket, true);
    return socket;
}

}  // namespace

// Takes over the sockets in the list. The default destructor closes none of them, so a server has
// to end through Close.
TCPServer::TCPServer(std::vector<Listener> listeners, uint16_t port, ListeningSockets kind)
    : listeners(std::move(listeners)), port(port), kind(kind)
{
}

TCPServer* TCPServer::Listen(uint16_t port, ListeningSockets wanted)
{
    TCPServer* server = Open(port, wanted);
    if (!server)
        return nullptr;
    if (!server->Bind() || !server->StartListening()) {
        server->Close();
        return nullptr;
    }
    return server;
}

TCPServer* TCPServer::Open(uint16_t port, ListeningSockets wanted)
{
    if (port == 0) {
        LogError("Cannot liston on port 0.\n");
        return nullptr;
    }
    std::vector<Listener> listeners;
    ListeningSockets kind = ListeningSockets::IPv4Only;
    if (wanted == ListeningSockets::DualStack) {
        const Platform::SocketHandle both = OpenIPv6Socket(true);
        if (both != Platform::invalidSocket) {
            listeners.push_back({both, AddressFamily::IPv6});
            kind = ListeningSockets::DualStack;
        }
    }
    // Reached with an empty list when separate sockets were asked for or the dual-stack try
    // failed. Without IPv6 both tries fail, kind stays IPv4Only, and the IPv4 socket below becomes
    // the only listener.
    if (listeners.empty() && wanted != ListeningSockets::IPv4Only) {
        const Platform::SocketHandle ipv6 = OpenIPv6Socket(false);
        if (ipv6 != Platform::invalidSocket) {
            listeners.push_back({ipv6, AddressFamily::IPv6});
            kind = ListeningSockets::SeparateSockets;
        }
    }
    if (kind != ListeningSockets::DualStack) {
        const Platform::SocketHandle ipv4 = TCPClient::OpenSocket(AddressFamily::IPv4);
        if (ipv4 == Platform::invalidSocket) {
            // No server owns these sockets yet, so an IPv6 one opened above would leak.
            for (const Listener& listener : listeners)
                Platform::CloseSocket(listener.socket);
            return nullptr;
        }
        listeners.push_back({ipv4, AddressFamily::IPv4});
    }
    return new TCPServer(std::move(listeners), port, kind);
}

bool TCPServer::Bind()
{
    // The index moves on only after a successful bind. When an entry is erased, the next one
    // slides into its place: a refused dual-stack socket leaves the list empty, the new IPv4
    // socket lands at index 0, and the next turn binds it. An IPv4 failure returns, so the loop
    // ends.
    for (size_t index = 0; index < listeners.size();) {
        Platform::SocketAddress any;
        any.family = listeners[index].family;
        any.port = port;
        if (Platform::BindSocket(listeners[index].socket, any)) {
            ++index;
            continue;
        }
        const bool taken = Platform::LastSocketError() == Platform::SocketError::addressInUse;
        if (listeners[index].family == AddressFamily::IPv4 || taken) {
            LogError("Failed to bind to port ", port, ": ", GetNetErrorText(), "\n");
            return false;
        }
        // IPv6 present but unusable here (switched off, say): IPv4 alone.
        Platform::CloseSocket(listeners[index].socket);
        // Erased once closed, or Close would close the same handle again.
        listeners.erase(listeners.begin() + static_cast<std::ptrdiff_t>(index));
        // With separate sockets the list already holds an IPv4 entry; only the dual-stack socket
        // needs a replacement.
        if (kind == ListeningSockets::DualStack) {
            const Platform::SocketHandle ipv4 = TCPClient::OpenSocket(AddressFamily::IPv4);
            if (ipv4 == Platform::invalidSocket)
                return false;
            listeners.push_back({ipv4, AddressFamily::IPv4});
        }
        kind = ListeningSockets::IPv4Only;
    }
    return true;
}

bool TCPServer::StartListening()
{
    for (const Listener& listener : listeners) {
        if (!Platform::ListenOnSocket(listener.socket, listenBacklog)) {
            LogError("Failed to listen on the socket: ", GetNetErrorText(), "\n");
            return false;
        }
        if (!Platform::SetBlocking(listener.socket, false))
            LogError("Failed to set socket nonblocking mode.\n");
    }
    return true;
}

TCPClient* TCPServer::Accept()
{
    // With two listeners and acceptFirst 0, a connection taken from listener 0 sets acceptFirst to
    // 1, so the next call tries 1 and then 0. When nobody is waiting, acceptFirst stays as it was.
    for (size_t tried = 0; tried < listeners.size(); ++tried) {
        const size_t index = (acceptFirst + tried) % listeners.size();
        Platform::SocketAddress peer;
        const Platform::SocketHandle accepted = Platform::AcceptSocket(listeners[index].socket, peer);
        if (accepted == Platform::invalidSocket)
            continue;
        acceptFirst = (index + 1) % listeners.size();

        TCPClient* client = new TCPClient(accepted, NetAddress::FromSocketAddress(peer), port);
        if (!Platform::SetBlocking(accepted, false))
            LogError("Failed to set new client socket to nonblocking mode.\n");
        client->SendSmallWritesAtOnce(true);
        TCPClient::LimitSendTime(accepted);
        return client;
    }
    return nullptr;
}

// Also ends a server whose Bind or StartListening failed: it closes whatever listeners remain,
// even none.
void TCPServer::Close()
{
    for (const Listener& listener : listeners) {
        Platform::SetBlocking(listener.socket, true);
        Platform::CloseSocket(listener.socket);
    }
    delete this;
}

}  // namespace KLYX

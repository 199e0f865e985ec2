#include "klyx/net/TCPServer.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"

namespace KLYX {

namespace {

constexpr int32_t listenBacklog = 64;

}  // namespace

TCPServer::TCPServer(Platform::SocketHandle socket, uint16_t port) : socket(socket), port(port) {}

TCPServer* TCPServer::Listen(uint16_t port)
{
    TCPServer* server = Open(port);
    if (!server)
        return nullptr;
    if (!server->Bind() || !server->StartListening()) {
        server->Close();
        return nullptr;
    }
    return server;
}

TCPServer* TCPServer::Open(uint16_t port)
{
    if (port == 0) {
        LogError("Cannot liston on port 0.\n");
        return nullptr;
    }
    const Platform::SocketHandle socket = TCPClient::OpenSocket();
    if (socket == Platform::invalidSocket)
        return nullptr;
    return new TCPServer(socket, port);
}

bool TCPServer::Bind()
{
    if (Platform::BindSocket(socket, 0, port))
        return true;
    LogError("Failed to bind to port ", port, ": ", GetNetErrorText(), "\n");
    return false;
}

bool TCPServer::StartListening()
{
    if (!Platform::ListenOnSocket(socket, listenBacklog)) {
        LogError("Failed to listen on the socket: ", GetNetErrorText(), "\n");
        return false;
    }
    if (!Platform::SetBlocking(socket, false))
        LogError("Failed to set socket nonblocking mode.\n");
    return true;
}

TCPClient* TCPServer::Accept()
{
    uint32_t peerIp = 0;
    uint16_t peerPort = 0;
    const Platform::SocketHandle accepted = Platform::AcceptSocket(socket, peerIp, peerPort);
    if (accepted == Platform::invalidSocket)
        return nullptr;

    NetAddress remote;
    remote.ip = peerIp;
    remote.SetFromText(remote.GetIPText());
    remote.port = peerPort;

    TCPClient* client = new TCPClient(accepted, remote, port);
    if (!Platform::SetBlocking(accepted, false))
        LogError("Failed to set new client socket to nonblocking mode.\n");
    client->SendSmallWritesAtOnce(true);
    TCPClient::LimitSendTime(accepted);
    return client;
}

void TCPServer::Close()
{
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX

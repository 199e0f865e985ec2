#include "klyx/net/TCPServer.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/net/Gateway.h"
#include "klyx/net/NetAddress.h"
#include "klyx/net/TCPClient.h"

namespace KLYX {

namespace {

constexpr int32_t listenBacklog = 64;

}  // namespace

TCPServer::TCPServer(Platform::SocketHandle socket, uint16_t port) : socket(socket), port(port) {}

TCPServer* TCPServer::Listen(uint16_t port)
{
    if (port == 0) {
        LogError("Cannot liston on port 0.\n");
        return nullptr;
    }
    const Platform::SocketHandle socket = Platform::OpenStreamSocket();
    if (socket == Platform::invalidSocket) {
        LogError("Failed to create socket for tcp client.\n");
        return nullptr;
    }
    Platform::SetReuseAddress(socket, true);

    if (!DiscoverGateway() || !AddPortMapping(GatewayProtocol::TCP, port))
        RunTCPNinjas(port);

    if (!Platform::BindSocket(socket, 0, port)) {
        LogError("Failed to bind to port ", port, ": ", GetNetErrorText(), "\n");
        Platform::CloseSocket(socket);
        return nullptr;
    }
    TCPServer* server = new TCPServer(socket, port);
    server->mapped = true;

    if (!Platform::ListenOnSocket(socket, listenBacklog)) {
        LogError("Failed to listen on the socket: ", GetNetErrorText(), "\n");
        server->Close();
        return nullptr;
    }
    if (!Platform::SetBlocking(socket, false))
        LogError("Failed to set socket nonblocking mode.\n");
    return server;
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

std::string TCPServer::LocalAddressOf(const TCPClient& connection)
{
    NetAddress local;
    if (!Platform::GetLocalAddress(connection.socket, local.ip))
        return "";
    return local.GetIPText();
}

void TCPServer::Close()
{
    if (mapped && DiscoverGateway())
        DeletePortMapping(GatewayProtocol::TCP, port);
    Platform::SetBlocking(socket, true);
    Platform::CloseSocket(socket);
    delete this;
}

}  // namespace KLYX

/*
 * Ties a socket's life to the router's port mapping: the port is opened while the socket is being
 * made, and the mapping is removed just before the socket is closed. Sockets from ListenOnOpenPort
 * and CreateOnOpenPort therefore belong with CloseOpenPort; closing them directly would skip the
 * removal.
 */
#include "klyx/net/PortOpening.h"

#include "klyx/net/TCPServer.h"
#include "klyx/net/UDPClient.h"

namespace KLYX {

void OpenRouterPort(GatewayProtocol protocol, uint16_t port)
{
    // A mapping is requested only once a router is found; failure of either step falls through to
    // the probe.
    if (DiscoverGateway() && AddPortMapping(protocol, port))
        return;
    if (protocol == GatewayProtocol::TCP)
        RunTCPNinjas(port);
    else
        RunUDPNinjas(port);
}

void CloseRouterPort(GatewayProtocol protocol, uint16_t port)
{
    if (DiscoverGateway())
        DeletePortMapping(protocol, port);
}

TCPServer* ListenOnOpenPort(uint16_t port)
{
    TCPServer* server = TCPServer::Open(port);
    if (!server)
        return nullptr;
    // Before the bind: a probe binds the very port for a moment.
    OpenRouterPort(GatewayProtocol::TCP, port);
    if (!server->Bind()) {
        server->Close();
        return nullptr;
    }
    if (!server->StartListening()) {
        CloseOpenPort(server);
        return nullptr;
    }
    return server;
}

void CloseOpenPort(TCPServer* server)
{
    // The port number comes from the server itself, so this has to precede the close.
    CloseRouterPort(GatewayProtocol::TCP, server->Port());
    server->Close();
}

UDPClient* CreateOnOpenPort(uint16_t port, bool allowBroadcast)
{
    UDPClient* client = UDPClient::Open(allowBroadcast);
    if (!client)
        return nullptr;
    if (port != 0)
        OpenRouterPort(GatewayProtocol::UDP, port);
    if (!client->Bind(port)) {
        client->Close();
        return nullptr;
    }
    // A port the system chose can only be opened once it is known.
    if (port == 0)
        OpenRouterPort(GatewayProtocol::UDP, client->Port());
    return client;
}

void CloseOpenPort(UDPClient* client)
{
    CloseRouterPort(GatewayProtocol::UDP, client->Port());
    client->Close();
}

}  // namespace KLYX

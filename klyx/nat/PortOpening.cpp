#include "klyx/nat/PortOpening.h"

#include "klyx/net/TCPServer.h"
#include "klyx/net/UDPClient.h"

namespace KLYX {

OpenedPort OpenRouterPort(GatewayProtocol protocol, uint16_t port, const RouterDeadline& deadline)
{
    OpenedPort opened{protocol, port, std::nullopt};
    if (DiscoverGateway(deadline) && AddPortMapping(protocol, port, deadline)) {
        opened.upnpMapped = true;
        return opened;
    }
    opened.natMapping = RequestNatMapping(protocol, port, deadline);
    if (opened.natMapping)
        return opened;
    if (protocol == GatewayProtocol::TCP)
        RunTCPNinjas(port, deadline);
    else
        RunUDPNinjas(port);
    return opened;
}

void RenewRouterPort(OpenedPort& opened)
{
    if (opened.natMapping)
        RenewNatMappingIfDue(*opened.natMapping);
}

void CloseRouterPort(const OpenedPort& opened)
{
    if (DiscoverGateway())
        DeletePortMapping(opened.protocol, opened.port);
    if (opened.natMapping)
        DeleteNatMapping(*opened.natMapping);
}

TCPServer* ListenOnOpenPort(uint16_t port, OpenedPort& opened, const RouterDeadline& deadline)
{
    opened = OpenedPort{GatewayProtocol::TCP, port, std::nullopt};
    TCPServer* server = TCPServer::Open(port);
    if (!server)
        return nullptr;
    // Before the bind: a probe binds the very port for a moment.
    opened = OpenRouterPort(GatewayProtocol::TCP, port, deadline);
    if (!server->Bind()) {
        server->Close();
        return nullptr;
    }
    if (!server->StartListening()) {
        CloseOpenPort(server, opened);
        return nullptr;
    }
    return server;
}

void CloseOpenPort(TCPServer* server, const OpenedPort& opened)
{
    CloseRouterPort(opened);
    server->Close();
}

UDPClient* CreateOnOpenPort(uint16_t port, bool allowBroadcast, OpenedPort& opened, const RouterDeadline& deadline)
{
    opened = OpenedPort{GatewayProtocol::UDP, port, std::nullopt};
    UDPClient* client = UDPClient::Open(allowBroadcast);
    if (!client)
        return nullptr;
    if (port != 0)
        opened = OpenRouterPort(GatewayProtocol::UDP, port, deadline);
    if (!client->Bind(port)) {
        client->Close();
        return nullptr;
    }
    // A port the system chose can only be opened once it is known.
    if (port == 0)
        opened = OpenRouterPort(GatewayProtocol::UDP, client->Port(), deadline);
    return client;
}

void CloseOpenPort(UDPClient* client, const OpenedPort& opened)
{
    CloseRouterPort(opened);
    client->Close();
}

}  // namespace KLYX

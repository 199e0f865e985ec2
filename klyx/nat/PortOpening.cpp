/*
 * Ties the life of a TCP or UDP socket to what the routers grant for its port. The creating
 * functions make the socket, have OpenRouterPort ask the routers, normally before the bind, and
 * the closing ones undo the grants before the socket. OpenedPort carries the grants between these
 * steps, so the caller keeps it and hands the same one to renewal and closing.
 */
#include "klyx/nat/PortOpening.h"

#include "klyx/net/TCPServer.h"
#include "klyx/net/UDPClient.h"

namespace KLYX {

namespace {

// A port before any router was asked.
OpenedPort Unopened(GatewayProtocol protocol, uint16_t port)
{
    OpenedPort opened;
    opened.protocol = protocol;
    opened.port = port;
    return opened;
}

// The IPv4 steps: a UPnP mapping, else PCP or NAT-PMP, else the probe.
void OpenIPv4(OpenedPort& opened, const RouterDeadline& deadline)
{
    if (DiscoverGateway(deadline) && AddPortMapping(opened.protocol, opened.port, deadline)) {
        opened.upnpMapped = true;
        return;
    }
    opened.natMapping = RequestNatMapping(opened.protocol, opened.port, deadline);
    if (opened.natMapping)
        return;
    if (opened.protocol == GatewayProtocol::TCP)
        RunTCPNinjas(opened.port, deadline);
    else
        RunUDPNinjas(opened.port);
}

}  // namespace

OpenedPort OpenRouterPort(GatewayProtocol protocol, uint16_t port, const RouterDeadline& deadline,
                          PortFamilies families)
{
    OpenedPort opened = Unopened(protocol, port);
    OpenIPv4(opened, deadline);
    // Asked whatever the IPv4 steps gave, and with the same deadline: if they used 4 s of 5, 1 s
    // is left for the pinhole.
    if (families == PortFamilies::IPv4AndIPv6)
        opened.pinhole = RequestPinhole(protocol, port, deadline);
    return opened;
}

void RenewRouterPort(OpenedPort& opened)
{
    if (opened.natMapping)
        RenewNatMappingIfDue(*opened.natMapping);
    if (opened.pinhole)
        RenewPinholeIfDue(*opened.pinhole);
}

void CloseRouterPort(const OpenedPort& opened)
{
    // Tests the gateway, not upnpMapped: a request whose reply was lost may still have left a
    // mapping in the router.
    if (DiscoverGateway())
        DeletePortMapping(opened.protocol, opened.port);
    if (opened.natMapping)
        DeleteNatMapping(*opened.natMapping);
    if (opened.pinhole)
        ClosePinhole(*opened.pinhole);
}

TCPServer* ListenOnOpenPort(uint16_t port, OpenedPort& opened, const RouterDeadline& deadline)
{
    // Clears the grants of an earlier port before the first early return, so that a null result
    // does not leave them behind.
    opened = Unopened(GatewayProtocol::TCP, port);
    TCPServer* server = TCPServer::Open(port);
    if (!server)
        return nullptr;
    const PortFamilies families =
        server->Sockets() == ListeningSockets::IPv4Only ? PortFamilies::IPv4 : PortFamilies::IPv4AndIPv6;
    // Before the bind: a probe binds the very port for a moment.
    opened = OpenRouterPort(GatewayProtocol::TCP, port, deadline, families);
    // After a failed bind `opened` keeps its grants, so the caller can still remove them with
    // CloseRouterPort.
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
    // The router goes first, while the socket still holds the port, so that forwarding can end
    // before another program is able to take it.
    CloseRouterPort(opened);
    server->Close();
}

UDPClient* CreateOnOpenPort(uint16_t port, bool allowBroadcast, OpenedPort& opened, const RouterDeadline& deadline)
{
    opened = Unopened(GatewayProtocol::UDP, port);
    UDPClient* client = UDPClient::Open(allowBroadcast);
    if (!client)
        return nullptr;
    // A fixed port is opened before the bind because the UDP probe briefly binds the same port.
    if (port != 0)
        opened = OpenRouterPort(GatewayProtocol::UDP, port, deadline);
    if (!client->Bind(port)) {
        client->Close();
        return nullptr;
    }
    // A port the system chose can only be opened once it is known. The
    // client takes IPv4 alone: no pinhole.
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

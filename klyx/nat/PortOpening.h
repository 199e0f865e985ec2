#pragma once
// Making a port that this machine listens or receives on reachable from the
// internet, for the sockets that want it: the home router is searched for
// (DiscoverGateway; only the first call of the process searches) and asked to
// forward the port to this machine, with no lease limit; with no UPnP router,
// or a refusal, the default gateway is asked by PCP or NAT-PMP, for two hours
// at a time; with no mapping at all, a probe sends one zero byte outward from
// the port, so that a NAT or firewall has seen traffic from it before the
// program waits on it. For a socket that takes IPv6 too, the router is then
// asked for a pinhole in its IPv6 firewall to this machine's global IPv6
// address (Pinhole.h), when it has one.
// Failures are only logged: the socket is made all the same.
//
// Threads: between FrameworkInit and FrameworkShutdown, on the thread that
// runs the router operations (Gateway.h).
#include "klyx/nat/Gateway.h"
#include "klyx/nat/NatMapping.h"
#include "klyx/nat/Pinhole.h"

#include <cstdint>
#include <optional>

namespace KLYX {

class TCPServer;
class UDPClient;

// What opening a port got from the router, for renewing and removing it.
struct OpenedPort {
    GatewayProtocol protocol = GatewayProtocol::TCP;
    uint16_t port = 0;
    // Granted by PCP or NAT-PMP, asked when UPnP gave no mapping.
    std::optional<NatMapping> natMapping;
    // A UPnP router took the mapping. With neither this nor natMapping, no
    // router forwards the port.
    bool upnpMapped = false;
    // The IPv6 firewall's, granted by PCP or UPnP.
    std::optional<Pinhole> pinhole;
};

// The families a port's socket takes: only for IPv6 is a pinhole worth asking.
enum class PortFamilies { IPv4, IPv4AndIPv6 };

// Searches for a UPnP router and asks it for the mapping; without one, or
// after a refusal, asks the default gateway by PCP or NAT-PMP (NatMapping.h);
// without a mapping either way, runs the probe. Then, for a port that takes
// IPv6 as well, asks for the IPv6 pinhole (RequestPinhole); without a global
// IPv6 address that sends and logs nothing. Whatever the routers do, the
// search takes at most about 10.5 s, the UPnP mapping 6 s, PCP and NAT-PMP
// about 2 s each and the TCP probe 2 s plus a name lookup; the UDP probe does
// not wait; the pinhole takes at most 2 s with PCP and 6 s more with UPnP.
// All of them together take no longer than the deadline
// (RouterDeadline.h), which the caller may share with later steps (the
// external address, say): each step gets its own limit or what is left,
// whichever is less, and a step that finds nothing left fails at once, as
// with a router that does not answer, with the same log line. A request to
// end the program (Ctrl+C) ends the step that waits within milliseconds, and
// every later one at once; what was mapped by then is in `opened` and is
// removed by CloseRouterPort as usual.
OpenedPort OpenRouterPort(GatewayProtocol protocol, uint16_t port, const RouterDeadline& deadline = {},
                          PortFamilies families = PortFamilies::IPv4);
// Keeps a PCP or NAT-PMP mapping and a pinhole alive: renews each once half
// its lifetime has passed. Call it now and then while the port is in use.
void RenewRouterPort(OpenedPort& opened);
// Removes what opening the port asked for: the UPnP mapping when a UPnP
// router was found, even if the request for it failed (at most 3 s, for the
// connect), a PCP or NAT-PMP mapping (at most 0.75 s), and the pinhole (at
// most 0.75 s with PCP, 3 s with UPnP). No removal is cut short by a request
// to end the program.
void CloseRouterPort(const OpenedPort& opened);

// TCPServer::Listen with the port opened after the socket is made and before
// it is bound; null (with a message) when the server cannot be made, and no
// router is asked when there is no socket. A server with an IPv6 socket gets
// the pinhole too. A mapping made for a port that then
// cannot be bound stays; one made for a port that then cannot listen is
// removed. `opened` tells what the routers granted. The router steps keep
// to the deadline, as OpenRouterPort says.
TCPServer* ListenOnOpenPort(uint16_t port, OpenedPort& opened, const RouterDeadline& deadline = {});
// Removes the port's mappings (CloseRouterPort), then closes the server.
void CloseOpenPort(TCPServer* server, const OpenedPort& opened);

// UDPClient::Create with the port opened before it is bound, or, for port 0,
// once the system has chosen it. A mapping made for a port that then cannot
// be bound stays.
UDPClient* CreateOnOpenPort(uint16_t port, bool allowBroadcast, OpenedPort& opened,
                            const RouterDeadline& deadline = {});
// Removes the port's mappings (CloseRouterPort), then closes the client.
void CloseOpenPort(UDPClient* client, const OpenedPort& opened);

// The probes: one zero byte outward from the local port, to TCPNinjasHost on
// port 80 or to UDPNinjasTarget on the same port (GatewayInternal.h). The TCP
// probe looks the host up (the system's lookup, which no deadline can cut
// short) and connects within 2 s and the deadline; with the deadline spent
// it does neither and logs its failure.
void RunTCPNinjas(uint16_t port, const RouterDeadline& deadline = {});
void RunUDPNinjas(uint16_t port);

}  // namespace KLYX

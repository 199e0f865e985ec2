#pragma once
// Making a port that this machine listens or receives on reachable from the
// internet, for the sockets that want it: the home router is searched for
// (DiscoverGateway; only the first call of the process searches) and asked to
// forward the port to this machine, with no lease limit; with no router, or a
// refusal, a probe sends one zero byte outward from the port, so that a NAT
// or firewall has seen traffic from it before the program waits on it.
// Failures are only logged: the socket is made all the same.
//
// Threads: between FrameworkInit and FrameworkShutdown, on the thread that
// runs the router operations (Gateway.h).
#include "klyx/net/Gateway.h"

#include <cstdint>

namespace KLYX {

class TCPServer;
class UDPClient;

// Whatever the router does, the search takes at most about 10.5 s, the
// mapping 6 s and the TCP probe 2 s plus a name lookup; the UDP probe does
// not wait.
void OpenRouterPort(GatewayProtocol protocol, uint16_t port);
// When a router was found, asks it to remove the port's mapping, even if the
// request for it failed (at most 3 s, for the connect).
void CloseRouterPort(GatewayProtocol protocol, uint16_t port);

// TCPServer::Listen with the port opened after the socket is made and before
// it is bound; null (with a message) when the server cannot be made, and no
// router is asked when there is no socket. A mapping made for a port that then
// cannot be bound stays; one made for a port that then cannot listen is
// removed.
TCPServer* ListenOnOpenPort(uint16_t port);
// Removes the port's mapping (CloseRouterPort), then closes the server.
void CloseOpenPort(TCPServer* server);

// UDPClient::Create with the port opened before it is bound, or, for port 0,
// once the system has chosen it. A mapping made for a port that then cannot
// be bound stays.
UDPClient* CreateOnOpenPort(uint16_t port, bool allowBroadcast);
// Removes the port's mapping (CloseRouterPort), then closes the client.
void CloseOpenPort(UDPClient* client);

// The probes: one zero byte outward from the local port, to TCPNinjasHost on
// port 80 or to UDPNinjasTarget on the same port (GatewayInternal.h).
void RunTCPNinjas(uint16_t port);
void RunUDPNinjas(uint16_t port);

}  // namespace KLYX

// Probes that open a port from the inside: one packet outward from the local
// port, so that a NAT or firewall has seen traffic from it before the program
// waits on it. Nobody waits for an answer.
#include "klyx/base/ErrorLog.h"
#include "klyx/nat/GatewayInternal.h"
#include "klyx/nat/PortOpening.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/UDPClient.h"

namespace KLYX {

namespace {

constexpr uint16_t webPort = 80;
// A public web host answers a connection request well within this; a router
// that drops the traffic it forwards would otherwise hold the listening step
// for the system's connect time-out. Nothing waits for the probe's effect.
constexpr double probeConnectSeconds = 2.0;
// Nothing is read back.
const uint8_t probePayload = 0;

bool SendUDPProbe(uint16_t localPort, uint16_t port)
{
    UDPClient* client = UDPClient::Create(localPort, false);
    if (!client)
        return false;
    client->Send(NetAddress(CurrentGatewaySettings().UDPNinjasTarget, port), &probePayload, 1);
    client->Close();
    return true;
}

// Null when the probe could not connect, or had no time left to try.
TCPClient* ConnectProbe(uint16_t port, const RouterDeadline& deadline)
{
    // A spent deadline does not even look the host's name up.
    if (deadline.Passed())
        return nullptr;
    NetAddress host;
    host.port = webPort;
    host.SetFromText(CurrentGatewaySettings().TCPNinjasHost);
    const NetAddress target(host.GetIPText(), host.port);
    // The lookup's time comes out of the shared deadline, not out of the
    // connect's own limit, which a slow name server must not eat.
    return ConnectWithin(target, deadline.Within(probeConnectSeconds), port);
}

}  // namespace

void RunTCPNinjas(uint16_t port, const RouterDeadline& deadline)
{
    TCPClient* client = ConnectProbe(port, deadline);
    if (!client) {
        LogError("The TCP Ninjas have failed for port ", port, "\n");
        return;
    }
    client->Send(&probePayload, 1);
    client->Close();
}

void RunUDPNinjas(uint16_t port)
{
    // A port held by a socket without address reuse still gets its datagram,
    // from a port the system chooses.
    if (!SendUDPProbe(port, port) && !SendUDPProbe(0, port))
        LogError("The UDP Ninjas have failed for port ", port, "\n");
}

}  // namespace KLYX

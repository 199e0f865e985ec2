#pragma once
// The inside of the gateway support: its settings, the state a search leaves
// behind, and the building blocks of the requests and replies. For the
// gateway code and its tests; the game uses Gateway.h.
//
// Threads: as Gateway.h; the state is written only by DiscoverGateway under
// the gateway lock.
#include "klyx/nat/Gateway.h"
#include "klyx/nat/GatewayParsers.h"
#include "klyx/nat/RouterDeadline.h"
#include "klyx/net/NetAddress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KLYX {

class TCPClient;

// Settings, read each time they are used.
struct GatewaySettings {
    std::string SSDPGroupAddress = "239.255.255.250";
    uint16_t SSDPGroupPort = 1900;
    // The public web host of the TCP probe. A ":port" suffix replaces port
    // 80, so that a stand-in on loopback can play the host without special
    // rights.
    std::string TCPNinjasHost = "www.google.com";
    // Where the UDP probe's datagram goes: an address outside the local network.
    std::string UDPNinjasTarget = "2.3.4.5";
    // The router asked for PCP and NAT-PMP mappings, as a dotted address;
    // empty: the routing table's default gateway; "0.0.0.0": none at all.
    std::string natGatewayAddress;
    uint16_t natServerPort = 5351;
    // The address an IPv6 pinhole lets traffic in to, as IPv6 text; empty:
    // this machine's global IPv6 address (LocalIPv6.h); "::": none, and no
    // pinhole is asked for.
    std::string pinholeAddress;
    // The router asked for pinholes, as IPv6 text with its zone where it is
    // link-local ("fe80::1%eth0"); empty: the routing table's IPv6 default
    // router; "::": none at all. PCP goes to it on natServerPort, UPnP on the
    // port of the gateway's description server.
    std::string ipv6GatewayAddress;
};
const GatewaySettings& CurrentGatewaySettings();
// Puts settings in place for every later search and probe (tests point them
// at stand-ins on 127.0.0.1 before anything searches or probes); returns the
// ones they replace, which the test puts back when it is done.
GatewaySettings ReplaceGatewaySettingsForTests(GatewaySettings settings);

// What the search found. Written only by DiscoverGateway, under the gateway
// lock that the start-up registry creates (StartupPriority::gatewayLock), and
// read after it has returned true; cachedExternalIP is written and read by
// the router operations' one thread alone.
struct GatewayState {
    std::atomic<bool> searched{false};  // a search has completed; never repeated
    bool found = false;
    NetAddress address;  // the description server; all requests go here
    std::string controlURL;
    std::string serviceType;
    std::string description;  // manufacturer, a blank, model name
    // The IPv6 firewall control service of the same description; empty
    // when it names none.
    std::string firewallControlURL;
    std::string firewallServiceType;
    // Empty until GetExternalIP has an answer; never asked again after that.
    std::string cachedExternalIP;
};
extern GatewayState gatewayState;

// For tests only: forgets the search, the gateway and the cached external
// address, so that the next DiscoverGateway searches anew.
void ResetGatewayForTests();

// Connects from localPort (0: a port the system chooses), within what is
// left of the deadline: a device that drops connection requests (a firewall, a crashed
// web server, a router starting up) would otherwise hold the caller for the
// system's connect time-out, minutes on some systems. Null (with the
// socket's message) when the connection failed; null at once, without a
// message or a try, when the deadline has passed.
TCPClient* ConnectWithin(const NetAddress& address, const RouterDeadline& deadline, uint16_t localPort = 0);
// The same from one of this machine's addresses (TCPClient::Connect).
TCPClient* ConnectWithin(const NetAddress& address, const RouterDeadline& deadline, const NetAddress& local);

// Building blocks, here so that tests can check them on their own. The
// readers of the router's bytes are in GatewayParsers.h.

// The actions of the WANIPConnection service, then those of the
// WANIPv6FirewallControl service (IGD version 2).
enum class GatewayAction {
    GetExternalIPAddress,
    AddPortMapping,
    DeletePortMapping,
    AddPinhole,
    UpdatePinhole,
    DeletePinhole,
};
struct GatewayRequest {
    GatewayAction action = GatewayAction::GetExternalIPAddress;
    GatewayProtocol protocol = GatewayProtocol::TCP;
    uint16_t port = 0;
    // The internal client of a mapping or a pinhole: this machine as the
    // router sees it.
    std::string localIP;
    uint32_t leaseSeconds = 0;  // a pinhole's lifetime, asked or renewed
    uint16_t uniqueID = 0;      // the pinhole renewed or removed
};
// The whole POST: HTTP header followed by the SOAP body.
std::string BuildGatewayRequest(const GatewayRequest& request, const NetAddress& gateway,
                                const std::string& controlURL, const std::string& serviceType);

// The largest reply read from a router; a longer one is judged on its start.
constexpr size_t gatewayReplyCap = 1u << 20;

// `complete` is asked about the reply once it has grown by at least
// 1/completionLookGrowth of the bytes it was last asked about, or when
// completionLookSeconds have passed since then and more bytes are there.
constexpr size_t completionLookGrowth = 8;
constexpr double completionLookSeconds = 0.025;

enum class ReplyEnd { Complete, Closed, TimedOut, Capped };
// Receives into reply until `complete` holds for the bytes so far, the peer
// closes, the deadline passes (a request to end the program included) or the
// reply reaches gatewayReplyCap. The deadline holds however fast the bytes
// keep coming. `complete` is not asked after
// every piece but as completionLookGrowth says, and once more about the bytes
// not yet judged when the peer closes or the time is over: a reply that
// trickles in costs work in proportion to its length, and one that has
// stopped growing is judged within completionLookSeconds.
ReplyEnd ReceiveGatewayReply(TCPClient& client, std::vector<uint8_t>& reply, const RouterDeadline& deadline,
                             const std::function<bool(std::string_view reply)>& complete);

}  // namespace KLYX

#pragma once
// The inside of the gateway support: its settings, the state a search leaves
// behind, and the building blocks of the requests and replies. For the
// gateway code and its tests; the game uses Gateway.h.
//
// Threads: as Gateway.h; the state is written only by DiscoverGateway under
// GatewayLock.
#include "klyx/base/MutexLock.h"
#include "klyx/net/Gateway.h"
#include "klyx/net/GatewayParsers.h"
#include "klyx/net/NetAddress.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace KLYX {

class TCPClient;

// Settings, read each time they are used. Tests point them at stand-ins on
// 127.0.0.1 before anything searches or probes.
extern std::string SSDPGroupAddress;  // "239.255.255.250"
extern uint16_t SSDPGroupPort;        // 1900
// The public web host of the TCP probe. A ":port" suffix replaces port 80, so
// that a stand-in on loopback can play the host without special rights.
extern std::string TCPNinjasHost;
// Where the UDP probe's datagram goes: an address outside the local network.
extern std::string UDPNinjasTarget;  // "2.3.4.5"

// Gateway state, written only by DiscoverGateway under GatewayLock and read
// after it has returned true.
extern std::atomic<bool> GatewaySearched;  // a search has completed; never repeated
extern bool GatewayFound;
extern NetAddress GatewayAddress;  // the description server; all requests go here
extern std::string GatewayControlURL;
extern std::string GatewayServiceType;
extern std::string GatewayDescription;  // manufacturer, a blank, model name
extern MutexLock* GatewayLock;          // exists from start-up to shutdown (StartupPriority::gatewayLock)
// Empty until GetExternalIP has an answer; never asked again after that.
extern std::string CachedExternalIP;

// For tests only: forgets the search, the gateway and the cached external
// address, so that the next DiscoverGateway searches anew.
void ResetGatewayForTests();

// Building blocks, here so that tests can check them on their own. The
// readers of the router's bytes are in GatewayParsers.h.

enum class GatewayAction { GetExternalIPAddress, AddPortMapping, DeletePortMapping };
struct GatewayRequest {
    GatewayAction action = GatewayAction::GetExternalIPAddress;
    GatewayProtocol protocol = GatewayProtocol::TCP;
    uint16_t port = 0;
    std::string localIP;  // internal client of a mapping: this machine as the router sees it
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
// closes, `seconds` pass or the reply reaches gatewayReplyCap. The deadline
// holds however fast the bytes keep coming. `complete` is not asked after
// every piece but as completionLookGrowth says, and once more about the bytes
// not yet judged when the peer closes or the time is over: a reply that
// trickles in costs work in proportion to its length, and one that has
// stopped growing is judged within completionLookSeconds.
ReplyEnd ReceiveGatewayReply(TCPClient& client, std::vector<uint8_t>& reply, double seconds,
                             const std::function<bool(std::string_view reply)>& complete);

}  // namespace KLYX

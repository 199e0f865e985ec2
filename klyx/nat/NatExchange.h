#pragma once
// What the PCP and NAT-PMP exchanges share, IPv4 mappings and IPv6 pinholes
// alike: the request sent again while no answer comes, the nonce, and when a
// renewal is due. For the router code in this folder.
//
// Threads: any one thread at a time per socket.
#include "klyx/nat/NatMappingWire.h"
#include "klyx/nat/RouterDeadline.h"
#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace KLYX {

class UDPClient;

// How long each sending waits for its answer before the next one; together
// at most natProtocolSeconds for one protocol's exchanges.
constexpr double natSendingWaits[] = {0.25, 0.5, 1.0};
constexpr double natProtocolSeconds = 2.0;
// A removal waits less: nothing but the log learns its outcome.
constexpr double natRemovalSeconds = 0.75;

// Sends the request, again after each wait without an answer, until `accept`
// takes a datagram from the router's address (its zone included) and port
// or the deadline passes. Every other datagram is dropped; none of them
// prolongs a wait. A router whose port is closed (an ICMP "port
// unreachable") ends the exchange at once. True when one was taken.
bool ExchangeWithRouter(UDPClient& socket, const NetAddress& router, const std::vector<uint8_t>& request,
                        const RouterDeadline& deadline, const std::function<bool(std::string_view datagram)>& accept);

PcpNonce NewPcpNonce();

// Whether something granted at grantedAt (a high-resolution counter) for
// lifetimeSeconds is due for renewal: once half its lifetime has passed, and
// after a failed renewal (renewalFailedAt, 0 when none failed) an eighth of
// the lifetime later, and no sooner than 30 s, as each try may hold the
// caller for a protocol's budget.
bool RenewalDue(uint64_t grantedAt, uint64_t renewalFailedAt, uint32_t lifetimeSeconds);

}  // namespace KLYX

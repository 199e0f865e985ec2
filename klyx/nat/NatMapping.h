#pragma once
// Port mappings asked of the default gateway (the router that the routing
// table names for 0.0.0.0/0) on UDP port 5351: first with PCP (RFC 6887,
// version 2, a MAP request), then, when the router answers that it does not
// speak that version or answers as a NAT-PMP router (version 0), with NAT-PMP
// (RFC 6886: the external address request, then the mapping request). Only
// answers from the gateway's address and port that match the request count;
// every other datagram is dropped. Each protocol waits at most about 2 s in
// all: a player's dialogue waits on it. Every outcome is written to the error
// log, as the UPnP steps write theirs.
//
// Threads: any one thread at a time, between FrameworkInit and
// FrameworkShutdown.
#include "klyx/nat/Gateway.h"
#include "klyx/nat/RouterDeadline.h"

#include <array>
#include <cstdint>
#include <optional>

namespace KLYX {

enum class NatMappingProtocol { PCP, NATPMP };

// What the router granted.
struct NatMapping {
    NatMappingProtocol protocol = NatMappingProtocol::PCP;
    GatewayProtocol transport = GatewayProtocol::TCP;
    uint32_t gateway = 0;  // the router's address, host byte order
    uint16_t internalPort = 0;
    uint16_t externalPort = 0;  // may differ from the internal one
    uint32_t externalIP = 0;    // host byte order; 0 when the router named no usable one
    uint32_t lifetimeSeconds = 0;
    std::array<uint8_t, 12> nonce{};  // PCP's; renewals and the deletion repeat it
    uint64_t grantedAt = 0;           // high-resolution counter when it was granted or last renewed
    uint64_t renewalFailedAt = 0;     // the counter at the last failed renewal; 0 when none failed since
};

// The lifetime asked for: two hours.
constexpr uint32_t natMappingLifetimeSeconds = 7200;

// Asks the default gateway to forward `port` (the same port suggested outside).
// None when there is no default gateway, no answer, or a refusal (each logged).
// Each sending waits 0.25 s, 0.5 s, then 1 s for its answer; PCP takes at most
// 2 s, NAT-PMP's two requests together at most 2 s more, and both no longer
// than the deadline leaves (RouterDeadline.h). Once it has passed (a request
// to end the program included), nothing more is sent, and the protocol that
// was asking logs that the router did not answer.
std::optional<NatMapping> RequestNatMapping(GatewayProtocol transport, uint16_t port,
                                            const RouterDeadline& deadline = {});

// Renews the mapping once half its lifetime has passed since it was granted:
// true when nothing was due or the router renewed it (the mapping then holds
// the new lifetime, port and address); false when the renewal failed (logged),
// the mapping kept as it was but for renewalFailedAt. A failed renewal is due
// again an eighth of the lifetime later, and no sooner than 30 s: each try
// may hold the caller for a protocol's budget. Cheap when nothing is due, so
// it may be called every frame. A request to end the program cuts a renewal
// short, as a router that does not answer would.
bool RenewNatMappingIfDue(NatMapping& mapping);

// Asks the router to remove the mapping (lifetime 0, the same nonce); waits at
// most 0.75 s for the answer, which only goes to the log. A request to end the
// program does not cut it short: Ctrl+C still removes the mapping.
void DeleteNatMapping(const NatMapping& mapping);

}  // namespace KLYX

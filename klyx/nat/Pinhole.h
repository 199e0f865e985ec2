#pragma once
// Pinholes in the router's IPv6 firewall. A machine with a global IPv6
// address needs no port forwarding, but a home router drops what comes in
// unasked on IPv6 as well; a pinhole lets one port of this machine's address
// in. Asked first with PCP (RFC 6887, a MAP request over IPv6 to the IPv6
// default router, usually its link-local address, on port 5351), then, when
// PCP gives none, with UPnP IGD version 2 (AddPinhole of the
// WANIPv6FirewallControl service that the gateway search found beside the
// port mapping service). Both requests leave from the global address itself:
// a router grants a pinhole only to the address it is for. Every outcome is
// written to the error log, as the IPv4 steps write theirs; a machine without
// a global IPv6 address asks nothing and logs nothing.
//
// Threads: any one thread at a time, between FrameworkInit and
// FrameworkShutdown; the UPnP part on the thread of the router operations
// (Gateway.h).
#include "klyx/nat/Gateway.h"
#include "klyx/nat/NatMappingWire.h"
#include "klyx/nat/RouterDeadline.h"
#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <optional>
#include <string>

namespace KLYX {

enum class PinholeProtocol { PCP, UPnP };

// What the router granted, and what renewing and closing it needs.
struct Pinhole {
    PinholeProtocol protocol = PinholeProtocol::PCP;
    GatewayProtocol transport = GatewayProtocol::TCP;
    NetAddress address;  // this machine's global address, which the pinhole lets traffic in to; port 0
    uint16_t port = 0;
    // PCP: the router and its PCP port. UPnP: the router's control address
    // and port; controlURL and serviceType are the service's.
    NetAddress router;
    std::string controlURL;
    std::string serviceType;
    uint32_t lifetimeSeconds = 0;
    PcpNonce nonce{};                    // PCP's; renewals and the closing repeat it
    Platform::IPv6Bytes externalAddress{};  // PCP's: the address the router named for it
    uint16_t uniqueID = 0;               // UPnP's
    uint64_t grantedAt = 0;              // high-resolution counter when granted or last renewed
    uint64_t renewalFailedAt = 0;        // the counter at the last failed renewal; 0 when none failed since
};

// The lifetime asked for: two hours, renewed after one.
constexpr uint32_t pinholeLifetimeSeconds = 7200;

// Asks for a pinhole for `port` to this machine's global IPv6 address: with
// PCP, then, after no answer or a refusal, with UPnP when the gateway search
// (DiscoverGateway, which searches only when no search was made yet) found an
// IPv6 firewall control service. None without a global address or an IPv6
// router (nothing sent, nothing logged), or when neither protocol granted it
// (logged). PCP takes at most 2 s (its sendings wait 0.25 s, 0.5 s, then
// 1 s), UPnP at most 6 s (the connect and the reply), both no longer than the
// deadline leaves (RouterDeadline.h); with nothing left, a protocol sends
// nothing and logs that the router did not answer.
std::optional<Pinhole> RequestPinhole(GatewayProtocol transport, uint16_t port, const RouterDeadline& deadline = {});

// Renews the pinhole once half its lifetime has passed, with the protocol
// that granted it: true when nothing was due or the router renewed it (the
// pinhole then holds the new lifetime), false when the renewal failed
// (logged), the pinhole kept as it was but for renewalFailedAt. A failed
// renewal is due again an eighth of the lifetime later, and no sooner than
// 30 s. Cheap when nothing is due, so it may be called every frame. A
// request to end the program cuts a renewal short, as a router that does not
// answer would.
bool RenewPinholeIfDue(Pinhole& pinhole);

// Asks the router to close the pinhole: PCP with lifetime 0 and the same
// nonce, waiting at most 0.75 s; a router that refuses that is asked to keep
// it for the shortest time it grants instead, within the same time. UPnP
// with DeletePinhole, at most 3 s for the connect and the reply. The outcome
// only goes to the log. A request to end the program does not cut it short:
// Ctrl+C still closes the pinhole.
void ClosePinhole(const Pinhole& pinhole);

}  // namespace KLYX

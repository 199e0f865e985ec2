#pragma once
// A router that answers PCP and NAT-PMP on a UDP port of 127.0.0.1 (or of
// ::1, for the IPv6 pinholes), as the test tells it: each request it receives is handed to the test's answerer,
// whose datagrams go back to the sender, from the router's port or from
// another one. Every wait inside is bounded.
#include "klyx/nat/NatMappingWire.h"
#include "klyx/platform/Sockets.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace GatewayTest {

using Bytes = std::vector<uint8_t>;

struct NatReply {
    Bytes bytes;
    bool fromOtherPort = false;
};
// Called for each request with its bytes and how many came before it.
using NatAnswerer = std::function<std::vector<NatReply>(const Bytes& request, size_t index)>;

class NatRouterStandIn {
public:
    // Binds and starts answering. On IPv6 the test first makes sure that the
    // loopback has it (SocketTestSupport::LoopbackHasIPv6).
    explicit NatRouterStandIn(NatAnswerer answerer,
                              KLYX::Platform::AddressFamily family = KLYX::Platform::AddressFamily::IPv4);
    ~NatRouterStandIn();
    NatRouterStandIn(const NatRouterStandIn&) = delete;
    NatRouterStandIn& operator=(const NatRouterStandIn&) = delete;

    uint16_t Port() const { return port; }
    std::vector<Bytes> Requests();

private:
    void Run();

    KLYX::Platform::SocketHandle socket;
    KLYX::Platform::SocketHandle otherSocket;
    uint16_t port = 0;
    NatAnswerer answerer;
    std::mutex mutex;
    std::vector<Bytes> requests;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// Answers as routers build them, each to the request it is given.
constexpr uint32_t externalIP = 0xCB007107;  // 203.0.113.7
Bytes PcpAnswer(const Bytes& request, uint8_t result, uint32_t lifetime, uint16_t externalPort,
                uint32_t address = externalIP);
// A PCP answer that names an IPv6 address, as a router answers a request for
// a pinhole.
Bytes PcpAnswer6(const Bytes& request, uint8_t result, uint32_t lifetime, uint16_t externalPort,
                 const KLYX::Platform::IPv6Bytes& address);
// The answer of a router that speaks NAT-PMP alone to any other version.
Bytes NatPmpUnsupportedVersion(const Bytes& request);
Bytes NatPmpAddressAnswer(uint16_t result, uint32_t address = externalIP);
Bytes NatPmpMapAnswer(const Bytes& request, uint16_t result, uint32_t lifetime, uint16_t externalPort);

// A PCP router that grants what is asked for, for `lifetime` seconds (a
// removal for 0).
NatAnswerer PcpRouter(uint32_t lifetime = 7200);
// A PCP router with an IPv6 firewall: grants the pinhole asked for, to the
// client's own address, for `lifetime` seconds (a closing for 0).
NatAnswerer PcpPinholeRouter(uint32_t lifetime = 7200);
// A NAT-PMP router that grants what is asked for; PCP requests get
// "unsupported version".
NatAnswerer NatPmpRouter(uint32_t lifetime = 7200);

}  // namespace GatewayTest

#pragma once
// The datagrams of PCP (RFC 6887, version 2, the MAP opcode) and NAT-PMP
// (RFC 6886): the requests as built, and readers of what comes back. PCP asks
// for IPv4 mappings and for IPv6 pinholes alike: the family of the client's
// address decides which. The
// readers are pure functions of the bytes and the request they answer: no
// sockets, no clock, no log. Any bytes are accepted; a datagram that is not a
// well-formed answer to that very request reads as Dropped, so that a stray
// or forged datagram can neither end nor steer an exchange.
//
// Threads: any thread, as they share nothing.
#include "klyx/nat/Gateway.h"
#include "klyx/platform/Sockets.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KLYX {

constexpr uint16_t natServerPort = 5351;  // where routers listen for both protocols
constexpr uint8_t pcpVersion = 2;
constexpr uint8_t natPmpVersion = 0;
constexpr size_t pcpMapRequestSize = 60;  // 24-byte header and 36-byte MAP payload
constexpr size_t pcpLargestMessage = 1100;

using PcpNonce = std::array<uint8_t, 12>;

// What a datagram means to the exchange that waits for it.
enum class NatAnswerKind {
    Dropped,    // not an answer to this request: keep waiting
    Granted,    // result 0
    Refused,    // any other result
    UseNatPmp,  // the router does not speak PCP version 2: ask with NAT-PMP
};

struct PcpMapRequest {
    GatewayProtocol transport = GatewayProtocol::TCP;
    uint32_t clientIP = 0;  // this machine as the router sees it, host byte order
    uint16_t internalPort = 0;
    uint16_t suggestedExternalPort = 0;
    uint32_t suggestedExternalIP = 0;  // 0: no preference
    uint32_t lifetimeSeconds = 0;      // 0 removes the mapping
    PcpNonce nonce{};
    // IPv6 asks for a pinhole in the router's firewall: the two addresses
    // below then take the place of clientIP and suggestedExternalIP, which
    // are not looked at. IPv4 addresses go out as ::ffff:a.b.c.d, IPv6 ones
    // as they are.
    Platform::AddressFamily family = Platform::AddressFamily::IPv4;
    Platform::IPv6Bytes clientIPv6{};              // the address the pinhole lets traffic in to
    Platform::IPv6Bytes suggestedExternalIPv6{};   // ::: no preference
};
std::vector<uint8_t> BuildPcpMapRequest(const PcpMapRequest& request);

struct PcpMapAnswer {
    NatAnswerKind kind = NatAnswerKind::Dropped;
    uint8_t resultCode = 0;
    uint32_t lifetimeSeconds = 0;
    uint32_t epoch = 0;
    uint16_t externalPort = 0;
    uint32_t externalIP = 0;  // host byte order; 0 for an IPv6 request
    Platform::IPv6Bytes externalIPv6{};  // an IPv6 request's; :: for an IPv4 one
};
// A PCP answer matches when it is version 2, R bit and opcode MAP, 60 to 1100
// bytes in whole words, with the request's nonce, protocol and internal port;
// a granted one also names an address of the request's family (IPv4 as
// ::ffff:a.b.c.d, IPv6 as anything else) and, unless the request removes
// the mapping, a usable address (IsUsableExternalIP; for IPv6 neither :: nor
// multicast), a port and a lifetime. An answer with result UNSUPP_VERSION
// (header only, any version) or a NAT-PMP answer to the request (version 0,
// opcode 128 + MAP, at least 8 bytes) reads as UseNatPmp, whatever the
// request's family: over IPv6 that means the router speaks no PCP that the
// program can use.
PcpMapAnswer ReadPcpMapAnswer(std::string_view datagram, const PcpMapRequest& request);

// The external address request: {version 0, opcode 0}.
std::vector<uint8_t> BuildNatPmpAddressRequest();

struct NatPmpMapRequest {
    GatewayProtocol transport = GatewayProtocol::TCP;
    uint16_t internalPort = 0;
    uint16_t suggestedExternalPort = 0;
    uint32_t lifetimeSeconds = 0;  // 0 removes the mapping
};
std::vector<uint8_t> BuildNatPmpMapRequest(const NatPmpMapRequest& request);

struct NatPmpAnswer {
    NatAnswerKind kind = NatAnswerKind::Dropped;
    uint16_t resultCode = 0;
    uint32_t epoch = 0;
    uint32_t externalIP = 0;  // the address answer's, host byte order; 0: none usable
    uint16_t externalPort = 0;  // the mapping answer's
    uint32_t lifetimeSeconds = 0;
};
// Version 0 and opcode 128 + the request's. A granted answer has exactly the
// answer's size (12 bytes for the address, 16 for a mapping) and, for a
// mapping, the request's internal port and, unless the request removes the
// mapping, an external port and a lifetime; a refusal may stop after its
// 8-byte header. Never UseNatPmp. A granted address answer that names 0.0.0.0
// or 255.255.255.255 stays granted with externalIP 0: the router has no
// address to tell, which does not keep it from mapping.
NatPmpAnswer ReadNatPmpAddressAnswer(std::string_view datagram);
NatPmpAnswer ReadNatPmpMapAnswer(std::string_view datagram, const NatPmpMapRequest& request);

// A result code as the log shows it: its name in the RFC and what it means,
// e.g. "NOT_AUTHORIZED (the router does not allow this mapping)"; codes the
// RFCs do not define read "result 99 (unknown)".
std::string PcpResultText(uint8_t code);
std::string NatPmpResultText(uint16_t code);

}  // namespace KLYX

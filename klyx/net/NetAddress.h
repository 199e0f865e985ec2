#pragma once
// Addresses of both families and the queries around them: parsing
// "host:port" and "[IPv6]:port" text, name resolution, the local address and
// subnet, and the last socket error as text.
// The socket layer is loaded by the start-up callback (priority 1000).
#include "klyx/net/AddressText.h"
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KLYX {

// An IPv4 address (family IPv4, in ip) or an IPv6 one (in ipv6, with the
// zone of a link-local address in scope), with a port.
struct NetAddress {
    uint32_t ip = 0;  // host byte order: the first dotted number is the top byte; 0 for IPv6
    uint16_t port = 0;
    std::string addressText = "0.0.0.0";
    Platform::AddressFamily family = Platform::AddressFamily::IPv4;
    Platform::IPv6Bytes ipv6{};
    uint32_t scope = 0;  // an interface index; 0 none

    NetAddress();
    explicit NetAddress(const std::string& text);
    NetAddress(const std::string& text, uint16_t port);
    static NetAddress FromSocketAddress(const Platform::SocketAddress& address);
    Platform::SocketAddress ToSocketAddress() const;

    // IPv4: "host", "host:port" or ":port"; a part that is absent keeps ip 0
    // or the port as it was. Dotted quads are parsed; anything else is looked
    // up, and a name takes its first IPv4 address, or its first IPv6 one when
    // it has none. IPv6: "2001:db8::1", "fe80::1%eth0" (a zone by interface
    // name or number, on a link-local address only), "[2001:db8::1]" or
    // "[2001:db8::1]:4523". Text that is none of these (AddressTextError says
    // why) gives 0.0.0.0, with a message.
    void SetFromText(const std::string& text);
    bool IsIPv6() const { return family == Platform::AddressFamily::IPv6; }
    // Dotted, or RFC 5952 with the zone's interface name after a "%".
    std::string GetIPText() const;
    // "a.b.c.d:port", or "[IPv6]:port".
    std::string GetIPAndPortText() const;
    bool SameHost(const NetAddress& other) const;  // family, address and zone; ports aside
};

// Why a text typed as an address cannot be one, as a line for the player
// ("Not a port number: 99999"), or empty when it can be (a name may still
// fail to resolve). Looks up nothing but the interface of a zone.
std::string AddressTextError(const std::string& text);

// Every address of a host text: the address itself when it is one, else all
// the addresses its name resolves to, of both families (the resolver's order),
// each with `port`, unless the text names a port. Empty, with a message, when
// a name resolves to nothing or the text is not an address (AddressTextError).
std::vector<NetAddress> ResolveAddressText(const std::string& text, uint16_t port);

// Whether the address is one that the internet does not route: private
// (10/8, 172.16/12, 192.168/16) or shared by a carrier's NAT (100.64/10).
bool IsPrivateOrSharedAddress(uint32_t ip);
uint32_t DnsNameToIP(const std::string& name);     // 0 when the lookup fails
// Every address of a name, both families, in the resolver's order, ports 0;
// empty, with the message DnsNameToIP writes, when the lookup fails.
std::vector<NetAddress> LookUpHost(const std::string& name);
std::string DnsIpToName(const std::string& text);  // empty when the lookup fails

// The address of this machine as dotted text; cached after the first call.
std::string GetLocalIP();
// The broadcast address of the local subnet as dotted text.
std::string GetSubnet();

// The calling thread's last socket error, with Windows Sockets codes.
std::string GetNetErrorText();
bool IsConnectionLostError();

void NetStartup();

}  // namespace KLYX

#pragma once
// IPv4 addresses and the queries around them: parsing "host:port" text, name
// resolution, the local address and subnet, and the last socket error as text.
// The socket layer is loaded by the start-up callback (priority 1000).
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KLYX {

struct NetAddress {
    uint32_t ip = 0;  // host byte order: the first dotted number is the top byte
    uint16_t port = 0;
    std::string addressText = "0.0.0.0";

    NetAddress();
    explicit NetAddress(const std::string& text);
    NetAddress(const std::string& text, uint16_t port);

    // "host", "host:port" or ":port"; a part that is absent keeps ip 0 or the
    // port as it was. Dotted quads are parsed, anything else is looked up.
    void SetFromText(const std::string& text);
    std::string GetIPText() const;
    std::string GetIPAndPortText() const;
};

// The pure part of reading address text: "host", "host:port" or ":port"
// split at the first colon (later colons are dropped from the port), the
// dotted-quad test and the numbers.
struct AddressTextParts {
    std::string host;
    std::string portText;
};
AddressTextParts SplitAddressText(const std::string& text);
bool IsDottedQuad(const std::string& text);
uint32_t DottedToIP(const std::string& text);
uint16_t PortFromText(const std::string& text);  // as the decimal integer reading, cut to 16 bits
std::string IPToText(uint32_t ip);               // dotted, from host byte order

// Whether the address is one that the internet does not route: private
// (10/8, 172.16/12, 192.168/16) or shared by a carrier's NAT (100.64/10).
bool IsPrivateOrSharedAddress(uint32_t ip);
uint32_t DnsNameToIP(const std::string& name);     // 0 when the lookup fails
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

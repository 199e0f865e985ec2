#pragma once
// Readers of what a router sends: the SSDP answer, the device description and
// the replies to the SOAP actions (the port mapping ones and the IPv6
// firewall's pinhole ones). Each is a pure function of the bytes it is
// given: no sockets, no clock, no log, no global state. Any bytes are accepted
// (any length, zero bytes, no structure at all); text ends at the first zero
// byte, as the router's answers are text. Tag names and the "Location:" header
// name match in any letter case; values keep the case they arrived in.
//
// Threads: any thread, as they share nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KLYX {

// A received byte array as the readers below take it.
inline std::string_view BytesOf(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The location an SSDP answer announces: the trimmed value of its last
// "Location:" line. None when no such line has a value.
std::optional<std::string> LocationFromSSDPAnswer(std::string_view answer);

// Where a location points. Host part and path are kept exactly as announced:
// servers compare paths case-sensitively.
struct DescriptionLocation {
    std::string hostPart;  // "a.b.c.d" or "a.b.c.d:port", for the Host line
    std::string path;      // "/" when the location names none
    uint32_t ip = 0;       // host byte order
    uint16_t port = 80;    // 80 when the host part names none
};
// None unless the location is "[http://]a.b.c.d[:port][/path]" (the scheme in
// any letter case) with a dotted address equal to senderIp and a port from 1
// to 65535: a device may only point at itself, and no name is ever looked up.
std::optional<DescriptionLocation> ParseDescriptionLocation(std::string_view location, uint32_t senderIp);

// True once a description has fully arrived: its trimmed text ends with
// "</root>".
bool DescriptionIsComplete(std::string_view reply);

// The WANIPConnection service of a device description.
struct WANIPConnectionService {
    std::string serviceType;  // trimmed
    std::string controlURL;   // trimmed, never empty
    std::string manufacturer;  // of the whole description, as found
    std::string modelName;
};
// The first service (devices and services in document order; the tag scan is
// not nesting-aware) whose serviceType contains "service:wanipconnection" and
// whose controlURL element is not empty; within that service the last
// matching serviceType counts. None when there is no such service.
std::optional<WANIPConnectionService> FindWANIPConnectionService(std::string_view description);

// A service of a device description, as far as a request to it needs.
struct UPnPService {
    std::string serviceType;  // trimmed
    std::string controlURL;   // trimmed, never empty
};
// The IPv6 firewall of an IGD version 2 (WANIPv6FirewallControl), found as
// FindWANIPConnectionService finds its service: the first service whose
// serviceType contains "service:wanipv6firewallcontrol" and whose controlURL
// element is not empty. None when there is no such service.
std::optional<UPnPService> FindFirewallControlService(std::string_view description);

// Whether an address that a router gives as its internet-side one names an
// address at all (host byte order): 0.0.0.0 and 255.255.255.255 are what
// routers send when they have none, and neither reaches anybody.
bool IsUsableExternalIP(uint32_t ip);

// What a reply to a SOAP action says, as far as the program reads it.
struct ActionReply {
    // The second word of the first non-empty line, when it is three digits.
    std::optional<int> status;
    // An s:Body element with content: a mapping reply is complete.
    bool hasBody = false;
    // A NewExternalIPAddress element with content: the address reply is complete.
    bool namesExternalAddress = false;
    // That element's trimmed text as a dotted address ("a.b.c.d", each number
    // 0 to 255, written without leading zeros); empty when it is anything else,
    // or not usable (IsUsableExternalIP).
    std::string externalAddress;
    // An AddPinhole reply's UniqueID element: its trimmed text, one to five
    // digits, 0 to 65535. None when there is no such element or it holds
    // anything else.
    std::optional<uint16_t> uniqueID;
    // A SOAP fault's UPnPError: its errorCode, one to four digits (none when
    // absent or anything else), and its errorDescription, trimmed and as
    // sent (for the log, which escapes it).
    std::optional<int> errorCode;
    std::string errorDescription;
};
ActionReply ParseActionReply(std::string_view reply);

}  // namespace KLYX

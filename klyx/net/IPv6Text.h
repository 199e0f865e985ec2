#pragma once
// IPv6 addresses as text: reading the forms RFC 4291 allows, writing the one
// form RFC 5952 recommends, and the classes of address that decide where an
// address can be reached from.
//
// Threads: any thread; pure.
#include "klyx/platform/Sockets.h"

#include <optional>
#include <string>
#include <string_view>

namespace KLYX {

// Eight groups of up to four hex digits joined by ":", one "::" standing for
// a run of zero groups, the last two groups optionally written as a dotted
// IPv4 address. No zone, no brackets, no blanks. None for anything else.
std::optional<Platform::IPv6Bytes> ParseIPv6(std::string_view text);

// RFC 5952: lower-case hex without leading zeros, the longest run of two or
// more zero groups (the first of equally long ones) as "::", and an
// IPv4-mapped address with its last 32 bits dotted (::ffff:192.0.2.1).
std::string IPv6ToText(const Platform::IPv6Bytes& address);

bool IsIPv6LinkLocal(const Platform::IPv6Bytes& address);  // fe80::/10
// Global unicast (2000::/3): an address that others on the internet can reach,
// firewalls permitting. Unique local (fc00::/7), link-local, loopback,
// multicast and the unspecified address are not.
bool IsIPv6GlobalUnicast(const Platform::IPv6Bytes& address);

}  // namespace KLYX

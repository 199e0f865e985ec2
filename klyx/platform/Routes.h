#pragma once
// The routing table, as far as the framework asks about it: which router the
// system sends to for addresses with no route of their own, for IPv4 and for
// IPv6.
//
// Threads: any thread; nothing is kept between calls.
#include "klyx/platform/Sockets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace KLYX::Platform {

// The default gateway (the next hop of the route for 0.0.0.0/0 that is up,
// with the lowest metric), host byte order. None when the table names none or
// cannot be read.
std::optional<uint32_t> DefaultGatewayAddress();

// The default gateway that the text of Linux's /proc/net/route names, read as
// DefaultGatewayAddress chooses it. The addresses in that text are the
// kernel's network-order words printed as numbers of this machine, so the
// reading depends on the machine's byte order and nothing else. Pure; any
// text is accepted.
std::optional<uint32_t> DefaultGatewayFromRouteText(std::string_view text);

// The next hop of the IPv6 default route and the interface it is reached
// through: routers announce themselves by their link-local addresses, which
// mean something only together with that interface (the zone).
struct IPv6DefaultRoute {
    IPv6Bytes nextHop{};
    std::string interfaceName;    // as the routing table names it
    uint32_t interfaceIndex = 0;  // the zone; 0 when the interface is not known
};

// The IPv6 default router: the next hop of the route for ::/0 that is up and
// goes through a gateway, with the lowest metric (the first of equal ones).
// None when the table names none or cannot be read.
std::optional<IPv6DefaultRoute> DefaultIPv6Route();

// The default route that the text of Linux's /proc/net/ipv6_route names, chosen
// as DefaultIPv6Route chooses it. Each line has ten columns: destination,
// its prefix length, source, its prefix length, next hop, metric, reference
// count, use count, flags (all in hex) and the interface name. A route for
// some sources only is no default route. interfaceIndex stays 0: the text
// names the interface only. Pure; any text is accepted.
std::optional<IPv6DefaultRoute> DefaultIPv6RouteFromRouteText(std::string_view text);

}  // namespace KLYX::Platform

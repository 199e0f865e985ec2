#include "klyx/platform/Routes.h"

#include <fstream>
#include <sstream>

namespace KLYX::Platform {

namespace {

// The whole text of a table under /proc; empty when it cannot be read.
std::string TableText(const char* path)
{
    std::ifstream table(path);
    if (!table)
        return "";
    std::ostringstream text;
    text << table.rdbuf();
    return text.str();
}

}  // namespace

std::optional<uint32_t> DefaultGatewayAddress()
{
    // Unreadable reads as empty, which names no gateway.
    return DefaultGatewayFromRouteText(TableText("/proc/net/route"));
}

std::optional<IPv6DefaultRoute> DefaultIPv6Route()
{
    // A system without IPv6 has no such file: no route.
    std::optional<IPv6DefaultRoute> route = DefaultIPv6RouteFromRouteText(TableText("/proc/net/ipv6_route"));
    if (route)
        route->interfaceIndex = InterfaceIndexOfName(route->interfaceName);
    return route;
}

}  // namespace KLYX::Platform

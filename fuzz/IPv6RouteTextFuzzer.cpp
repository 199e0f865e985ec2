// Any text as Linux's IPv6 routing table: reading it never fails, and a
// default router it names has a next hop other than :: and an interface name
// without blanks, and leaves the interface index to the caller.
#include "klyx/platform/Routes.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<KLYX::Platform::IPv6DefaultRoute> route = KLYX::Platform::DefaultIPv6RouteFromRouteText(text);
    if (!route)
        return 0;
    if (route->nextHop == KLYX::Platform::IPv6Bytes{} || route->interfaceIndex != 0 || route->interfaceName.empty())
        std::abort();
    if (route->interfaceName.find_first_of(" \t\r\n") != std::string::npos)
        std::abort();
    return 0;
}

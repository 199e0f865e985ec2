/*
 * Finds the default router in the system's routing tables, once for IPv4 and once for IPv6. Both
 * functions scan the whole table, keep the usable row with the lowest metric and return an empty
 * optional when the table can't be read or no row fits. The IPv4 table goes into a local buffer,
 * while the system allocates the IPv6 one.
 */
#include "klyx/platform/Routes.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <vector>

namespace KLYX::Platform {

std::optional<uint32_t> DefaultGatewayAddress()
{
    // The table may grow between asking for its size and reading it.
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The first try offers the bare structure; a refusal stores the size needed, which the next
    // try allocates.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size > 0 ? size : sizeof(MIB_IPFORWARDTABLE));
        size = static_cast<ULONG>(buffer.size());
        result = GetIpForwardTable(reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data()), &size, FALSE);
    }
    if (result != NO_ERROR)
        return std::nullopt;

    const auto* table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(buffer.data());
    std::optional<uint32_t> best;
    DWORD bestMetric = 0;
    for (DWORD index = 0; index < table->dwNumEntries; ++index) {
        const MIB_IPFORWARDROW& row = table->table[index];
        // Destination and mask both 0 match every address, which makes a default route.
        if (row.dwForwardDest != 0 || row.dwForwardMask != 0 || row.dwForwardNextHop == 0)
            continue;
        // A tie keeps the earlier row: of metrics 25, 10, 10 the second row wins.
        if (!best || row.dwForwardMetric1 < bestMetric) {
            best = ntohl(row.dwForwardNextHop);
            bestMetric = row.dwForwardMetric1;
        }
    }
    return best;
}

std::optional<IPv6DefaultRoute> DefaultIPv6Route()
{
    MIB_IPFORWARD_TABLE2* table = nullptr;
    if (GetIpForwardTable2(AF_INET6, &table) != NO_ERROR || !table)
        return std::nullopt;
    std::optional<IPv6DefaultRoute> best;
    ULONG bestMetric = 0;
    for (ULONG index = 0; index < table->NumEntries; ++index) {
        const MIB_IPFORWARD_ROW2& row = table->Table[index];
        if (row.DestinationPrefix.PrefixLength != 0 || row.NextHop.si_family != AF_INET6)
            continue;
        IPv6DefaultRoute route;
        std::copy_n(row.NextHop.Ipv6.sin6_addr.s6_addr, route.nextHop.size(), route.nextHop.begin());
        // A route for ::/0 straight onto a link has no router to ask.
        if (route.nextHop == IPv6Bytes{})
            continue;
        if (!best || row.Metric < bestMetric) {
            route.interfaceIndex = row.InterfaceIndex;
            route.interfaceName = InterfaceNameOfIndex(row.InterfaceIndex);
            best = route;
            bestMetric = row.Metric;
        }
    }
    // The system allocated the table; the best route is a copy and outlives it.
    FreeMibTable(table);
    return best;
}

}  // namespace KLYX::Platform

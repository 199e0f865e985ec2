#include "klyx/platform/Routes.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include <vector>

namespace KLYX::Platform {

std::optional<uint32_t> DefaultGatewayAddress()
{
    // The table may grow between asking for its size and reading it.
    ULONG size = 0;
    std::vector<unsigned char> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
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
        if (row.dwForwardDest != 0 || row.dwForwardMask != 0 || row.dwForwardNextHop == 0)
            continue;
        if (!best || row.dwForwardMetric1 < bestMetric) {
            best = ntohl(row.dwForwardNextHop);
            bestMetric = row.dwForwardMetric1;
        }
    }
    return best;
}

}  // namespace KLYX::Platform

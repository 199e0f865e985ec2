// Reading the text of Linux's routing tables, IPv4's and IPv6's. It sits
// beside the headers, not in linux/, so that every build's tests can feed it
// made-up tables.
#include "klyx/platform/Routes.h"

#include "klyx/platform/KernelText.h"

#include <cstring>
#include <vector>

namespace KLYX::Platform {

namespace {

using KernelText::Columns;
using KernelText::Number;

// Route flags of the table (RTF_UP, RTF_GATEWAY).
constexpr uint32_t routeUp = 0x1;
constexpr uint32_t routeViaGateway = 0x2;

// The kernel prints the address's network-order word as this machine's
// number: its bytes in memory are the address's bytes in order.
uint32_t AddressFromWord(uint32_t word)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &word, sizeof bytes);
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// Each line of the text, without its line end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::optional<uint32_t> DefaultGatewayFromRouteText(std::string_view text)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    constexpr size_t destinationColumn = 1, gatewayColumn = 2, flagsColumn = 3, metricColumn = 6, maskColumn = 7;
    std::optional<uint32_t> best;
    uint32_t bestMetric = 0;
    bool header = true;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::vector<std::string_view> columns = Columns(text.substr(start, end - start));
        start = end + 1;
        if (header) {  // the first line names the columns
            header = false;
            continue;
        }
        if (columns.size() <= maskColumn)
            continue;
        const auto destination = Number(columns[destinationColumn], 16);
        const auto gateway = Number(columns[gatewayColumn], 16);
        const auto flags = Number(columns[flagsColumn], 16);
        const auto metric = Number(columns[metricColumn], 10);
        const auto mask = Number(columns[maskColumn], 16);
        if (!destination || !gateway || !flags || !metric || !mask)
            continue;
        if (*destination != 0 || *mask != 0 || *gateway == 0)
            continue;
        if ((*flags & (routeUp | routeViaGateway)) != (routeUp | routeViaGateway))
            continue;
        if (!best || *metric < bestMetric) {
            best = AddressFromWord(*gateway);
            bestMetric = *metric;
        }
    }
    return best;
}

std::optional<IPv6DefaultRoute> DefaultIPv6RouteFromRouteText(std::string_view text)
{
    // No header line: every line is a route.
    constexpr size_t destinationColumn = 0, destinationLengthColumn = 1, sourceLengthColumn = 3, nextHopColumn = 4,
                     metricColumn = 5, flagsColumn = 8, interfaceColumn = 9;
    std::optional<IPv6DefaultRoute> best;
    uint32_t bestMetric = 0;
    ForEachLine(text, [&](std::string_view line) {
        const std::vector<std::string_view> columns = Columns(line);
        if (columns.size() <= interfaceColumn)
            return;
        const auto destination = KernelText::IPv6FromHex(columns[destinationColumn]);
        const auto destinationLength = Number(columns[destinationLengthColumn], 16);
        const auto sourceLength = Number(columns[sourceLengthColumn], 16);
        const auto nextHop = KernelText::IPv6FromHex(columns[nextHopColumn]);
        const auto metric = Number(columns[metricColumn], 16);
        const auto flags = Number(columns[flagsColumn], 16);
        if (!destination || !destinationLength || !sourceLength || !nextHop || !metric || !flags)
            return;
        if (*destination != IPv6Bytes{} || *destinationLength != 0 || *sourceLength != 0 || *nextHop == IPv6Bytes{})
            return;
        if ((*flags & (routeUp | routeViaGateway)) != (routeUp | routeViaGateway))
            return;
        if (!best || *metric < bestMetric) {
            best = IPv6DefaultRoute{*nextHop, std::string(columns[interfaceColumn]), 0};
            bestMetric = *metric;
        }
    });
    return best;
}

}  // namespace KLYX::Platform

// The default gateway as Linux's routing table text names it.
#include "klyx/platform/Routes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

// An address as the kernel prints it: its bytes in order, read as a number
// of this machine.
std::string Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // Array order is address order, so bytes[0] is the first number of the dotted address whatever
    // the machine's byte order.
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    // Eight hex digits and the terminating null.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(word));
    return text;
}

const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one line in the header's column order. The use counts before the metric and the three
// columns after the mask are fixed at 0, as no case here varies them.
std::string Row(const std::string& iface, const std::string& destination, const std::string& gateway,
                const std::string& flags, const std::string& metric, const std::string& mask)
{
    return iface + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t" + metric + "\t" + mask +
           "\t0\t0\t0\n";
}

const std::string zero = "00000000";
const std::string lan = Row("eth0", Word(192, 168, 1, 0), zero, "0001", "100", Word(255, 255, 255, 0));

// Flag bit 1 means up, 2 via a gateway and 4 a single host, so "0003" is a usable default route,
// while "0002" and "0001" each lack one needed bit. Metrics have to be compared as numbers: as
// text "100" would sort before "50" and the wrong route would win.
TEST(RouteText, DefaultGatewayIsTheUpRouteForEveryAddressWithTheLowestMetric)
{
    const std::string viaDotOne = Row("eth0", zero, Word(192, 168, 1, 1), "0003", "100", zero);
    const struct {
        const char* what;
        std::string text;
        std::optional<uint32_t> gateway;
    } cases[] = {
        {"one default route", header + lan + viaDotOne, 0xC0A80101},
        {"the lower metric wins", header + viaDotOne + Row("wlan0", zero, Word(10, 0, 0, 1), "0003", "50", zero),
         0x0A000001},
        {"on equal metrics the first", header + viaDotOne + Row("wlan0", zero, Word(10, 0, 0, 1), "0003", "100", zero),
         0xC0A80101},
        {"a route that is down", header + Row("eth0", zero, Word(192, 168, 1, 1), "0002", "0", zero), std::nullopt},
        {"a default route without a gateway", header + Row("ppp0", zero, zero, "0001", "0", zero), std::nullopt},
        {"only a network route", header + lan, std::nullopt},
        {"a host route is not the default",
         header + Row("eth0", Word(8, 8, 8, 8), Word(192, 168, 1, 1), "0007", "0", Word(255, 255, 255, 255)),
         std::nullopt},
        {"the header alone", header, std::nullopt},
        {"no header: the first line is skipped", viaDotOne, std::nullopt},
        {"a row without its mask", header + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\n", std::nullopt},
        {"not numbers", header + Row("eth0", zero, "0101A8CZ", "0003", "0", zero), std::nullopt},
        {"a number too long", header + Row("eth0", zero, "10101A8C0", "0003", "0", zero), std::nullopt},
        {"a bad row before a good one", header + "junk\n" + viaDotOne, 0xC0A80101},
        {"blanks instead of tabs, CR LF line ends",
         header + "eth0 00000000 " + Word(172, 16, 0, 1) + " 0003 0 0 0 00000000 0 0 0\r\n", 0xAC100001},
        {"empty", "", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // An empty optional equals only another empty one, so a parser returning address 0 for
        // "nothing found" would fail here.
        EXPECT_EQ(KLYX::Platform::DefaultGatewayFromRouteText(entry.text), entry.gateway);
    }
}

}  // namespace

// The IPv6 default router as /proc/net/ipv6_route names it.
namespace {

// The address :: in the table's 32 digits. Parentheses matter: with braces this would be a string
// of two characters, code 32 and '0'.
const std::string none(32, '0');
const std::string routerLinkLocal = "fe800000000000000000000000000001";  // fe80::1

// destination, its length, source length, next hop, metric, flags, interface;
// reference and use counts do not matter.
std::string Route6(const std::string& destination, const std::string& length, const std::string& sourceLength,
                   const std::string& nextHop, const std::string& metric, const std::string& flags,
                   const std::string& interfaceName)
{
    // The source address is :: in every row, so a route for some sources only differs from a
    // default route by its source length alone. Lengths are hex like the other numbers: "40" is 64
    // bits and "80" is 128.
    return destination + " " + length + " " + none + " " + sourceLength + " " + nextHop + " " + metric +
           " 00000001 00000000 " + flags + " " + interfaceName + "\n";
}

// A route for every destination (::/0) and every source, leaving only the columns that decide
// between default routes.
std::string Default6(const std::string& nextHop, const std::string& metric, const std::string& flags,
                     const std::string& interfaceName)
{
    return Route6(none, "00", "00", nextHop, metric, flags, interfaceName);
}

KLYX::Platform::IPv6Bytes Bytes6(std::initializer_list<uint8_t> leading, uint8_t last)
{
    // The empty braces zero all 16 bytes, which fills the gap between the leading bytes and the
    // last: {0xfe, 0x80} and 1 give fe80::1.
    KLYX::Platform::IPv6Bytes bytes{};
    std::copy(leading.begin(), leading.end(), bytes.begin());
    bytes[15] = last;
    return bytes;
}

// The last flag digit decides: 3 is up and via a gateway, 1 lacks the gateway, 2 is not up, and
// the reject route's 00200200 has neither bit.
TEST(RouteText, IPv6DefaultRouterIsTheUpRouteViaAGatewayForEveryAddressWithTheLowestMetric)
{
    // What a machine with one LAN shows: its prefix and link-local routes, the
    // default route via the router's link-local address, the loopback's own
    // entries, multicast, and the kernel's reject route for ::/0 on lo.
    const std::string table =
        Route6("20010db8000100000000000000000000", "40", "00", none, "00000100", "00000001", "lan0") +
        Route6("fe800000000000000000000000000000", "40", "00", none, "00000100", "00000001", "lan0") +
        Default6(routerLinkLocal, "00000400", "00000003", "lan0") +
        Route6("00000000000000000000000000000001", "80", "00", none, "00000000", "80200001", "lo") +
        Route6("ff000000000000000000000000000000", "08", "00", none, "00000100", "00000001", "lan0") +
        Default6(none, "ffffffff", "00200200", "lo");
    // The same address as `routerLinkLocal`, in bytes. IPv6 digits stand in address order, so
    // unlike the IPv4 words they need no byte swap.
    const KLYX::Platform::IPv6Bytes linkLocalOne = Bytes6({0xfe, 0x80}, 1);
    const KLYX::Platform::IPv6Bytes globalOne = Bytes6({0x20, 0x01, 0x0d, 0xb8}, 1);
    // Metric 0x64 is 100 against the table's 0x400, which is 1024. Appended after the table, it
    // can win only by its metric, not by coming first.
    const std::string viaGlobal = Default6("20010db8000000000000000000000001", "00000064", "00000003", "wlan0");
    const struct {
        const char* what;
        std::string text;
        std::optional<KLYX::Platform::IPv6Bytes> nextHop;
        // Left empty where no route is expected; the loop moves on before comparing it.
        std::string interfaceName;
    } cases[] = {
        {"a LAN's table", table, linkLocalOne, "lan0"},
        {"the lower metric wins (hex 64 < 400)", table + viaGlobal, globalOne, "wlan0"},
        {"on equal metrics the first",
         Default6(routerLinkLocal, "00000400", "00000003", "lan0") +
             Default6("20010db8000000000000000000000001", "00000400", "00000003", "wlan0"),
         linkLocalOne, "lan0"},
        {"a route that is not up", Default6(routerLinkLocal, "00000400", "00000002", "lan0"), std::nullopt, ""},
        {"a route without a gateway", Default6(routerLinkLocal, "00000400", "00000001", "lan0"), std::nullopt, ""},
        {"a next hop of ::", Default6(none, "00000400", "00000003", "lan0"), std::nullopt, ""},
        {"a route for some sources only",
         Route6(none, "00", "40", routerLinkLocal, "00000400", "00000003", "lan0"), std::nullopt, ""},
        {"a prefix route is not the default",
         Route6("20010db8000200000000000000000000", "30", "00", routerLinkLocal, "00000400", "00000003", "lan0"),
         std::nullopt, ""},
        {"length 0 but a destination that is not ::",
         Route6("20010db8000200000000000000000000", "00", "00", routerLinkLocal, "00000400", "00000003", "lan0"),
         std::nullopt, ""},
        {"an address one digit short",
         Default6("fe80000000000000000000000000001", "00000400", "00000003", "lan0"), std::nullopt, ""},
        {"an address that is not hex",
         Default6("fe80000000000000000000000000000g", "00000400", "00000003", "lan0"), std::nullopt, ""},
        {"a metric too long", Default6(routerLinkLocal, "100000000", "00000003", "lan0"), std::nullopt, ""},
        {"no interface column", Default6(routerLinkLocal, "00000400", "00000003", ""), std::nullopt, ""},
        {"a bad line before a good one", "junk\n" + table, linkLocalOne, "lan0"},
        {"tabs, CR LF and no last line end",
         none + "\t00\t" + none + "\t00\t" + routerLinkLocal + "\t00000400\t0\t0\t00000003\teth1\r", linkLocalOne,
         "eth1"},
        {"empty", "", std::nullopt, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const std::optional<KLYX::Platform::IPv6DefaultRoute> route =
            KLYX::Platform::DefaultIPv6RouteFromRouteText(entry.text);
        // Has to be an ASSERT: past this point both optionals are known to agree, so the check of
        // `route` below also guards the dereference of `entry.nextHop`.
        ASSERT_EQ(route.has_value(), entry.nextHop.has_value());
        if (!route)
            continue;
        EXPECT_EQ(route->nextHop, *entry.nextHop);
        // Also shows that the name ends before a carriage return: the row ending in "eth1\r" must
        // give "eth1".
        EXPECT_EQ(route->interfaceName, entry.interfaceName);
        // The text gives the interface by name, and parsing alone leaves the index at 0, even for
        // a name this machine may have.
        EXPECT_EQ(route->interfaceIndex, 0u);
    }
}

}  // namespace

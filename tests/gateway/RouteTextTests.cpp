// The default gateway as Linux's routing table text names it.
#include "klyx/platform/Routes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// An address as the kernel prints it: its bytes in order, read as a number
// of this machine.
std::string Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(word));
    return text;
}

const std::string header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string Row(const std::string& iface, const std::string& destination, const std::string& gateway,
                const std::string& flags, const std::string& metric, const std::string& mask)
{
    return iface + "\t" + destination + "\t" + gateway + "\t" + flags + "\t0\t0\t" + metric + "\t" + mask +
           "\t0\t0\t0\n";
}

const std::string zero = "00000000";
const std::string lan = Row("eth0", Word(192, 168, 1, 0), zero, "0001", "100", Word(255, 255, 255, 0));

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
        EXPECT_EQ(KLYX::Platform::DefaultGatewayFromRouteText(entry.text), entry.gateway);
    }
}

}  // namespace

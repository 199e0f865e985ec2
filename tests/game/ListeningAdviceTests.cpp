// What the listening player is told beyond the addresses.
#include "game/console/ListeningAdvice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

KLYX::OpenedPort MappedTo(std::optional<uint16_t> externalPort)
{
    KLYX::OpenedPort opened{KLYX::GatewayProtocol::TCP, 4523, std::nullopt};
    if (externalPort) {
        opened.natMapping = KLYX::NatMapping{};
        opened.natMapping->internalPort = 4523;
        opened.natMapping->externalPort = *externalPort;
    }
    return opened;
}

const std::string otherPort =
    "Your router forwards port 40123 to this game: the other player connects to 203.0.113.7:40123\n";

std::string BehindAnotherNat(const std::string& address)
{
    return "Your router's internet address " + address +
           " is not on the internet: the router is behind another NAT, so players on the internet cannot reach "
           "this game.\n";
}

TEST(ListeningAdvice, SaysWhatTheAddressesDoNot)
{
    struct Case {
        const char* what;
        std::optional<uint16_t> externalPort;  // none: no PCP or NAT-PMP mapping
        std::string externalIP;
        std::string expected;
    };
    const Case cases[] = {
        {"UPnP, an internet address", std::nullopt, "203.0.113.7", ""},
        {"the game port outside", 4523, "203.0.113.7", ""},
        {"another port outside", 40123, "203.0.113.7", otherPort},
        {"a carrier's shared address", 4523, "100.64.1.2", BehindAnotherNat("100.64.1.2")},
        {"a private address from UPnP", std::nullopt, "10.1.2.3", BehindAnotherNat("10.1.2.3")},
        {"both", 40123, "172.16.0.9",
         "Your router forwards port 40123 to this game: the other player connects to 172.16.0.9:40123\n" +
             BehindAnotherNat("172.16.0.9")},
        // A router that could not tell its address gave the local one.
        {"the local address in its place", std::nullopt, "192.168.1.20", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListeningAdvice(MappedTo(c.externalPort), c.externalIP, "192.168.1.20"), c.expected) << c.what;
}

}  // namespace

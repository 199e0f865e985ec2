// What the listening player is told beyond the addresses.
#include "game/console/ListeningAdvice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

KLYX::OpenedPort MappedTo(std::optional<uint16_t> externalPort)
{
    KLYX::OpenedPort opened;
    opened.port = 4523;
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

// How the router took the port.
enum class Forwarding { None, UPnP, GamePort, OtherPort };

KLYX::OpenedPort Forwarded(Forwarding how)
{
    KLYX::OpenedPort opened = MappedTo(how == Forwarding::GamePort    ? std::optional<uint16_t>(4523)
                                       : how == Forwarding::OtherPort ? std::optional<uint16_t>(40123)
                                                                      : std::nullopt);
    opened.upnpMapped = how == Forwarding::UPnP;
    return opened;
}

std::string JoinByIPv6(const std::string& address)
{
    return "Players on the internet cannot reach this game over IPv4: they join by the IPv6 address " + address +
           ", if they have IPv6 too.\n";
}

const std::string ipv6 = "2001:db8:1::10";

// IPv6 is the way in when no router forwards the port to a machine with a
// private address, or when the router is behind another NAT; the advice names
// it only where the machine has a global IPv6 address.
TEST(ListeningAdvice, NamesTheIPv6AddressWhenIPv4CannotBeReached)
{
    struct Case {
        const char* what;
        Forwarding forwarding;
        std::string externalIP;  // empty: unknown
        std::string localIP;
        std::string ipv6Address;  // empty: none
        std::string expected;
    };
    const Case cases[] = {
        {"UPnP forwards to an internet address", Forwarding::UPnP, "203.0.113.7", "192.168.1.20", ipv6, ""},
        {"PCP forwards the game port", Forwarding::GamePort, "203.0.113.7", "192.168.1.20", ipv6, ""},
        {"UPnP forwards, the router could not tell its address", Forwarding::UPnP, "192.168.1.20", "192.168.1.20",
         ipv6, ""},
        {"UPnP forwards, the address is unknown", Forwarding::UPnP, "", "192.168.1.20", ipv6, ""},
        {"no router at all", Forwarding::None, "", "192.168.1.20", ipv6, JoinByIPv6(ipv6)},
        {"no router and no IPv6", Forwarding::None, "", "192.168.1.20", "", ""},
        {"a UPnP router that refused", Forwarding::None, "203.0.113.7", "192.168.1.20", ipv6, JoinByIPv6(ipv6)},
        {"no IPv4 network", Forwarding::None, "", "127.0.0.1", ipv6, JoinByIPv6(ipv6)},
        {"no IPv4 address at all", Forwarding::None, "", "", ipv6, JoinByIPv6(ipv6)},
        {"a self-assigned IPv4 address", Forwarding::None, "", "169.254.7.1", ipv6, JoinByIPv6(ipv6)},
        {"a carrier's shared address on this machine", Forwarding::None, "", "100.64.3.4", ipv6, JoinByIPv6(ipv6)},
        // A machine with an address of the internet itself needs no router.
        {"an internet address on this machine", Forwarding::None, "", "198.51.100.20", ipv6, ""},
        {"carrier-grade NAT behind a UPnP router", Forwarding::UPnP, "100.64.1.2", "192.168.1.20", ipv6,
         BehindAnotherNat("100.64.1.2") + JoinByIPv6(ipv6)},
        {"another NAT, no IPv6", Forwarding::UPnP, "100.64.1.2", "192.168.1.20", "", BehindAnotherNat("100.64.1.2")},
        {"another port behind another NAT", Forwarding::OtherPort, "10.1.2.3", "192.168.1.20", ipv6,
         "Your router forwards port 40123 to this game: the other player connects to 10.1.2.3:40123\n" +
             BehindAnotherNat("10.1.2.3") + JoinByIPv6(ipv6)},
        // A mapping whose router said 0.0.0.0: a forwarding all the same,
        // and no address to put a port after.
        {"another port, the address unknown", Forwarding::OtherPort, "", "192.168.1.20", ipv6, ""},
        {"an address with every group", Forwarding::None, "", "10.0.0.2", "2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff",
         JoinByIPv6("2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListeningAdvice(Forwarded(c.forwarding), c.externalIP, c.localIP, c.ipv6Address), c.expected)
            << c.what;
}

}  // namespace

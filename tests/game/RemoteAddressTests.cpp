// The other player's address as typed: a port is optional, and one that is
// named must be usable; an IPv6 address takes its port after brackets.
#include "game/console/RemoteAddress.h"

#include "game/network/NetworkGame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RemoteAddress, ANamedPortMustBeAWholeNumberFrom1To65535)
{
    struct Case {
        const char* text;
        bool usable;
    };
    const Case cases[] = {
        {"203.0.113.7", true},        {"203.0.113.7:4523", true},  {"example.org:1", true},
        {"203.0.113.7:65535", true},  {"203.0.113.7:00080", true}, {"203.0.113.7:0", false},
        {"203.0.113.7:65536", false}, {"203.0.113.7:", false},     {"203.0.113.7:http", false},
        {"203.0.113.7:80a", false},   {"203.0.113.7:-1", false},   {"203.0.113.7: 80", false},
        {"203.0.113.7:1:2", false},   {"203.0.113.7:100000", false}, {"2001:db8::7", true},
        {"[2001:db8::7]", true},      {"[2001:db8::7]:4523", true}, {"[2001:db8::7]:0", false},
        {"[2001:db8::7]:65536", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteAddressProblem(c.text).empty(), c.usable) << c.text;
}

TEST(RemoteAddress, TheGamePortUnlessAnotherIsNamed)
{
    struct Case {
        const char* text;
        std::string shown;
    };
    const std::string game = std::to_string(GamePort);
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7:" + game},
        {"203.0.113.7:40123", "203.0.113.7:40123"},
        {"2001:db8::7", "[2001:db8::7]:" + game},
        {"[2001:db8::7]", "[2001:db8::7]:" + game},
        {"[2001:db8::7]:40123", "[2001:db8::7]:40123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteAddressesText(RemoteAddressesOf(c.text)), c.shown) << c.text;
}

// A name that resolves to nothing is tried as 0.0.0.0, whose connect fails
// with its reason, round after round, as it always has.
TEST(RemoteAddress, ANameThatDoesNotResolveIsTriedAsNowhere)
{
    EXPECT_EQ(RemoteAddressesText(RemoteAddressesOf("no-such-host.invalid")), "0.0.0.0:" + std::to_string(GamePort));
}

}  // namespace

// The other player's address as typed: a port is optional, and one that is
// named must be usable.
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
        {"203.0.113.7:1:2", false},   {"203.0.113.7:100000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NamesUsablePort(c.text), c.usable) << c.text;
}

TEST(RemoteAddress, TheGamePortUnlessAnotherIsNamed)
{
    const KLYX::NetAddress plain = RemoteAddressOf("203.0.113.7");
    EXPECT_EQ(plain.GetIPAndPortText(), "203.0.113.7:" + std::to_string(GamePort));
    const KLYX::NetAddress forwarded = RemoteAddressOf("203.0.113.7:40123");
    EXPECT_EQ(forwarded.GetIPAndPortText(), "203.0.113.7:40123");
}

}  // namespace

// This machine's global IPv6 address: reading Linux's list of addresses, the
// rule that picks one of them, and the two together on this machine.
//
// The namespace case runs only where the test command has made the addresses
// it expects, in a private network namespace (LUMIVOLLEY_IPV6_NAMESPACE set).
#include "base/ThreadTestSupport.h"

#include "klyx/net/IPv6Text.h"
#include "klyx/net/LocalIPv6.h"
#include "klyx/net/LocalIPv6Internal.h"
#include "klyx/platform/IPv6Addresses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using KLYX::Platform::IPv6Bytes;
using KLYX::Platform::IPv6InterfaceAddress;
using TestSupport::ErrorLogCapture;

// Turns an address text from the tables into bytes. It returns a value, so it can't use a gtest
// ASSERT, which needs a void function: a text that does not parse is recorded as a failure and the
// caller goes on with the all-zero address.
IPv6Bytes Bytes(const char* text)
{
    const std::optional<IPv6Bytes> parsed = KLYX::ParseIPv6(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(IPv6Bytes{});
}

// What one line of the list should give; the interface's state is not in it.
struct Read {
    // The tables fill this struct by position, so the order of the fields matters, above all that
    // of the four bools: temporary, deprecated, tentative, duplicate.
    const char* address;
    // The lines write index and prefix length in hex, while these are plain numbers: a column of
    // 0A is expected as 10, and 40 as 64.
    uint32_t index;
    uint8_t prefixLength;
    const char* name;
    bool temporary, deprecated, tentative, duplicate;
};

// Compares field by field with EXPECT, so one wrong column does not hide the others. The address
// is compared as text, which also shows that the bytes print in the short form.
void ExpectRead(const IPv6InterfaceAddress& found, const Read& expected)
{
    EXPECT_EQ(KLYX::IPv6ToText(found.address), expected.address);
    EXPECT_EQ(found.interfaceIndex, expected.index);
    EXPECT_EQ(found.prefixLength, expected.prefixLength);
    EXPECT_EQ(found.interfaceName, expected.name);
    EXPECT_EQ(found.temporary, expected.temporary);
    EXPECT_EQ(found.deprecated, expected.deprecated);
    EXPECT_EQ(found.tentative, expected.tentative);
    EXPECT_EQ(found.duplicate, expected.duplicate);
    // The text says nothing of the interface's state, so both fields must stay false, even for the
    // line of lo, whose address is ::1.
    EXPECT_FALSE(found.interfaceUp);
    EXPECT_FALSE(found.loopback);
}

// The columns are address, index, prefix length, scope, flags and name, with the numbers in hex.
// In the flags, 01 is temporary, 08 a failed duplicate check, 20 deprecated and 40 tentative. So
// 61 is 40 + 20 + 01 and sets three of the bools, a0 is 80 + 20 and sets deprecated alone, and 86
// is 80 + 04 + 02 and sets none.
TEST(IfInet6Text, LinesGiveTheAddressItsInterfaceAndItsFlags)
{
    const struct {
        const char* what;
        std::string line;
        Read expected;
    } cases[] = {
        {"a permanent global address", "20010db8000100000000000000000010 02 40 00 80     eth0",
         {"2001:db8:1::10", 2, 64, "eth0", false, false, false, false}},
        {"loopback", "00000000000000000000000000000001 01 80 10 80       lo",
         {"::1", 1, 128, "lo", false, false, false, false}},
        {"a privacy address", "20010db8000100001c2a3b4c5d6e7f80 03 40 00 01    wlan0",
         {"2001:db8:1:0:1c2a:3b4c:5d6e:7f80", 3, 64, "wlan0", true, false, false, false}},
        {"duplicate address detection failed", "20010db8000100000000000000000011 02 40 00 08 eth0",
         {"2001:db8:1::11", 2, 64, "eth0", false, false, false, true}},
        {"deprecated", "20010db8000100000000000000000012 02 40 00 a0 eth0",
         {"2001:db8:1::12", 2, 64, "eth0", false, true, false, false}},
        {"tentative", "20010db8000100000000000000000013 02 40 00 40 eth0",
         {"2001:db8:1::13", 2, 64, "eth0", false, false, true, false}},
        {"a temporary address that is deprecated and tentative", "20010db8000100000000000000000014 02 40 00 61 eth0",
         {"2001:db8:1::14", 2, 64, "eth0", true, true, true, false}},
        {"flags the game does not look at (nodad, optimistic, permanent)",
         "20010db8000100000000000000000015 02 40 00 86 eth0",
         {"2001:db8:1::15", 2, 64, "eth0", false, false, false, false}},
        {"an interface index of more than two digits, a prefix of 128",
         "fe800000000000000000000000000001 1a2b 80 20 80 veth-lan", {"fe80::1", 0x1a2b, 128, "veth-lan", false, false, false, false}},
        {"upper-case hex, tabs and a carriage return", "20010DB800010000000000000000ABCD\t0A\t30\t00\t80\teth1\r",
         {"2001:db8:1::abcd", 10, 48, "eth1", false, false, false, false}},
        {"a name of fifteen bytes", "20010db8000100000000000000000010 02 40 00 80 abcdefghijklmno",
         {"2001:db8:1::10", 2, 64, "abcdefghijklmno", false, false, false, false}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const std::vector<IPv6InterfaceAddress> found = KLYX::Platform::IPv6AddressesFromIfInet6Text(entry.line);
        // This must stop the test when nothing was read, since front() of an empty vector is
        // undefined. More than one entry from a single line is wrong too.
        ASSERT_EQ(found.size(), 1u);
        ExpectRead(found.front(), entry.expected);
    }
}

// A line the reader accepts. The next test puts it around every bad line, and builds its cases
// with too many columns from it.
const std::string goodLine = "20010db8000100000000000000000010 02 40 00 80 eth0";

// Most cases spoil one column of a good line, so a rejection points at one rule: 32 hex digits of
// address, exactly six columns, an index from 1 to 32 bits, a prefix of at most 128 (hex 80, so 81
// is refused), and a name of at most fifteen bytes without slash or control byte.
TEST(IfInet6Text, LinesOfAnotherFormAreSkipped)
{
    const struct {
        const char* what;
        // A std::string and not a char pointer, because one case holds a zero byte. Its length of
        // 49 is given by hand: 44 characters up to the flags, then a blank, eth and the zero.
        // Without the length the text would end at the zero and leave a valid line for an
        // interface called eth.
        std::string line;
    } cases[] = {
        {"empty", ""},
        {"blanks", "   \t  \r"},
        {"words", "address ifindex prefix scope flags name"},
        {"five columns", "20010db8000100000000000000000010 02 40 00 80"},
        {"only the address", "20010db8000100000000000000000010"},
        {"seven columns", goodLine + " extra"},
        {"31 hex digits", "20010db800010000000000000000001 02 40 00 80 eth0"},
        {"33 hex digits", "20010db80001000000000000000000100 02 40 00 80 eth0"},
        {"a letter beyond f", "20010db80001000000000000000000g0 02 40 00 80 eth0"},
        {"an address written with colons", "2001:0db8:0001:0000:0000:0000:0000:10 02 40 00 80 eth0"},
        {"interface index 0", "20010db8000100000000000000000010 00 40 00 80 eth0"},
        {"an interface index beyond 32 bits", "20010db8000100000000000000000010 100000000 40 00 80 eth0"},
        {"a signed interface index", "20010db8000100000000000000000010 -2 40 00 80 eth0"},
        {"an interface index with 0x", "20010db8000100000000000000000010 0x2 40 00 80 eth0"},
        {"a prefix longer than 128", "20010db8000100000000000000000010 02 81 00 80 eth0"},
        {"a prefix beyond 32 bits", "20010db8000100000000000000000010 02 1000000040 00 80 eth0"},
        {"flags that are no number", "20010db8000100000000000000000010 02 40 00 zz eth0"},
        {"a scope that is no number", "20010db8000100000000000000000010 02 40 global 80 eth0"},
        {"a name of sixteen bytes", "20010db8000100000000000000000010 02 40 00 80 abcdefghijklmnop"},
        {"a slash in the name", "20010db8000100000000000000000010 02 40 00 80 eth/0"},
        {"a control byte in the name", "20010db8000100000000000000000010 02 40 00 80 eth\x01"},
        {"a zero byte in the name", std::string("20010db8000100000000000000000010 02 40 00 80 eth\0", 49)},
        {"a megabyte of hex digits", std::string(1 << 20, 'a')},
        {"a megabyte of columns", std::string(1 << 20, ' ').replace(0, goodLine.size(), goodLine) + "x"},
    };
    // Two of the numbers guard against cutting to 32 bits: the prefix 1000000040 would shrink to
    // 40, a valid 64, and the index 100000000 to 0. The last case is a good line followed by about
    // a million blanks and an x, so the seventh column comes very late and must still be seen.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_TRUE(KLYX::Platform::IPv6AddressesFromIfInet6Text(entry.line).empty());
        // A bad line leaves the lines around it alone.
        const std::string between = goodLine + "\n" + entry.line + "\n" + goodLine;
        // Both neighbours are the same line and both count, so the reader does not merge equal
        // addresses.
        EXPECT_EQ(KLYX::Platform::IPv6AddressesFromIfInet6Text(between).size(), 2u);
    }
}

TEST(IfInet6Text, EveryGoodLineIsReadInTheListsOrder)
{
    // The addresses stand in an order that no sorting would give, with a bad and an empty line
    // between them. Order matters because the choice among equally good addresses takes the first.
    const std::string text = "fe800000000000000000000000000001 02 40 20 80     eth0\n"
                             "garbage\n"
                             "\n"
                             "20010db8000100000000000000000010 02 40 00 80     eth0\n"
                             "00000000000000000000000000000001 01 80 10 80       lo";  // no line end
    const std::vector<IPv6InterfaceAddress> found = KLYX::Platform::IPv6AddressesFromIfInet6Text(text);
    // Checked before the indexing below, which would run past the end of a shorter list.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(KLYX::IPv6ToText(found[0].address), "fe80::1");
    EXPECT_EQ(KLYX::IPv6ToText(found[1].address), "2001:db8:1::10");
    EXPECT_EQ(KLYX::IPv6ToText(found[2].address), "::1");
    EXPECT_TRUE(KLYX::Platform::IPv6AddressesFromIfInet6Text("").empty());
}

// An address on an interface that is up, not loopback, with no flag set.
IPv6InterfaceAddress Usable(const char* text)
{
    // The flags not named below keep the defaults of the type; the cases that need one set it
    // through With.
    IPv6InterfaceAddress address;
    address.address = Bytes(text);
    address.interfaceIndex = 2;
    address.prefixLength = 64;
    address.interfaceName = "eth0";
    // Set by hand because the choice passes over an interface that is down.
    address.interfaceUp = true;
    return address;
}

// Takes the address by value and returns the changed copy, so calls can be nested:
// With(Temporary(x), &A::deprecated) has both flags. The member pointer names the flag to set, and
// passing false clears one, as the cases with interfaceUp do.
IPv6InterfaceAddress With(IPv6InterfaceAddress address, bool IPv6InterfaceAddress::*flag, bool value = true)
{
    address.*flag = value;
    return address;
}

IPv6InterfaceAddress Temporary(const char* text)
{
    return With(Usable(text), &IPv6InterfaceAddress::temporary);
}

// Global means inside 2000::/3, where the first three bits are 001 and the first group runs from
// 2000 to 3fff: 3fff:ffff::1 is taken and 4000::1 is not. Among those, an address that is
// deprecated, tentative, duplicate, on loopback or on a down interface is out, and a temporary one
// is used when no stable one is left, whatever their order in the list.
TEST(GlobalIPv6Choice, TheFirstStableUsableGlobalAddressElseTheFirstTemporaryOne)
{
    using A = IPv6InterfaceAddress;
    const struct {
        const char* what;
        std::vector<A> addresses;
        const char* expected;  // null: none
    } cases[] = {
        {"no address at all", {}, nullptr},
        {"one global address", {Usable("2001:db8:1::10")}, "2001:db8:1::10"},
        {"the documentation prefix counts as global", {Usable("2001:db8::1")}, "2001:db8::1"},
        {"the top of 2000::/3", {Usable("3fff:ffff::1")}, "3fff:ffff::1"},
        {"the first of two stable ones", {Usable("2001:db8:1::10"), Usable("2001:db8:2::10")}, "2001:db8:1::10"},
        {"stable over an earlier temporary one", {Temporary("2001:db8:1::aaaa"), Usable("2001:db8:1::10")},
         "2001:db8:1::10"},
        {"a temporary one when there is no other", {Usable("fe80::1"), Temporary("2001:db8:1::aaaa")},
         "2001:db8:1::aaaa"},
        {"the first of two temporary ones", {Temporary("2001:db8:1::aaaa"), Temporary("2001:db8:1::bbbb")},
         "2001:db8:1::aaaa"},
        {"a deprecated stable one gives way to a temporary one",
         {With(Usable("2001:db8:1::10"), &A::deprecated), Temporary("2001:db8:1::aaaa")}, "2001:db8:1::aaaa"},
        {"deprecated", {With(Usable("2001:db8:1::10"), &A::deprecated)}, nullptr},
        {"tentative", {With(Usable("2001:db8:1::10"), &A::tentative)}, nullptr},
        {"a duplicate", {With(Usable("2001:db8:1::10"), &A::duplicate)}, nullptr},
        {"a temporary one that is deprecated", {With(Temporary("2001:db8:1::aaaa"), &A::deprecated)}, nullptr},
        {"an interface that is down", {With(Usable("2001:db8:1::10"), &A::interfaceUp, false)}, nullptr},
        {"a global address on the loopback interface", {With(Usable("2001:db8:1::10"), &A::loopback)}, nullptr},
        {"skipped ones before a usable one",
         {With(Usable("2001:db8:1::10"), &A::tentative), With(Usable("2001:db8:2::10"), &A::interfaceUp, false),
          Usable("2001:db8:3::10")},
         "2001:db8:3::10"},
        {"link-local", {Usable("fe80::1")}, nullptr},
        {"unique local", {Usable("fd00::2"), Usable("fc00::2")}, nullptr},
        {"loopback", {Usable("::1")}, nullptr},
        {"unspecified", {Usable("::")}, nullptr},
        {"multicast", {Usable("ff02::1")}, nullptr},
        {"IPv4-mapped", {Usable("::ffff:203.0.113.7")}, nullptr},
        {"beyond 2000::/3", {Usable("4000::1")}, nullptr},
        {"site-local", {Usable("fec0::1")}, nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const std::optional<IPv6Bytes> chosen = KLYX::ChooseGlobalIPv6(entry.addresses);
        if (!entry.expected) {
            // The streamed text is evaluated just when the expectation fails, which is when chosen
            // holds a value, so the dereference is never made on an empty optional.
            EXPECT_FALSE(chosen) << KLYX::IPv6ToText(*chosen);
            // There is no expected text to compare with in these cases.
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_EQ(KLYX::IPv6ToText(*chosen), entry.expected);
    }
}

// Whatever this machine has, the address given is the rule's choice among
// what the system lists, as an IPv6 address without port or zone.
TEST(GlobalIPv6Address, IsTheChoiceAmongThisMachinesAddresses)
{
    ErrorLogCapture log;
    std::vector<IPv6InterfaceAddress> listed;
    ASSERT_TRUE(KLYX::Platform::ListIPv6Addresses(listed));
    // Expected and found come from separate calls, so the test counts on the machine's addresses
    // staying the same in between.
    const std::optional<IPv6Bytes> expected = KLYX::ChooseGlobalIPv6(listed);
    const std::optional<KLYX::NetAddress> found = KLYX::GlobalIPv6Address();
    // A machine without a usable global address passes here with both empty, and the checks inside
    // the if are then skipped.
    ASSERT_EQ(found.has_value(), expected.has_value());
    if (found) {
        EXPECT_TRUE(found->IsIPv6());
        EXPECT_EQ(found->ipv6, *expected);
        EXPECT_EQ(found->port, 0);
        EXPECT_EQ(found->scope, 0u);
        EXPECT_EQ(found->GetIPText(), KLYX::IPv6ToText(*expected));
    }
    // Finding no address is an ordinary result and must leave no error in the log either.
    EXPECT_EQ(log.Text(), "");
}

// The namespace the test command made (tests/CMakeLists.txt): lo, a link
// that is up with a global, a deprecated, a unique local and a link-local
// address, and a link that is down with a global address of its own.
TEST(GlobalIPv6Address, ListsWhatTheNamespaceHolds)
{
    // Being set is enough; the value is not looked at.
    if (!std::getenv("LUMIVOLLEY_IPV6_NAMESPACE"))
        GTEST_SKIP() << "needs the private network namespace that the test command makes";

    std::vector<IPv6InterfaceAddress> listed;
    ASSERT_TRUE(KLYX::Platform::ListIPv6Addresses(listed));
    // Compares bytes, so the spelling of the text does not matter. The pointer leads into listed,
    // which must not change while it is in use.
    const auto find = [&](const char* text) -> const IPv6InterfaceAddress* {
        for (const IPv6InterfaceAddress& address : listed) {
            if (address.address == Bytes(text))
                return &address;
        }
        // Records the failure without ending the test, so the remaining addresses are still
        // checked; the null tells the loop to skip this one.
        ADD_FAILURE() << text << " is not listed";
        return nullptr;
    };
    const struct {
        const char* address;
        bool up, loopback, deprecated;
    } cases[] = {
        {"::1", true, true, false},
        {"2001:db8:1::10", true, false, false},
        {"2001:db8:1::5", true, false, true},
        {"fd00:1::10", true, false, false},
        {"2001:db8:2::10", false, false, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.address);
        const IPv6InterfaceAddress* found = find(entry.address);
        if (!found)
            continue;
        // Unlike the entries read from text alone, those listed from the system carry the
        // interface's state, so up and loopback are checked here.
        EXPECT_EQ(found->interfaceUp, entry.up);
        EXPECT_EQ(found->loopback, entry.loopback);
        EXPECT_EQ(found->deprecated, entry.deprecated);
        EXPECT_FALSE(found->temporary);
        EXPECT_FALSE(found->tentative);
        EXPECT_FALSE(found->duplicate);
        EXPECT_NE(found->interfaceIndex, 0u);
    }
    const std::optional<KLYX::NetAddress> global = KLYX::GlobalIPv6Address();
    ASSERT_TRUE(global);
    // The one address in the table that passes every rule: ::1 is loopback, 2001:db8:1::5 is
    // deprecated, fd00:1::10 lies outside 2000::/3, and 2001:db8:2::10 is on the link that is
    // down.
    EXPECT_EQ(global->GetIPText(), "2001:db8:1::10");
}

}  // namespace

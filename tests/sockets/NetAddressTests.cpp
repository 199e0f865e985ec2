#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/NetAddress.h"
#include "klyx/net/NetAddressInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using KLYX::NetAddress;
using TestSupport::ErrorLogCapture;

// One text with the address, port and complete log output expected from it. An empty message means
// that nothing may be logged.
struct ParseCase {
    const char* text;
    uint32_t ip;
    uint16_t port;
    const char* message;
};

// Reading is lenient: each part of a four-part address keeps its low eight bits (300 - 256 = 44 =
// 0x2C), and a port wraps at 65536 (70000 - 65536 = 4464). Characters that are not digits drop out
// of the port, so 12:34 gives 1234 and x gives 0. Text with three or five parts is not taken as
// dotted and goes to the name lookup, whose failure leaves 0.
const ParseCase parseCases[] = {
    {"10.1.0.7:4523", 0x0A010007, 4523, ""},
    {"10.1.0.7", 0x0A010007, 0, ""},
    {"300.1.1.1", 0x2C010101, 0, ""},
    {"localhost:12:34", 0x7F000001, 1234, ""},
    {":80", 0, 80, ""},
    {"1.2.3", 0, 0, "DnsNameToIP: gethostbyname failed for: 1.2.3\n"},
    {"1.2.3.4.5", 0, 0, "DnsNameToIP: gethostbyname failed for: 1.2.3.4.5\n"},
    {"127.0.0.1:80x", 0x7F000001, 80, ""},
    {"127.0.0.1:x", 0x7F000001, 0, ""},
    {"127.0.0.1:70000", 0x7F000001, 4464, ""},
    {"127.0.0.1:21]", 0x7F000001, 21, ""},
};

TEST(NetAddressText, ParsesHostAndPort)
{
    for (const ParseCase& entry : parseCases) {
        SCOPED_TRACE(entry.text);
        // The capture has to exist before the address, because the constructor does the parsing
        // and may log.
        ErrorLogCapture log;
        const NetAddress address(entry.text);
        EXPECT_EQ(address.ip, entry.ip);
        EXPECT_EQ(address.port, entry.port);
        EXPECT_EQ(log.Text(), entry.message);
    }
}

// SetFromText changes the port only when the text has a port part, so a port set beforehand acts
// as a default. The host has no such rule: a text with only a port clears the address to 0.
TEST(NetAddressText, PortIsKeptWithoutAPortPartAndReplacedByAGivenOne)
{
    NetAddress address;
    address.port = 99;
    address.SetFromText("10.0.0.1");
    EXPECT_EQ(address.ip, 0x0A000001u);
    EXPECT_EQ(address.port, 99);
    EXPECT_EQ(address.addressText, "");

    address.SetFromText(":7");
    EXPECT_EQ(address.ip, 0u);
    EXPECT_EQ(address.port, 7);

    // A port passed to the constructor wins over the one in the text: 6 is kept, not 5.
    EXPECT_EQ(NetAddress("10.0.0.1:5", 6).port, 6);
}

TEST(NetAddressText, FormatsDottedAddressAndPort)
{
    const NetAddress unset;
    EXPECT_EQ(unset.GetIPText(), "0.0.0.0");
    EXPECT_EQ(unset.GetIPAndPortText(), "0.0.0.0:0");

    const NetAddress parsed("10.1.0.7:4523");
    EXPECT_EQ(parsed.GetIPText(), "10.1.0.7");
    EXPECT_EQ(parsed.GetIPAndPortText(), "10.1.0.7:4523");
    // Four different high bytes show both a wrong byte order and a part printed as a signed
    // number.
    EXPECT_EQ(NetAddress("255.254.253.252").GetIPText(), "255.254.253.252");
}

// DottedToIP does no lookup and reports no error. Missing or empty parts count as 0 (1.2 gives
// 0x01020000), a fifth part is ignored, a leading blank is skipped, and -1 keeps its low eight
// bits, 0xFF. The five-part text accepted here is therefore one that NetAddress must sort out
// before it relies on this function.
TEST(NetAddressText, DottedToIPKeepsLowEightBitsOfFourParts)
{
    const struct {
        const char* text;
        uint32_t ip;
    } cases[] = {
        {"1.2.3.4", 0x01020304},   {"256.0.0.1", 0x00000001}, {"300.1.1.1", 0x2C010101},
        {"1.2.3.4.5", 0x01020304}, {"1.2", 0x01020000},       {"", 0},
        {" 7.8.9.10", 0x0708090A}, {"-1.0.0.0", 0xFF000000},  {"1..3.4", 0x01000304},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(KLYX::DottedToIP(entry.text), entry.ip);
    }
}

TEST(NetAddressText, PrivateAndSharedAddressesAreToldFromInternetOnes)
{
    struct Case {
        const char* address;
        bool unrouted;
    };
    const Case cases[] = {
        {"10.0.0.0", true},        {"10.255.255.255", true},  {"9.255.255.255", false},   {"11.0.0.0", false},
        {"172.16.0.0", true},      {"172.31.255.255", true},  {"172.15.255.255", false},  {"172.32.0.0", false},
        {"192.168.0.1", true},     {"192.168.255.255", true}, {"192.167.255.255", false}, {"192.169.0.0", false},
        {"100.64.0.0", true},      {"100.127.255.255", true}, {"100.63.255.255", false},  {"100.128.0.0", false},
        {"203.0.113.7", false},    {"5.5.5.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLYX::IsPrivateOrSharedAddress(KLYX::DottedToIP(c.address)), c.unrouted) << c.address;
}

TEST(NameLookup, ResolvesLocalhostBothWays)
{
    ErrorLogCapture log;
    EXPECT_EQ(KLYX::DnsNameToIP("localhost"), 0x7F000001u);
    EXPECT_FALSE(KLYX::DnsIpToName("127.0.0.1").empty());
    EXPECT_EQ(log.Text(), "");
}

// Whatever the machine's interfaces, the answers are dotted addresses.
TEST(NameLookup, LocalAddressAndSubnetAreDottedText)
{
    ErrorLogCapture log;
    const std::string subnet = KLYX::GetSubnet();
    // Parsing the text and formatting it again must give the same text, which holds only for a
    // plain dotted address without a port or leading zeros.
    EXPECT_EQ(NetAddress(subnet).GetIPText(), subnet);

    const std::string local = KLYX::GetLocalIP();
    // An empty local address is accepted, since a machine may have no suitable interface.
    if (!local.empty()) {
        EXPECT_EQ(NetAddress(local).GetIPText(), local);
    }
    // A second call must agree with the first.
    EXPECT_EQ(KLYX::GetLocalIP(), local);
}

// The text and the verdict on the connection are independent. Code 10038 has no text of its own
// but counts as a loss, while 10061 has a text and does not. A code without a text is shown by its
// number, and an unlisted code must not be assumed to be a loss: 10035 and 10065 are not.
TEST(NetErrors, TextAndConnectionLossFollowTheCode)
{
    const struct {
        int32_t code;
        const char* text;
        bool lost;
    } cases[] = {
        {0, "No errer", false},
        {10022, "Invalid argument", true},
        {10035, "Unknown(10035)", false},
        {10038, "Unknown(10038)", true},
        {10048, "Address already in use", false},
        {10049, "Address not available", false},
        {10050, "Network failure", true},
        {10051, "Destination unreachable", false},
        {10052, "Unknown(10052)", true},
        {10053, "Unknown(10053)", true},
        {10054, "Unknown(10054)", true},
        {10057, "Unknown(10057)", true},
        {10058, "Unknown(10058)", true},
        {10060, "Connection timed out", true},
        {10061, "Connection refused", false},
        {10065, "Unknown(10065)", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.code);
        // Both functions take the code from the last socket error rather than from an argument. It
        // is set once for the two calls, so reading the text must leave it in place for the
        // second.
        KLYX::Platform::SetLastSocketError(entry.code);
        EXPECT_EQ(KLYX::GetNetErrorText(), entry.text);
        EXPECT_EQ(KLYX::IsConnectionLostError(), entry.lost);
    }
    // Cleared so that the last code of the table does not remain for a later test.
    KLYX::Platform::SetLastSocketError(0);
}

// An address in network byte order, as the interface list holds it.
uint32_t Net(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    // The bytes lie in memory in the order they are written, whatever the host's own order. On a
    // little-endian machine Net(10, 0, 0, 5) is the number 0x0500000A.
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Address and netmask must both come from Net, since the network is found by combining them bit by
// bit.
KLYX::Platform::NetInterface Interface(uint32_t flags, uint32_t address, uint32_t netmask)
{
    KLYX::Platform::NetInterface entry;
    entry.flags = flags;
    entry.address = address;
    entry.netmask = netmask;
    return entry;
}

constexpr uint32_t up = KLYX::Platform::interfaceUp;
constexpr uint32_t running = KLYX::Platform::interfaceRunning;
constexpr uint32_t loopbackFlag = KLYX::Platform::interfaceLoopback;
constexpr uint32_t pointToPoint = KLYX::Platform::interfacePointToPoint;

TEST(SubnetChoice, TheLastQualifyingInterfaceWins)
{
    const std::vector<KLYX::Platform::NetInterface> interfaces = {
        Interface(up | running, Net(10, 0, 0, 5), Net(255, 0, 0, 0)),
        Interface(up | running, Net(192, 168, 1, 20), Net(255, 255, 255, 0)),
    };
    uint32_t address = 0, network = 0, mask = 0;
    ErrorLogCapture log;
    ASSERT_TRUE(KLYX::ChooseSubnetInterface(interfaces, address, network, mask));
    EXPECT_EQ(address, Net(192, 168, 1, 20));
    EXPECT_EQ(network, Net(192, 168, 1, 0));
    EXPECT_EQ(mask, Net(255, 255, 255, 0));
    EXPECT_EQ(log.Text(), "");
}

// Each entry placed after a qualifying one: it wins when it qualifies itself.
// An interface that is up but not running (a bridge or a cable without a
// link) would make the router forward to an address that is not this machine.
TEST(SubnetChoice, AnInterfaceQualifiesWhenUpAndRunningWithAUsableAddress)
{
    const struct {
        const char* name;
        uint32_t flags;
        uint32_t address;
        bool qualifies;
    } cases[] = {
        {"up and running", up | running, Net(192, 168, 5, 5), true},
        {"up and running, other bits set", up | running | 2 | 16, Net(192, 168, 5, 5), true},
        {"up without a link", up, Net(192, 168, 5, 5), false},
        {"running but down", running, Net(192, 168, 5, 5), false},
        {"down", 0, Net(192, 168, 5, 5), false},
        {"loopback", up | running | loopbackFlag, Net(127, 0, 0, 1), false},
        {"point-to-point", up | running | pointToPoint, Net(172, 16, 0, 1), false},
        {"address 0.0.0.0", up | running, Net(0, 0, 0, 0), false},
        {"address 255.255.255.255", up | running, Net(255, 255, 255, 255), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const std::vector<KLYX::Platform::NetInterface> interfaces = {
            Interface(up | running, Net(10, 1, 2, 3), Net(255, 255, 0, 0)),
            Interface(entry.flags, entry.address, Net(255, 255, 255, 0)),
        };
        uint32_t address = 0, network = 0, mask = 0;
        ASSERT_TRUE(KLYX::ChooseSubnetInterface(interfaces, address, network, mask));
        EXPECT_EQ(address, entry.qualifies ? entry.address : Net(10, 1, 2, 3));
    }
}

// An empty list and a list of unsuitable interfaces must end alike, with false and one message. In
// the second list one entry is a loopback and the other is not running.
TEST(SubnetChoice, NoQualifyingInterfaceIsReported)
{
    const std::vector<std::vector<KLYX::Platform::NetInterface>> lists = {
        {},
        {Interface(up | running | loopbackFlag, Net(127, 0, 0, 1), Net(255, 0, 0, 0)),
         Interface(up, Net(192, 168, 5, 5), Net(255, 255, 255, 0))},
    };
    for (const auto& interfaces : lists) {
        uint32_t address = 0, network = 0, mask = 0;
        ErrorLogCapture log;
        EXPECT_FALSE(KLYX::ChooseSubnetInterface(interfaces, address, network, mask));
        EXPECT_EQ(log.Text(), "Internal_GetSubnet: Not appropriate interfaces found.\n");
    }
}

}  // namespace

namespace IPv6AddressText {

using KLYX::NetAddress;
using TestSupport::ErrorLogCapture;

// Reading and writing the IPv6 forms: each text gives this address text
// (RFC 5952), with this port, or the message and 0.0.0.0.
TEST(NetAddressIPv6, ReadsEveryFormAndWritesTheRecommendedOne)
{
    struct Case {
        const char* text;
        const char* ipText;   // empty: the text is no address
        uint16_t port;        // the address's port starts at 7
        const char* message;
    };
    const Case cases[] = {
        {"2001:db8::1", "2001:db8::1", 7, ""},
        {"[2001:db8::1]", "2001:db8::1", 7, ""},
        {"[2001:db8::1]:4523", "2001:db8::1", 4523, ""},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", 7, ""},
        {"2001:0db8:0000:0000:0001:0000:0000:0001", "2001:db8::1:0:0:1", 7, ""},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1", 7, ""},
        {"::", "::", 7, ""},
        {"::1", "::1", 7, ""},
        {"1::", "1::", 7, ""},
        {"::ffff:192.0.2.1", "::ffff:192.0.2.1", 7, ""},
        {"64:ff9b::192.0.2.33", "64:ff9b::c000:221", 7, ""},
        {"[2001:db8::1", "", 7, "Missing ] after the IPv6 address: [2001:db8::1\n"},
        {"2001:db8::1]:4523", "", 7, "Missing [ before the IPv6 address: 2001:db8::1]:4523\n"},
        {"[2001:db8::1]4523", "", 7, "Only a port may follow the ] of an IPv6 address: [2001:db8::1]4523\n"},
        {"[2001:db8::g]", "", 7, "Not an IPv6 address: 2001:db8::g\n"},
        {"[192.0.2.1]:80", "", 7, "Not an IPv6 address: 192.0.2.1\n"},
        {"[1:2:3:4:5:6:7:8:9]", "", 7, "Not an IPv6 address: 1:2:3:4:5:6:7:8:9\n"},
        {"[1::2::3]", "", 7, "Not an IPv6 address: 1::2::3\n"},
        {"2001:db8::1%lo", "", 7,
         "A zone (%lo) belongs only to a link-local address (fe80::/10): 2001:db8::1%lo\n"},
        {"fe80::1", "", 7, "A link-local address needs the zone of its network, as in fe80::1%eth0: fe80::1\n"},
        {"fe80::1%", "", 7, "Missing the zone after % in: fe80::1%\n"},
        {"fe80::1%no-such-interface", "", 7,
         "No network interface is named no-such-interface: fe80::1%no-such-interface\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ErrorLogCapture log;
        NetAddress address;
        address.port = 7;
        address.SetFromText(c.text);
        const bool valid = c.ipText[0] != '\0';
        EXPECT_EQ(address.IsIPv6(), valid);
        EXPECT_EQ(address.GetIPText(), valid ? c.ipText : "0.0.0.0");
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(log.Text(), c.message);
        // AddressTextError must give the same reason as the log, without the closing line break,
        // so that text can be checked without setting an address.
        const std::string error = KLYX::AddressTextError(c.text);
        EXPECT_EQ(error.empty() ? std::string() : error + "\n", c.message);
    }
}

// The brackets keep the port apart from the last group, as both are set off by a colon. An IPv4
// address needs none.
TEST(NetAddressIPv6, APortFollowsTheBrackets)
{
    NetAddress address("2001:db8::5", 4523);
    EXPECT_EQ(address.GetIPAndPortText(), "[2001:db8::5]:4523");
    EXPECT_EQ(NetAddress("192.0.2.5", 4523).GetIPAndPortText(), "192.0.2.5:4523");
}

// A zone names an interface by name or, as Windows writes them, by number;
// the text shows the interface's name.
TEST(NetAddressIPv6, ALinkLocalAddressKeepsItsZone)
{
    const uint32_t loopbackIndex = KLYX::Platform::InterfaceIndexOfName("lo");
    // Index 0 means that no interface has this name, as on systems that call their loopback
    // something else.
    if (loopbackIndex == 0)
        GTEST_SKIP() << "no interface named lo";
    ErrorLogCapture log;
    // The second text uses the index found on this machine: with index 1 it is fe80::1%1.
    const std::vector<std::string> texts = {"fe80::1%lo", "fe80::1%" + std::to_string(loopbackIndex), "[fe80::1%lo]:9"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const NetAddress address(text);
        EXPECT_EQ(address.scope, loopbackIndex);
        EXPECT_EQ(address.GetIPText(), "fe80::1%lo");
    }
    EXPECT_EQ(log.Text(), "");
}

// The typed port of an address: the texts the console shows for the IPv4
// forms, as before, and the same rule for a bracketed address.
TEST(NetAddressIPv6, PortsOutOfRangeAreRefusedWithTheTypedText)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // This check is stricter than SetFromText, which would read 12:34 as 1234 and let large
    // numbers wrap. The last text has eight groups and is a whole IPv6 address, so its 8 is not a
    // port.
    const Case cases[] = {
        {"203.0.113.7", ""},
        {"203.0.113.7:4523", ""},
        {"203.0.113.7:65536", "Not a port number: 65536"},
        {"203.0.113.7:12:34", "Not a port number: 12:34"},
        {"203.0.113.7:", "Not a port number: "},
        {"[2001:db8::1]:65535", ""},
        {"[2001:db8::1]:0", "Not a port number: 0"},
        {"[2001:db8::1]:65536", "Not a port number: 65536"},
        {"[2001:db8::1]:", "Not a port number: "},
        {"[2001:db8::1]:http", "Not a port number: http"},
        {"1:2:3:4:5:6:7:8", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KLYX::AddressTextError(c.text), c.error) << c.text;
}

// A name takes its IPv4 address when it has one, as it always has, and its
// IPv6 address otherwise; all of them are there to be raced.
TEST(NetAddressIPv6, NamesResolveToBothFamilies)
{
    ErrorLogCapture log;
    const std::vector<NetAddress> all = KLYX::ResolveAddressText("localhost", 4523);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(all.empty());
    for (const NetAddress& address : all)
        EXPECT_EQ(address.port, 4523);
    EXPECT_EQ(NetAddress("localhost").GetIPText(), "127.0.0.1");

    // The port in the text, 99, wins over the default of 4523, and a literal address gives exactly
    // one result.
    const std::vector<NetAddress> literal = KLYX::ResolveAddressText("[::1]:99", 4523);
    ASSERT_EQ(literal.size(), 1u);
    EXPECT_EQ(literal[0].GetIPAndPortText(), "[::1]:99");
    EXPECT_EQ(log.Text(), "");

    // Names under .invalid are reserved and do not resolve. The log was empty until here, so the
    // comparison below also shows that a lookup for both families reports its failure once.
    EXPECT_TRUE(KLYX::ResolveAddressText("no-such-host.invalid", 4523).empty());
    EXPECT_EQ(log.Text(), "DnsNameToIP: gethostbyname failed for: no-such-host.invalid\n");
}

}  // namespace IPv6AddressText

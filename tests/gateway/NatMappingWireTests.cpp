// The PCP and NAT-PMP datagrams on their own: the requests as built, and
// what the readers make of answers, good, refused and forged.
#include "NatRouterStandIn.h"

#include "klyx/nat/GatewayParsers.h"
#include "klyx/nat/NatMappingWire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GatewayTest::Bytes;
using KLYX::NatAnswerKind;

// The view owns nothing. Wrapping a temporary is fine inside a single call, since it lives until
// the full expression ends, but the result must not be kept beyond that.
std::string_view View(const Bytes& bytes)
{
    return KLYX::BytesOf(bytes);
}

// The fixed nonce makes the built bytes predictable. Calls give equal requests, so a test can
// build one as sent and pass another to the reader. The suggested external address is left unset
// and goes out as 0.0.0.0.
KLYX::PcpMapRequest MapRequest()
{
    KLYX::PcpMapRequest request;
    request.transport = KLYX::GatewayProtocol::TCP;
    request.clientIP = 0xC0A80114;  // 192.168.1.20
    request.internalPort = 4523;
    request.suggestedExternalPort = 4523;
    request.lifetimeSeconds = 7200;
    request.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return request;
}

Bytes Built(const KLYX::PcpMapRequest& request)
{
    return KLYX::BuildPcpMapRequest(request);
}

TEST(PcpRequest, IsAMapRequestWithTheClientAndTheSuggestionAsMappedAddresses)
{
    // A header of 24 bytes and a MAP part of 36 make 60. Numbers go out with the high byte first:
    // 0x1C20 is 7200 and 0x11AB is 4523. IPv4 addresses take up 16 bytes, with ten zeros and two
    // 0xFF before the four octets.
    const Bytes expected = {
        2, 1, 0, 0, 0, 0, 0x1C, 0x20,                                 // version, MAP, lifetime 7200
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 1, 20,    // ::ffff:192.168.1.20
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,                        // nonce
        6, 0, 0, 0, 0x11, 0xAB, 0x11, 0xAB,                           // TCP, ports 4523
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0,         // ::ffff:0.0.0.0
    };
    EXPECT_EQ(Built(MapRequest()), expected);

    // The second request changes the fields that the first one leaves at TCP, 7200 and no address,
    // so a builder with those values fixed would fail here.
    KLYX::PcpMapRequest udp = MapRequest();
    udp.transport = KLYX::GatewayProtocol::UDP;
    udp.lifetimeSeconds = 0;
    udp.suggestedExternalIP = 0xCB007107;
    const Bytes bytes = Built(udp);
    EXPECT_EQ(bytes[36], 17);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), Bytes({0, 0, 0, 0}));
    // The suggested address starts at byte 44, and its last four bytes hold the IPv4 octets:
    // 0xCB007107 is 203.0.113.7.
    EXPECT_EQ(Bytes(bytes.begin() + 56, bytes.end()), Bytes({203, 0, 113, 7}));
}

TEST(NatPmpRequest, AddressAndMappingRequestsAreLaidOutAsTheRfcSays)
{
    EXPECT_EQ(KLYX::BuildNatPmpAddressRequest(), Bytes({0, 0}));
    // The two ports differ by one, 0x11AB and 0x11AC, so swapping them would show. Opcode 2 asks
    // for TCP and opcode 1 for UDP.
    EXPECT_EQ(KLYX::BuildNatPmpMapRequest({KLYX::GatewayProtocol::TCP, 4523, 4524, 7200}),
              Bytes({0, 2, 0, 0, 0x11, 0xAB, 0x11, 0xAC, 0, 0, 0x1C, 0x20}));
    // This is the form used for removal: no external port and no lifetime, while the internal port
    // still says which mapping is meant.
    EXPECT_EQ(KLYX::BuildNatPmpMapRequest({KLYX::GatewayProtocol::UDP, 4523, 0, 0}),
              Bytes({0, 1, 0, 0, 0x11, 0xAB, 0, 0, 0, 0, 0, 0}));
}

TEST(PcpAnswer, GrantedAnswerGivesTheAssignedPortAddressAndLifetime)
{
    const KLYX::PcpMapRequest request = MapRequest();
    // The answer gives port 40000 and 3600 seconds where the request had 4523 and 7200, so values
    // echoed from the request would fail the checks.
    const KLYX::PcpMapAnswer answer =
        KLYX::ReadPcpMapAnswer(View(GatewayTest::PcpAnswer(Built(request), 0, 3600, 40000)), request);
    EXPECT_EQ(answer.kind, NatAnswerKind::Granted);
    EXPECT_EQ(answer.lifetimeSeconds, 3600u);
    EXPECT_EQ(answer.externalPort, 40000);
    EXPECT_EQ(answer.externalIP, GatewayTest::externalIP);
    EXPECT_EQ(answer.epoch, 1234u);
}

TEST(PcpAnswer, EveryResultCodeReadsAsItsKindAndIsNamedWithItsMeaning)
{
    // Only code 1 leads away from PCP; the other codes above 0 are refusals, named or not. 14 is
    // the first without a name and 255 the largest a byte can hold, and both print as numbers.
    const struct {
        uint8_t code;
        NatAnswerKind kind;
        std::string text;
    } cases[] = {
        {0, NatAnswerKind::Granted, "SUCCESS (the request was granted)"},
        {1, NatAnswerKind::UseNatPmp, "UNSUPP_VERSION (the router does not speak this version)"},
        {2, NatAnswerKind::Refused, "NOT_AUTHORIZED (the router does not allow this mapping)"},
        {3, NatAnswerKind::Refused, "MALFORMED_REQUEST (the router could not read the request)"},
        {4, NatAnswerKind::Refused, "UNSUPP_OPCODE (the router does not know this request)"},
        {5, NatAnswerKind::Refused, "UNSUPP_OPTION (the router does not know an option of the request)"},
        {6, NatAnswerKind::Refused, "MALFORMED_OPTION (the router could not read an option of the request)"},
        {7, NatAnswerKind::Refused, "NETWORK_FAILURE (the router has no working connection to the internet)"},
        {8, NatAnswerKind::Refused, "NO_RESOURCES (the router has no room for more mappings)"},
        {9, NatAnswerKind::Refused, "UNSUPP_PROTOCOL (the router does not map this protocol)"},
        {10, NatAnswerKind::Refused, "USER_EX_QUOTA (this machine has used up its share of mappings)"},
        {11, NatAnswerKind::Refused,
         "CANNOT_PROVIDE_EXTERNAL (the router cannot give the external port or address asked for)"},
        {12, NatAnswerKind::Refused, "ADDRESS_MISMATCH (the router sees this machine at another address)"},
        {13, NatAnswerKind::Refused, "EXCESSIVE_REMOTE_PEERS (the router cannot keep track of that many peers)"},
        {14, NatAnswerKind::Refused, "result 14 (unknown)"},
        {255, NatAnswerKind::Refused, "result 255 (unknown)"},
    };
    const KLYX::PcpMapRequest request = MapRequest();
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        // Apart from the code the datagrams are the same, with a lifetime and port that would suit
        // a grant, so the kind can depend on nothing but the code.
        const KLYX::PcpMapAnswer answer =
            KLYX::ReadPcpMapAnswer(View(GatewayTest::PcpAnswer(Built(request), entry.code, 1800, 4523)), request);
        EXPECT_EQ(answer.kind, entry.kind);
        EXPECT_EQ(answer.resultCode, entry.code);
        EXPECT_EQ(KLYX::PcpResultText(entry.code), entry.text);
    }
}

TEST(PcpAnswer, AnythingButAWellFormedAnswerToThisRequestIsDropped)
{
    const KLYX::PcpMapRequest request = MapRequest();
    // The cases below mostly spoil one thing in this datagram. The last check of the test shows
    // that it is granted when left alone, so a drop is due to the change.
    const Bytes good = GatewayTest::PcpAnswer(Built(request), 0, 7200, 4523);
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Growing pads with zeros and shrinking cuts off the end; the original stays as it was for the
    // next case.
    auto resized = [&](size_t size) {
        Bytes bytes = good;
        bytes.resize(size, 0);
        return bytes;
    };
    // The sizes try the limits: 59 is one short of the 60 that a MAP answer needs, 62 is not a
    // multiple of four, and 1104 is a multiple of four but above PCP's limit of 1100. Byte 41 as
    // 0xAC turns port 4523 into 4524, and byte 45 breaks the zeros that must come before an IPv4
    // address. Lifetime 0 is wrong here only because the request asked for 7200 seconds.
    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"one byte short", resized(59)},
        {"header only", resized(24)},
        {"not whole words", resized(62)},
        {"longer than PCP allows", resized(1104)},
        {"version 3", changed(0, 3)},
        {"the request itself (no R bit)", changed(1, 1)},
        {"another opcode", changed(1, 0x82)},
        {"another nonce", changed(30, 0xEE)},
        {"another protocol", changed(36, 17)},
        {"another internal port", changed(41, 0xAC)},
        {"not an IPv4-mapped address", changed(45, 1)},
        {"granted with lifetime 0", [&] { Bytes b = good; b[4] = b[5] = b[6] = b[7] = 0; return b; }()},
        {"granted with port 0", [&] { Bytes b = good; b[42] = b[43] = 0; return b; }()},
        {"granted with address 0.0.0.0", GatewayTest::PcpAnswer(Built(request), 0, 7200, 4523, 0)},
        {"granted with address 255.255.255.255", GatewayTest::PcpAnswer(Built(request), 0, 7200, 4523, 0xFFFFFFFF)},
        {"NAT-PMP answer to another opcode", GatewayTest::NatPmpAddressAnswer(1)},
        {"NAT-PMP answer cut short", Bytes({0, 0x81, 0, 1, 0, 0, 0})},
        {"bare UNSUPP_VERSION without the R bit", [&] { Bytes b = resized(24); b[0] = 1; b[1] = 1; b[3] = 1; return b; }()},
        {"bare header of another result", [&] { Bytes b = resized(24); b[0] = 1; b[3] = 2; return b; }()},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Dropped is not the same as Refused: a refusal ends the exchange, while a dropped
        // datagram leaves the client waiting for the real answer.
        EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(entry.datagram), request).kind, NatAnswerKind::Dropped);
    }
    EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(good), request).kind, NatAnswerKind::Granted);
}

TEST(PcpAnswer, RoutersThatDoNotSpeakVersionTwoSendUsToNatPmp)
{
    const KLYX::PcpMapRequest request = MapRequest();
    const Bytes asked = Built(request);
    // Just the 24-byte header, which is too short for a MAP answer and carries no nonce. It counts
    // only with the answer bit in 0x81 and result 1; the test above drops it when either is
    // different.
    Bytes bareVersionOne(24, 0);
    bareVersionOne[0] = 1;
    bareVersionOne[1] = 0x81;
    bareVersionOne[3] = 1;
    Bytes longNatPmp = GatewayTest::NatPmpUnsupportedVersion(asked);
    // Extra bytes after NAT-PMP's own answer do not matter, whereas one cut to 7 bytes is dropped
    // in the test above.
    longNatPmp.resize(16, 0);
    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"NAT-PMP's unsupported version", GatewayTest::NatPmpUnsupportedVersion(asked)},
        {"NAT-PMP's answer with more bytes", longNatPmp},
        {"a bare version 1 header", bareVersionOne},
        {"a version 2 answer with UNSUPP_VERSION", GatewayTest::PcpAnswer(asked, 1, 0, 0)},
    };
    // These answers have different versions and lengths, but they have to come out as one kind, so
    // that the caller needs a single path to NAT-PMP.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(entry.datagram), request).kind, NatAnswerKind::UseNatPmp);
    }
}

TEST(PcpAnswer, RemovalIsGrantedWithLifetimeZero)
{
    KLYX::PcpMapRequest request = MapRequest();
    // The reader judges an answer by the request it is given. With lifetime 0 asked for, an answer
    // with no lifetime, port or address is a success; for an ordinary request the same zeros are
    // dropped.
    request.lifetimeSeconds = 0;
    const Bytes answer = GatewayTest::PcpAnswer(Built(request), 0, 0, 0, 0);
    EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(answer), request).kind, NatAnswerKind::Granted);
}

TEST(NatPmpAnswer, EveryResultCodeReadsAsItsKindAndIsNamedWithItsMeaning)
{
    // Code 1 is a plain refusal here, unlike in PCP, where it leads on to the other protocol. The
    // codes are 16 bits wide: a reader that took only one byte of 65535 would report 255.
    const struct {
        uint16_t code;
        NatAnswerKind kind;
        std::string text;
    } cases[] = {
        {0, NatAnswerKind::Granted, "Success (the request was granted)"},
        {1, NatAnswerKind::Refused, "Unsupported Version (the router does not speak this version)"},
        {2, NatAnswerKind::Refused, "Not Authorized/Refused (the router does not allow this mapping)"},
        {3, NatAnswerKind::Refused, "Network Failure (the router has no working connection to the internet)"},
        {4, NatAnswerKind::Refused, "Out of resources (the router has no room for more mappings)"},
        {5, NatAnswerKind::Refused, "Unsupported opcode (the router does not know this request)"},
        {6, NatAnswerKind::Refused, "result 6 (unknown)"},
        {65535, NatAnswerKind::Refused, "result 65535 (unknown)"},
    };
    const KLYX::NatPmpMapRequest request{KLYX::GatewayProtocol::TCP, 4523, 4523, 7200};
    const Bytes asked = KLYX::BuildNatPmpMapRequest(request);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        // Both readers get the same code, because address and mapping answers share one set of
        // results and one text function.
        const KLYX::NatPmpAnswer address = KLYX::ReadNatPmpAddressAnswer(View(GatewayTest::NatPmpAddressAnswer(entry.code)));
        EXPECT_EQ(address.kind, entry.kind);
        EXPECT_EQ(address.resultCode, entry.code);
        // The answer has a usable port and lifetime even when its code is a refusal, so those
        // values must not turn it into a grant.
        const KLYX::NatPmpAnswer mapping =
            KLYX::ReadNatPmpMapAnswer(View(GatewayTest::NatPmpMapAnswer(asked, entry.code, 7200, 4600)), request);
        EXPECT_EQ(mapping.kind, entry.kind);
        EXPECT_EQ(mapping.resultCode, entry.code);
        EXPECT_EQ(KLYX::NatPmpResultText(entry.code), entry.text);
    }
}

TEST(NatPmpAnswer, GrantedAnswersGiveTheAddressPortAndLifetime)
{
    // A NAT-PMP grant is spread over two answers: this one gives the address, and the mapping
    // answer below gives the port and lifetime.
    const KLYX::NatPmpAnswer address = KLYX::ReadNatPmpAddressAnswer(View(GatewayTest::NatPmpAddressAnswer(0)));
    EXPECT_EQ(address.externalIP, GatewayTest::externalIP);
    EXPECT_EQ(address.epoch, 1234u);

    // UDP here, as the other mapping answers are read for TCP. The granted 4600 and 3600 differ
    // from what was asked for, so they must come from the answer.
    const KLYX::NatPmpMapRequest request{KLYX::GatewayProtocol::UDP, 4523, 4523, 7200};
    const KLYX::NatPmpAnswer mapping = KLYX::ReadNatPmpMapAnswer(
        View(GatewayTest::NatPmpMapAnswer(KLYX::BuildNatPmpMapRequest(request), 0, 3600, 4600)), request);
    EXPECT_EQ(mapping.kind, NatAnswerKind::Granted);
    EXPECT_EQ(mapping.externalPort, 4600);
    EXPECT_EQ(mapping.lifetimeSeconds, 3600u);
}

// 0.0.0.0 and 255.255.255.255 are no address: the answer still stands (the
// router may map all the same), but names none, as the UPnP reader and PCP
// treat them.
TEST(NatPmpAnswer, AddressAnswerWithoutAUsableAddressNamesNone)
{
    // The neighbours 0x00000001 and 0xFFFFFFFE are read unchanged, which shows that only the two
    // exact values are turned into 0, not a range around them.
    const struct {
        uint32_t sent;
        uint32_t read;
    } cases[] = {
        {GatewayTest::externalIP, GatewayTest::externalIP},
        {0x01020304, 0x01020304},
        {0xFFFFFFFE, 0xFFFFFFFE},
        {0x00000001, 0x00000001},
        {0x00000000, 0},
        {0xFFFFFFFF, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.sent);
        const KLYX::NatPmpAnswer answer = KLYX::ReadNatPmpAddressAnswer(View(GatewayTest::NatPmpAddressAnswer(0, entry.sent)));
        EXPECT_EQ(answer.kind, NatAnswerKind::Granted);
        EXPECT_EQ(answer.externalIP, entry.read);
        // Ties the reader to the shared check: an address reads as 0 exactly when
        // IsUsableExternalIP says no, so changing one rule without the other fails here.
        EXPECT_EQ(KLYX::IsUsableExternalIP(entry.sent), entry.read != 0);
    }
}

TEST(NatPmpAnswer, AnythingButAWellFormedAnswerToThisRequestIsDropped)
{
    const KLYX::NatPmpMapRequest request{KLYX::GatewayProtocol::TCP, 4523, 4523, 7200};
    const Bytes asked = KLYX::BuildNatPmpMapRequest(request);
    const Bytes good = GatewayTest::NatPmpMapAnswer(asked, 0, 7200, 4523);
    // The bytes come in by value, so calls can be nested, as for port 0 where bytes 10 and 11 are
    // both cleared, and the helper also works on the address answer further down.
    auto changed = [](Bytes bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    auto resized = [](Bytes bytes, size_t size) {
        bytes.resize(size, 0);
        return bytes;
    };
    // A refusal needs a datagram of its own, since it may be shorter than a grant and so has other
    // length limits.
    const Bytes refusal = GatewayTest::NatPmpMapAnswer(asked, 2, 0, 0);
    // A grant must be exactly 16 bytes, so 15 and 17 both fail. A refusal fails at 7 bytes, before
    // its result is complete, and at 20, beyond the full answer. Byte 1 is the request's opcode
    // plus 0x80: 0x82 answers TCP, 0x81 UDP. Byte 9 as 0xAC makes the internal port 4524.
    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"granted but short", resized(good, 15)},
        {"granted but long", resized(good, 17)},
        {"refusal shorter than its header", resized(refusal, 7)},
        {"refusal longer than the answer", resized(refusal, 20)},
        {"version 2", changed(good, 0, 2)},
        {"the request's opcode", changed(good, 1, 2)},
        {"the UDP answer", changed(good, 1, 0x81)},
        {"the address answer", GatewayTest::NatPmpAddressAnswer(0)},
        {"another internal port", changed(good, 9, 0xAC)},
        {"granted with port 0", changed(changed(good, 10, 0), 11, 0)},
        {"granted with lifetime 0", GatewayTest::NatPmpMapAnswer(asked, 0, 0, 4523)},
        {"a PCP answer", GatewayTest::PcpAnswer(KLYX::BuildPcpMapRequest(MapRequest()), 0, 7200, 4523)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(KLYX::ReadNatPmpMapAnswer(View(entry.datagram), request).kind, NatAnswerKind::Dropped);
    }
    // Eight bytes are enough for a refusal, as the result has arrived by then and there is no port
    // or lifetime to use.
    EXPECT_EQ(KLYX::ReadNatPmpMapAnswer(View(resized(refusal, 8)), request).kind, NatAnswerKind::Refused);

    const Bytes address = GatewayTest::NatPmpAddressAnswer(0);
    // The address answer is 12 bytes long and its second byte is 0x80, so one byte fewer, one byte
    // more, a mapping answer's opcode or another version is dropped. The list keeps its elements
    // alive for the whole loop, which makes the reference valid.
    for (const Bytes& bad : {resized(address, 11), resized(address, 13), changed(address, 1, 0x81), changed(address, 0, 1)})
        EXPECT_EQ(KLYX::ReadNatPmpAddressAnswer(View(bad)).kind, NatAnswerKind::Dropped);
}

}  // namespace

// PCP over IPv6: the request for a pinhole names this machine's IPv6 address
// as it is, and the answers that count name an IPv6 address too.
namespace {

// Serves both as this machine's address and as the one the router grants: a pinhole lets traffic
// through to the host's own address, with no translation in between.
const KLYX::Platform::IPv6Bytes hostIPv6 = {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};  // 2001:db8:1::10

// The family decides which address fields are used. The IPv4 fields stay unset, and so does the
// suggested IPv6 address, which goes out as sixteen zeros.
KLYX::PcpMapRequest PinholeRequest()
{
    KLYX::PcpMapRequest request;
    request.family = KLYX::Platform::AddressFamily::IPv6;
    request.transport = KLYX::GatewayProtocol::TCP;
    request.clientIPv6 = hostIPv6;
    request.internalPort = 4523;
    request.suggestedExternalPort = 4523;
    request.lifetimeSeconds = 7200;
    request.nonce = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return request;
}

TEST(PcpRequest, PinholeRequestCarriesTheIPv6AddressesAsTheyAre)
{
    // The layout and the 60 bytes are those of the IPv4 request; only the two 16-byte address
    // fields differ, with no ::ffff: prefix in either.
    const Bytes expected = {
        2, 1, 0, 0, 0, 0, 0x1C, 0x20,                                      // version, MAP, lifetime 7200
        0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10,     // 2001:db8:1::10
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,                             // nonce
        6, 0, 0, 0, 0x11, 0xAB, 0x11, 0xAB,                                // TCP, ports 4523
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                    // ::, no preference
    };
    // The IPv4 fields are not looked at for an IPv6 request.
    KLYX::PcpMapRequest request = PinholeRequest();
    request.clientIP = 0xC0A80114;
    request.suggestedExternalIP = 0xCB007107;
    EXPECT_EQ(Built(request), expected);

    // The removal sets what the first request left out: UDP, lifetime 0 and a suggested address,
    // which belongs in bytes 44 to 59.
    KLYX::PcpMapRequest removal = PinholeRequest();
    removal.transport = KLYX::GatewayProtocol::UDP;
    removal.lifetimeSeconds = 0;
    removal.suggestedExternalIPv6 = hostIPv6;
    const Bytes bytes = Built(removal);
    // The offsets below reach up to byte 44 and would run past the end of a shorter request, so a
    // wrong size stops the test here.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(bytes[36], 17);
    EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.end()), Bytes(hostIPv6.begin(), hostIPv6.end()));
}

TEST(PcpAnswer, PinholeAnswersReadAsTheirResultWithTheGrantedIPv6Address)
{
    const KLYX::PcpMapRequest request = PinholeRequest();
    const Bytes asked = Built(request);
    // Needed as a request of its own because lifetime 0 in an answer counts as a grant only when
    // the request asked for it.
    KLYX::PcpMapRequest removal = request;
    removal.lifetimeSeconds = 0;
    // The request is held by reference, so both requests must be declared before the table and
    // outlive it. A version refusal gives UseNatPmp for IPv6 too, although NAT-PMP maps IPv4 only;
    // here it says no more than that PCP is not available.
    const struct {
        const char* what;
        const KLYX::PcpMapRequest& request;
        Bytes datagram;
        NatAnswerKind kind;
        uint8_t resultCode;
        uint32_t lifetime;
    } cases[] = {
        {"granted", request, GatewayTest::PcpAnswer6(asked, 0, 3600, 4523, hostIPv6), NatAnswerKind::Granted, 0, 3600},
        {"not authorized", request, GatewayTest::PcpAnswer6(asked, 2, 1800, 4523, hostIPv6), NatAnswerKind::Refused, 2,
         1800},
        {"no resources, with :: as the address", request, GatewayTest::PcpAnswer6(asked, 8, 30, 0, {}),
         NatAnswerKind::Refused, 8, 30},
        {"address mismatch", request, GatewayTest::PcpAnswer6(asked, 12, 1800, 4523, hostIPv6), NatAnswerKind::Refused,
         12, 1800},
        {"unsupported version: no PCP to use", request, GatewayTest::PcpAnswer6(asked, 1, 0, 0, {}),
         NatAnswerKind::UseNatPmp, 1, 0},
        {"removal granted naming the address", removal, GatewayTest::PcpAnswer6(Built(removal), 0, 0, 4523, hostIPv6),
         NatAnswerKind::Granted, 0, 0},
        {"removal granted naming ::", removal, GatewayTest::PcpAnswer6(Built(removal), 0, 0, 0, {}),
         NatAnswerKind::Granted, 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const KLYX::PcpMapAnswer answer = KLYX::ReadPcpMapAnswer(View(entry.datagram), entry.request);
        EXPECT_EQ(answer.kind, entry.kind);
        EXPECT_EQ(answer.resultCode, entry.resultCode);
        // The lifetime is read from refusals as well, such as the 30 seconds that come with result
        // 8.
        EXPECT_EQ(answer.lifetimeSeconds, entry.lifetime);
        // The IPv4 field stays 0 for an IPv6 request; the granted address is in externalIPv6,
        // which is checked after the loop.
        EXPECT_EQ(answer.externalIP, 0u);
    }
    const KLYX::PcpMapAnswer granted =
        KLYX::ReadPcpMapAnswer(View(GatewayTest::PcpAnswer6(asked, 0, 7200, 4523, hostIPv6)), request);
    EXPECT_EQ(granted.externalIPv6, hostIPv6);
    EXPECT_EQ(granted.externalPort, 4523);
    EXPECT_EQ(granted.epoch, 1234u);
}

TEST(PcpAnswer, PinholeAnswerOfTheWrongFamilyOrForAnotherRequestIsDropped)
{
    const KLYX::PcpMapRequest request = PinholeRequest();
    const Bytes asked = Built(request);
    // As in the IPv4 test, the cases start from a datagram that the check after the loop shows to
    // be granted, so the spoiled part is what gets them dropped.
    const Bytes good = GatewayTest::PcpAnswer6(asked, 0, 7200, 4523, hostIPv6);
    auto changed = [&](size_t at, uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    auto resized = [&](size_t size) {
        Bytes bytes = good;
        bytes.resize(size, 0);
        return bytes;
    };
    // This is ff02::1, which addresses a group of machines and so cannot be where a single host is
    // reached.
    KLYX::Platform::IPv6Bytes multicast{};
    multicast[0] = 0xFF;
    multicast[1] = 0x02;
    multicast[15] = 1;
    // Byte 35 is the last one of the nonce, so the comparison has to cover it to the end. Byte 40
    // is the high half of the internal port: 0x12 turns 4523 into 4779. An IPv4 address arrives in
    // its ::ffff: form, which fits the 16 bytes but is the wrong family for this request.
    const struct {
        const char* what;
        Bytes datagram;
    } cases[] = {
        {"empty", {}},
        {"one byte short", resized(59)},
        {"header only", resized(24)},
        {"not whole words", resized(61)},
        {"the request itself (no R bit)", changed(1, 1)},
        {"another nonce", changed(35, 0xEE)},
        {"another protocol", changed(36, 17)},
        {"another internal port", changed(40, 0x12)},
        {"granted with an IPv4 address", GatewayTest::PcpAnswer(asked, 0, 7200, 4523)},
        {"granted with ::", GatewayTest::PcpAnswer6(asked, 0, 7200, 4523, {})},
        {"granted with a multicast address", GatewayTest::PcpAnswer6(asked, 0, 7200, 4523, multicast)},
        {"granted with port 0", GatewayTest::PcpAnswer6(asked, 0, 7200, 0, hostIPv6)},
        {"granted with lifetime 0", GatewayTest::PcpAnswer6(asked, 0, 0, 4523, hostIPv6)},
        {"NAT-PMP answer to another opcode", GatewayTest::NatPmpAddressAnswer(0)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(entry.datagram), request).kind, NatAnswerKind::Dropped);
    }
    EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(good), request).kind, NatAnswerKind::Granted);
    // And the other way round: an IPv4 request takes no IPv6 address.
    EXPECT_EQ(KLYX::ReadPcpMapAnswer(View(GatewayTest::PcpAnswer6(Built(MapRequest()), 0, 7200, 4523, hostIPv6)),
                                     MapRequest())
                  .kind,
              NatAnswerKind::Dropped);
}

}  // namespace

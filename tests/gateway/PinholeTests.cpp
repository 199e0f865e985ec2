// IPv6 pinholes asked of stand-in routers on ::1: PCP first, UPnP's
// firewall control service after it, what goes out, what is logged, and the
// renewal and the closing with what each protocol granted. ::1 plays both
// this machine's global address and the router; on a loopback without IPv6
// the tests skip.
#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"
#include "NatRouterStandIn.h"

#include "klyx/nat/PortOpening.h"
#include "klyx/nat/Pinhole.h"
#include "klyx/net/TCPServer.h"
#include "klyx/net/UDPClient.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using GatewayTest::Bytes;
using GatewayTest::GatewayStandIn;
using GatewayTest::NatReply;
using GatewayTest::NatRouterStandIn;
using KLYX::GatewayAction;
using KLYX::GatewayProtocol;
using KLYX::Pinhole;
using KLYX::PinholeProtocol;
using KLYX::Platform::AddressFamily;

constexpr uint16_t gamePort = 4523;
const std::string subject = "the IPv6 pinhole for TCP port 4523 to ::1";
const KLYX::Platform::IPv6Bytes loopback6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

uint32_t Lifetime(const Bytes& request)
{
    return (uint32_t{request[4]} << 24) | (uint32_t{request[5]} << 16) | (uint32_t{request[6]} << 8) | request[7];
}

Bytes Nonce(const Bytes& request)
{
    return Bytes(request.begin() + 24, request.begin() + 36);
}

// A PCP router that answers nothing at all.
std::vector<NatReply> Silent(const Bytes&, size_t)
{
    return {};
}

// A PCP router that refuses every pinhole, and what the log says of it.
std::vector<NatReply> Refusing(const Bytes& request, size_t)
{
    return {{GatewayTest::PcpAnswer6(request, 2, 1800, gamePort, loopback6)}};
}
const std::string pcpRefusal =
    "PCP: the router refused " + subject + ": NOT_AUTHORIZED (the router does not allow this mapping).\n";

class PinholeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SocketTestSupport::LoopbackHasIPv6())
            GTEST_SKIP() << "the loopback has no IPv6";
    }
    void TearDown() override { GatewayTest::PointAtNothing(); }

    // ::1 has the pinhole, ::1 is the IPv6 router, PCP is asked at the
    // stand-in's port; the search finds the UPnP stand-in when one is given.
    static void PointAt(const NatRouterStandIn& pcp, const GatewayStandIn* upnp = nullptr)
    {
        KLYX::GatewaySettings settings = GatewayTest::SettingsForNothing();
        if (upnp)
            settings.SSDPGroupPort = upnp->SSDPPort();
        settings.pinholeAddress = "::1";
        settings.ipv6GatewayAddress = "::1";
        settings.natServerPort = pcp.Port();
        GatewayTest::Use(settings);
    }

    // Starts the UPnP stand-in as an IGD version 2 with the firewall.
    static void StartIGD2(GatewayStandIn& router)
    {
        router.ssdpAnswers = {router.Answering("/desc.xml")};
        router.description = GatewayStandIn::DescriptionWithFirewall();
        router.Start();
    }

    std::optional<Pinhole> Request(const KLYX::RouterDeadline& deadline = {})
    {
        TestSupport::ErrorLogCapture capture;
        std::optional<Pinhole> pinhole;
        {
            TestSupport::Runner asking([&] { pinhole = KLYX::RequestPinhole(GatewayProtocol::TCP, gamePort, deadline); });
            EXPECT_TRUE(asking.FinishesWithin());
        }
        log = capture.Text();
        return pinhole;
    }

    bool Renew(Pinhole& pinhole)
    {
        TestSupport::ErrorLogCapture capture;
        const bool renewed = KLYX::RenewPinholeIfDue(pinhole);
        log = capture.Text();
        return renewed;
    }

    void Close(const Pinhole& pinhole)
    {
        TestSupport::ErrorLogCapture capture;
        KLYX::ClosePinhole(pinhole);
        log = capture.Text();
    }

    // Moves the grant back by the given share of the lifetime.
    static void Age(Pinhole& pinhole, double share)
    {
        const double seconds = pinhole.lifetimeSeconds * share;
        pinhole.grantedAt -=
            static_cast<uint64_t>(seconds * static_cast<double>(KLYX::Platform::HighResolutionFrequency()));
    }

    // What the program sends to the UPnP stand-in for an action.
    static std::string Sent(const GatewayStandIn& router, GatewayAction action, uint16_t uniqueID, uint32_t lease)
    {
        KLYX::GatewayRequest request{action, GatewayProtocol::TCP, gamePort, action == GatewayAction::AddPinhole ? "::1" : ""};
        request.uniqueID = uniqueID;
        request.leaseSeconds = lease;
        return KLYX::BuildGatewayRequest(request, KLYX::NetAddress("::1", router.HTTPPort()), "/ctl/IP6FCtl",
                                         "urn:schemas-upnp-org:service:WANIPv6FirewallControl:1");
    }

    static std::string PcpNoAnswer(const NatRouterStandIn& router)
    {
        return "PCP: no answer from the router at ::1 port " + std::to_string(router.Port()) + ".\n";
    }

    std::string log;
};

TEST_F(PinholeTest, PcpRouterOpensRenewsAndClosesThePinholeWithOneNonce)
{
    NatRouterStandIn router(GatewayTest::PcpPinholeRouter(), AddressFamily::IPv6);
    PointAt(router);
    std::optional<Pinhole> pinhole = Request();
    ASSERT_TRUE(pinhole);
    EXPECT_EQ(log, "PCP: the router opened " + subject + " for 7200 seconds.\n");
    EXPECT_EQ(pinhole->protocol, PinholeProtocol::PCP);
    EXPECT_EQ(pinhole->address.GetIPText(), "::1");
    EXPECT_EQ(pinhole->port, gamePort);
    EXPECT_EQ(pinhole->lifetimeSeconds, 7200u);
    EXPECT_EQ(pinhole->externalAddress, loopback6);

    // The request: from ::1 and naming ::1, as client and as the suggestion.
    std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 1u);
    KLYX::PcpMapRequest expected;
    expected.family = AddressFamily::IPv6;
    expected.transport = GatewayProtocol::TCP;
    expected.clientIPv6 = loopback6;
    expected.internalPort = gamePort;
    expected.suggestedExternalPort = gamePort;
    expected.suggestedExternalIPv6 = loopback6;
    expected.lifetimeSeconds = 7200;
    std::copy(requests[0].begin() + 24, requests[0].begin() + 36, expected.nonce.begin());
    EXPECT_EQ(requests[0], KLYX::BuildPcpMapRequest(expected));
    EXPECT_EQ(Bytes(pinhole->nonce.begin(), pinhole->nonce.end()), Nonce(requests[0]));

    // Not before half the lifetime; then with the same nonce.
    Age(*pinhole, 0.4);
    EXPECT_TRUE(Renew(*pinhole));
    EXPECT_EQ(router.Requests().size(), 1u);
    EXPECT_EQ(log, "");
    Age(*pinhole, 0.2);
    EXPECT_TRUE(Renew(*pinhole));
    requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], requests[0]);
    EXPECT_EQ(log, "PCP: the router renews " + subject + " for 7200 seconds.\n");
    EXPECT_TRUE(Renew(*pinhole));  // just renewed: nothing due
    EXPECT_EQ(router.Requests().size(), 2u);

    Close(*pinhole);
    requests = router.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Lifetime(requests[2]), 0u);
    EXPECT_EQ(Nonce(requests[2]), Nonce(requests[0]));
    EXPECT_EQ(Bytes(requests[2].begin() + 8, requests[2].begin() + 24), Bytes(loopback6.begin(), loopback6.end()));
    EXPECT_EQ(log, "PCP: the router closed " + subject + ".\n");
}

// Without UPnP's firewall to fall back on, PCP's refusal or silence is the
// end; each is logged as the IPv4 steps log theirs.
TEST_F(PinholeTest, PcpRefusalAndSilenceAreLoggedAndGiveNoPinhole)
{
    const struct {
        const char* what;
        GatewayTest::NatAnswerer answerer;
        std::string log;  // after the router's port
    } cases[] = {
        {"not authorized", Refusing, pcpRefusal},
        {"no resources",
         [](const Bytes& request, size_t) -> std::vector<NatReply> {
             return {{GatewayTest::PcpAnswer6(request, 8, 30, 0, {})}};
         },
         "PCP: the router refused " + subject + ": NO_RESOURCES (the router has no room for more mappings).\n"},
        {"a router without PCP version 2",
         [](const Bytes& request, size_t) -> std::vector<NatReply> {
             return {{GatewayTest::NatPmpUnsupportedVersion(request)}};
         },
         "PCP: the router refused " + subject + ": UNSUPP_VERSION (the router does not speak this version).\n"},
        {"an IPv4 answer", [](const Bytes& request, size_t) -> std::vector<NatReply> {
             return {{GatewayTest::PcpAnswer(request, 0, 7200, gamePort)}};
         },
         ""},
        {"answers from another port",
         [](const Bytes& request, size_t) -> std::vector<NatReply> {
             return {{GatewayTest::PcpAnswer6(request, 0, 7200, gamePort, loopback6), true}};
         },
         ""},
        {"silence", Silent, ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        NatRouterStandIn router(entry.answerer, AddressFamily::IPv6);
        PointAt(router);
        EXPECT_FALSE(Request());
        EXPECT_EQ(log, entry.log.empty() ? PcpNoAnswer(router) : entry.log);
        // Each sending waits for its answer; silence costs the three of them.
        EXPECT_EQ(router.Requests().size(), entry.log.empty() ? 3u : 1u);
    }
}

TEST_F(PinholeTest, WithoutAnAddressOrARouterNothingIsSentOrLogged)
{
    NatRouterStandIn router(GatewayTest::PcpPinholeRouter(), AddressFamily::IPv6);
    for (const auto& [address, gateway] : {std::pair{"::", "::1"}, std::pair{"::1", "::"}}) {
        SCOPED_TRACE(std::string(address) + " by " + gateway);
        KLYX::GatewaySettings settings = GatewayTest::SettingsForNothing();
        settings.pinholeAddress = address;
        settings.ipv6GatewayAddress = gateway;
        settings.natServerPort = router.Port();
        GatewayTest::Use(settings);
        EXPECT_FALSE(Request());
        EXPECT_EQ(log, "");
    }
    EXPECT_TRUE(router.Requests().empty());
}

// miniupnpd forgets a pinhole's nonce when it renews it, and then refuses
// to close it: the program asks for the shortest lifetime instead, with the
// same nonce, and says how long the pinhole stays.
TEST_F(PinholeTest, RouterThatRefusesTheClosingIsAskedToKeepThePinholeAsShortAsItMay)
{
    NatRouterStandIn router(
        [](const Bytes& request, size_t) -> std::vector<NatReply> {
            const uint32_t lifetime = Lifetime(request);
            if (lifetime == 0)
                return {{GatewayTest::PcpAnswer6(request, 2, 1800, gamePort, loopback6)}};
            return {{GatewayTest::PcpAnswer6(request, 0, std::max<uint32_t>(lifetime, 120), gamePort, loopback6)}};
        },
        AddressFamily::IPv6);
    PointAt(router);
    const std::optional<Pinhole> pinhole = Request();
    ASSERT_TRUE(pinhole);
    Close(*pinhole);
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Lifetime(requests[1]), 0u);
    EXPECT_EQ(Lifetime(requests[2]), 1u);
    EXPECT_EQ(Nonce(requests[2]), Nonce(requests[0]));
    EXPECT_EQ(log, "PCP: the router refused to close " + subject +
                       ": NOT_AUTHORIZED (the router does not allow this mapping).\n"
                       "PCP: the router keeps " + subject + " open for 120 more seconds.\n");
}

TEST_F(PinholeTest, FailedRenewalKeepsThePinholeAndIsNotRetriedAtOnce)
{
    NatRouterStandIn router(
        [](const Bytes& request, size_t index) -> std::vector<NatReply> {
            if (index == 0)
                return {{GatewayTest::PcpAnswer6(request, 0, 7200, gamePort, loopback6)}};
            return {{GatewayTest::PcpAnswer6(request, 7, 30, 0, {})}};
        },
        AddressFamily::IPv6);
    PointAt(router);
    std::optional<Pinhole> pinhole = Request();
    ASSERT_TRUE(pinhole);
    Age(*pinhole, 0.6);
    // The counter may be younger than the age given (a machine just started),
    // so the grant is compared as it was, not as an earlier moment.
    const uint64_t agedGrant = pinhole->grantedAt;
    EXPECT_FALSE(Renew(*pinhole));
    EXPECT_EQ(log, "PCP: the router refused to renew " + subject +
                       ": NETWORK_FAILURE (the router has no working connection to the internet).\n");
    EXPECT_EQ(pinhole->grantedAt, agedGrant);
    EXPECT_EQ(pinhole->lifetimeSeconds, 7200u);
    EXPECT_NE(pinhole->renewalFailedAt, 0u);
    EXPECT_TRUE(Renew(*pinhole));  // not due again yet
    EXPECT_EQ(router.Requests().size(), 2u);
}

// PCP gives nothing; the search found an IGD version 2, whose firewall is
// asked over IPv6 from the pinhole's address, at the description server's
// port; the pinhole's UniqueID renews and closes it.
TEST_F(PinholeTest, UPnPFirewallOpensRenewsAndClosesWhenPcpGivesNothing)
{
    NatRouterStandIn pcp(Silent, AddressFamily::IPv6);
    GatewayStandIn upnp;
    ASSERT_TRUE(upnp.ListensOnIPv6());
    StartIGD2(upnp);
    PointAt(pcp, &upnp);
    ASSERT_TRUE(KLYX::DiscoverGateway());
    EXPECT_EQ(KLYX::gatewayState.firewallControlURL, "/ctl/IP6FCtl");

    std::optional<Pinhole> pinhole = Request();
    ASSERT_TRUE(pinhole);
    EXPECT_EQ(log, PcpNoAnswer(pcp) + "UPnP: the router opened " + subject + " for 7200 seconds.\n");
    EXPECT_EQ(pinhole->protocol, PinholeProtocol::UPnP);
    EXPECT_EQ(pinhole->uniqueID, 7);
    EXPECT_EQ(pinhole->router.GetIPAndPortText(), "[::1]:" + std::to_string(upnp.HTTPPort()));
    std::vector<std::string> requests = GatewayTest::ActionRequests(upnp);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], Sent(upnp, GatewayAction::AddPinhole, 0, 7200));

    Age(*pinhole, 0.6);
    EXPECT_TRUE(Renew(*pinhole));
    EXPECT_EQ(log, "UPnP: the router renews " + subject + " for 7200 seconds.\n");
    Close(*pinhole);
    EXPECT_EQ(log, "UPnP: the router closed " + subject + ".\n");
    requests = GatewayTest::ActionRequests(upnp);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], Sent(upnp, GatewayAction::UpdatePinhole, 7, 7200));
    EXPECT_EQ(requests[2], Sent(upnp, GatewayAction::DeletePinhole, 7, 0));
    EXPECT_EQ(pcp.Requests().size(), 3u);  // the opening's; UPnP's pinhole is renewed by UPnP
}

TEST_F(PinholeTest, UPnPRefusalsAreLoggedWithTheRoutersReason)
{
    const std::string fault =
        "<s:Envelope><s:Body><s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>606</errorCode>"
        "<errorDescription>Action not authorized</errorDescription></UPnPError></detail></s:Fault></s:Body>"
        "</s:Envelope>";
    const std::string noID = "<s:Envelope><s:Body><u:AddPinholeResponse></u:AddPinholeResponse></s:Body></s:Envelope>";
    const struct {
        const char* what;
        std::string statusLine;
        std::string body;
        GatewayTest::Answer answer;
        std::string log;
    } cases[] = {
        {"refused in secure mode", "HTTP/1.1 500 Internal Server Error", fault, GatewayTest::Answer::Normal,
         "UPnP: the router refused " + subject + ": error 606 (Action not authorized).\n"},
        {"a fault without a description", "HTTP/1.1 500 Internal Server Error",
         "<s:Body><detail><errorCode>402</errorCode></detail></s:Body>", GatewayTest::Answer::Normal,
         "UPnP: the router refused " + subject + ": error 402.\n"},
        {"not found", "HTTP/1.1 404 Not Found", "<s:Body>no\x1b[2J</s:Body>", GatewayTest::Answer::Normal,
         "UPnP: the router refused " + subject + ": HTTP status 404.\nThe router sent:\n"
         "HTTP/1.1 404 Not Found\r\nCONTENT-TYPE: text/xml\r\n\r\n<s:Body>no\\x1B[2J</s:Body>\n"},
        {"no UniqueID", "", noID, GatewayTest::Answer::Normal,
         "UPnP: the router refused " + subject + ": a reply that names no pinhole.\nThe router sent:\n"
         "HTTP/1.1 200 OK\r\nCONTENT-TYPE: text/xml\r\n\r\n" + noID + "\n"},
        {"not HTTP", "SSH-2.0-OpenSSH", "<s:Body>x</s:Body>", GatewayTest::Answer::Normal,
         "UPnP: the router refused " + subject + ": a reply that is not HTTP.\nThe router sent:\n"
         "SSH-2.0-OpenSSH\r\nCONTENT-TYPE: text/xml\r\n\r\n<s:Body>x</s:Body>\n"},
        {"hangs up", "", "x", GatewayTest::Answer::Close, "UPnP: no answer from the router at [::1]:PORT to open " +
                                                              subject + ".\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        NatRouterStandIn pcp(Refusing, AddressFamily::IPv6);
        GatewayStandIn upnp;
        ASSERT_TRUE(upnp.ListensOnIPv6());
        upnp.pinholeStatusLine = entry.statusLine;
        upnp.pinholeBody = entry.body;
        upnp.pinholeAnswer = entry.answer;
        StartIGD2(upnp);
        PointAt(pcp, &upnp);
        EXPECT_FALSE(Request());
        std::string expected = entry.log;
        if (const size_t at = expected.find("PORT"); at != std::string::npos)
            expected.replace(at, 4, std::to_string(upnp.HTTPPort()));
        EXPECT_EQ(log, pcpRefusal + expected);
    }
}

// PCP's refusal sends the program on to UPnP, as silence does.
TEST_F(PinholeTest, PcpRefusalAlsoLeadsToUPnP)
{
    NatRouterStandIn pcp(Refusing, AddressFamily::IPv6);
    GatewayStandIn upnp;
    ASSERT_TRUE(upnp.ListensOnIPv6());
    StartIGD2(upnp);
    PointAt(pcp, &upnp);
    const std::optional<Pinhole> pinhole = Request();
    ASSERT_TRUE(pinhole);
    EXPECT_EQ(pinhole->protocol, PinholeProtocol::UPnP);
    EXPECT_EQ(log, pcpRefusal + "UPnP: the router opened " + subject + " for 7200 seconds.\n");
}

// The spent deadline of the listening step: neither protocol sends, each logs
// that the router did not answer.
TEST_F(PinholeTest, SpentDeadlineSendsNothing)
{
    NatRouterStandIn pcp(GatewayTest::PcpPinholeRouter(), AddressFamily::IPv6);
    GatewayStandIn upnp;
    ASSERT_TRUE(upnp.ListensOnIPv6());
    StartIGD2(upnp);
    PointAt(pcp, &upnp);
    ASSERT_TRUE(KLYX::DiscoverGateway());
    EXPECT_FALSE(Request(KLYX::RouterDeadline::In(0)));
    EXPECT_EQ(log, PcpNoAnswer(pcp) + "UPnP: no answer from the router at [::1]:" + std::to_string(upnp.HTTPPort()) +
                       " to open " + subject + ".\n");
    EXPECT_TRUE(pcp.Requests().empty());
    EXPECT_TRUE(GatewayTest::ActionRequests(upnp).empty());
}

// A server that listens on IPv6 gets its pinhole after the IPv4 mapping,
// and closing the server closes it; a UDP client, which takes IPv4 alone,
// asks for none.
TEST_F(PinholeTest, ListeningServerGetsThePinholeAndClosingClosesIt)
{
    NatRouterStandIn pcp(GatewayTest::PcpPinholeRouter(), AddressFamily::IPv6);
    GatewayStandIn upnp;
    ASSERT_TRUE(upnp.ListensOnIPv6());
    StartIGD2(upnp);
    PointAt(pcp, &upnp);
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);

    TestSupport::ErrorLogCapture capture;
    KLYX::OpenedPort opened;
    KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->Sockets(), KLYX::ListeningSockets::IPv4Only);
    ASSERT_TRUE(opened.pinhole);
    EXPECT_EQ(opened.pinhole->protocol, PinholeProtocol::PCP);
    EXPECT_EQ(opened.pinhole->port, port);
    const std::string portSubject = "the IPv6 pinhole for TCP port " + std::to_string(port) + " to ::1";
    EXPECT_EQ(capture.Text(), "PCP: the router opened " + portSubject + " for 7200 seconds.\n");
    std::vector<std::string> mappings = GatewayTest::ActionRequests(upnp);
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_NE(mappings[0].find("#AddPortMapping\""), std::string::npos);

    KLYX::CloseOpenPort(server, opened);
    const std::vector<Bytes> requests = pcp.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Lifetime(requests[1]), 0u);
    EXPECT_NE(capture.Text().find("PCP: the router closed " + portSubject + ".\n"), std::string::npos);

    KLYX::UDPClient* client = KLYX::CreateOnOpenPort(0, false, opened);
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(opened.pinhole);
    KLYX::CloseOpenPort(client, opened);
    EXPECT_EQ(pcp.Requests().size(), 2u);
}

}  // namespace

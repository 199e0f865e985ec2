// Port mappings asked of a stand-in router on 127.0.0.1 with PCP and NAT-PMP:
// what goes out, what is logged, and that every exchange ends however the
// router behaves.
#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"
#include "NatRouterStandIn.h"

#include "klyx/nat/NatMapping.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using GatewayTest::Bytes;
using GatewayTest::NatAnswerer;
using GatewayTest::NatReply;
using GatewayTest::NatRouterStandIn;
using KLYX::GatewayProtocol;
using KLYX::NatMapping;
using KLYX::NatMappingProtocol;

// The expected log lines spell this port out as 4523, so changing it here means changing those
// strings too.
constexpr uint16_t gamePort = 4523;

// The router's fields in a PCP request.
Bytes Nonce(const Bytes& request)
{
    // The nonce fills bytes 24 to 35, straight after the 24-byte PCP header. There is no length
    // check, so the request must hold at least 36 bytes.
    return Bytes(request.begin() + 24, request.begin() + 36);
}

// Reads four bytes from the given offset, most significant first: 0, 0, 0x1C, 0x20 gives 7200. In
// a PCP request the lifetime starts at offset 4.
uint32_t Lifetime(const Bytes& request, size_t at)
{
    // Bytes promote to int, and shifting one of 0x80 or more left by 24 would not fit a signed
    // int, hence the widening before the shift.
    return (uint32_t{request[at]} << 24) | (uint32_t{request[at + 1]} << 16) | (uint32_t{request[at + 2]} << 8) |
           request[at + 3];
}

// Request, Renew and Delete each overwrite the captured log, so a test must check it before its
// next call. PointAt runs only inside Request, which makes Request the first step of an exchange.
class NatMappingTest : public ::testing::Test {
protected:
    // This runs even when a failed ASSERT has left the test body early, so the settings made by
    // PointAt do not carry over to the next test.
    void TearDown() override { GatewayTest::PointAtNothing(); }

    // Points the client at the router and asks for the game port, capturing the log.
    std::optional<NatMapping> Request(NatRouterStandIn& router, GatewayProtocol transport = GatewayProtocol::TCP)
    {
        // RequestNatMapping takes only a transport and a port; where the router is comes from the
        // settings, so they have to be in place before the call.
        PointAt(router);
        TestSupport::ErrorLogCapture capture;
        // Declared outside the block because the lambda on the other thread writes it; the Runner
        // is gone again before the value is returned.
        std::optional<NatMapping> mapping;
        {
            TestSupport::Runner asking([&] { mapping = KLYX::RequestNatMapping(transport, gamePort); });
            // A hanging exchange shows up here as a failed expectation. It cannot be an ASSERT,
            // because those return void and this method returns a value.
            EXPECT_TRUE(asking.FinishesWithin());
        }
        log = capture.Text();
        return mapping;
    }

    // True does not prove that the router was asked: a mapping that is not yet due gives true as
    // well. The tests therefore also compare the number of requests or the grant time.
    bool Renew(NatMapping& mapping)
    {
        TestSupport::ErrorLogCapture capture;
        const bool renewed = KLYX::RenewNatMappingIfDue(mapping);
        log = capture.Text();
        return renewed;
    }

    // The call hands back nothing, so the log and the requests the router received are what a test
    // can check.
    void Delete(const NatMapping& mapping)
    {
        TestSupport::ErrorLogCapture capture;
        KLYX::DeleteNatMapping(mapping);
        log = capture.Text();
    }

    // Only the gateway address and the server port differ from the settings for nothing. The port
    // is read from the running router, so the router must exist first.
    static void PointAt(NatRouterStandIn& router)
    {
        KLYX::GatewaySettings settings = GatewayTest::SettingsForNothing();
        settings.natGatewayAddress = "127.0.0.1";
        settings.natServerPort = router.Port();
        GatewayTest::Use(settings);
    }

    // This is the entire log expected after silence, a single line, so any extra line would fail
    // the comparison.
    static std::string NoAnswer(const char* protocol, NatRouterStandIn& router)
    {
        return std::string(protocol) + ": no answer from the router at 127.0.0.1 port " + std::to_string(router.Port()) +
               ".\n";
    }

    // Moves the mapping's grant back by the given share of its lifetime.
    static void Age(NatMapping& mapping, double share)
    {
        // Grant times count high-resolution ticks, so the share becomes seconds and then ticks: a
        // lifetime of 2 and a share of 0.4 move the grant back by 0.8 seconds. Repeated calls add
        // up. The grant time is unsigned and must be larger than the step.
        const double seconds = mapping.lifetimeSeconds * share;
        mapping.grantedAt -= static_cast<uint64_t>(seconds * static_cast<double>(KLYX::Platform::HighResolutionFrequency()));
    }

    // Text of the latest helper call only, never a running total.
    std::string log;
};

TEST_F(NatMappingTest, PcpRouterMapsThePortAndTheRequestNamesThisMachine)
{
    NatRouterStandIn router(GatewayTest::PcpRouter());
    const std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->protocol, NatMappingProtocol::PCP);
    EXPECT_EQ(mapping->gateway, 0x7F000001u);
    EXPECT_EQ(mapping->internalPort, gamePort);
    EXPECT_EQ(mapping->externalPort, gamePort);
    EXPECT_EQ(mapping->externalIP, GatewayTest::externalIP);
    EXPECT_EQ(mapping->lifetimeSeconds, 7200u);
    EXPECT_EQ(log, "PCP: the router maps TCP port 4523 to 203.0.113.7:4523 for 7200 seconds.\n");

    const std::vector<Bytes> requests = router.Requests();
    // One request means that the first good answer ended the exchange without a resend.
    ASSERT_EQ(requests.size(), 1u);
    KLYX::PcpMapRequest expected;
    expected.transport = GatewayProtocol::TCP;
    expected.clientIP = 0x7F000001;
    expected.internalPort = gamePort;
    expected.suggestedExternalPort = gamePort;
    expected.lifetimeSeconds = 7200;
    // The nonce is different for each request and cannot be predicted, so it is copied from what
    // was sent. The comparison below then covers all the other bytes, while the last check ties
    // the nonce to the one kept in the mapping.
    std::copy(requests[0].begin() + 24, requests[0].begin() + 36, expected.nonce.begin());
    EXPECT_EQ(requests[0], KLYX::BuildPcpMapRequest(expected));
    EXPECT_EQ(Bytes(mapping->nonce.begin(), mapping->nonce.end()), Nonce(requests[0]));
}

TEST_F(NatMappingTest, EachRequestHasANonceOfItsOwn)
{
    NatRouterStandIn router(GatewayTest::PcpRouter());
    ASSERT_TRUE(Request(router));
    ASSERT_TRUE(Request(router, GatewayProtocol::UDP));
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(Nonce(requests[0]), Nonce(requests[1]));
    // Byte 36 is the transport's IP protocol number, 17 for UDP and 6 for TCP.
    EXPECT_EQ(requests[1][36], 17);
    EXPECT_EQ(log, "PCP: the router maps UDP port 4523 to 203.0.113.7:4523 for 7200 seconds.\n");
}

TEST_F(NatMappingTest, PcpRefusalIsLoggedWithTheResultsMeaning)
{
    // Code 1 is left out because it leads on to NAT-PMP instead of ending as a refusal. 99 has no
    // name and must appear as a bare number.
    const struct {
        uint8_t code;
        std::string text;
    } cases[] = {
        {2, "NOT_AUTHORIZED (the router does not allow this mapping)"},
        {8, "NO_RESOURCES (the router has no room for more mappings)"},
        {12, "ADDRESS_MISMATCH (the router sees this machine at another address)"},
        {99, "result 99 (unknown)"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        NatRouterStandIn router([code = entry.code](const Bytes& request, size_t) -> std::vector<NatReply> {
            return {{GatewayTest::PcpAnswer(request, code, 1800, 0)}};
        });
        EXPECT_FALSE(Request(router));
        EXPECT_EQ(log, "PCP: the router refused the mapping of TCP port 4523: " + entry.text + ".\n");
        // A refusal is final: no resend, and no second try with NAT-PMP.
        EXPECT_EQ(router.Requests().size(), 1u);
    }
}

TEST_F(NatMappingTest, NatPmpRouterIsAskedForItsAddressThenForTheMapping)
{
    // The router grants 3600 seconds although 7200 are asked for, so the lifetime checked below
    // can only come from its answer.
    NatRouterStandIn router(GatewayTest::NatPmpRouter(3600));
    const std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->protocol, NatMappingProtocol::NATPMP);
    // NAT-PMP's mapping answer carries no address; this one comes from the separate address
    // request that precedes it.
    EXPECT_EQ(mapping->externalIP, GatewayTest::externalIP);
    EXPECT_EQ(mapping->externalPort, gamePort);
    EXPECT_EQ(mapping->lifetimeSeconds, 3600u);
    EXPECT_EQ(log, "PCP: the router at 127.0.0.1 does not speak PCP version 2; asking with NAT-PMP.\n"
                   "NAT-PMP: the router maps TCP port 4523 to 203.0.113.7:4523 for 3600 seconds.\n");
    const std::vector<Bytes> requests = router.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first byte is the protocol version. PCP's 2 goes out first, and NAT-PMP follows only
    // after the router has turned that version down.
    EXPECT_EQ(requests[0][0], 2);
    EXPECT_EQ(requests[1], KLYX::BuildNatPmpAddressRequest());
    EXPECT_EQ(requests[2], KLYX::BuildNatPmpMapRequest({GatewayProtocol::TCP, gamePort, gamePort, 7200}));
}

TEST_F(NatMappingTest, BareUnsupportedVersionHeaderAlsoLeadsToNatPmp)
{
    const NatAnswerer natPmp = GatewayTest::NatPmpRouter();
    NatRouterStandIn router([natPmp](const Bytes& request, size_t index) -> std::vector<NatReply> {
        // NAT-PMP requests start with version 0, so they go on to the ordinary answerer and the
        // exchange can finish after the fallback.
        if (request[0] != 2)
            return natPmp(request, index);
        // A header with no MAP part after it: version 1, opcode 1 with the answer bit (0x81), and
        // result 1 in byte 3, unsupported version.
        Bytes header(24, 0);
        header[0] = 1;
        header[1] = 0x81;
        header[3] = 1;
        return {{header}};
    });
    const std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->protocol, NatMappingProtocol::NATPMP);
}

TEST_F(NatMappingTest, NatPmpRefusalsAreLoggedWithTheResultsMeaning)
{
    const struct {
        bool refusesAddress;
        uint16_t code;
        std::string line;
    } cases[] = {
        {true, 3, "NAT-PMP: the router refused to tell its external address: Network Failure (the router has no "
                  "working connection to the internet).\n"},
        {false, 2, "NAT-PMP: the router refused the mapping of TCP port 4523: Not Authorized/Refused (the router does "
                   "not allow this mapping).\n"},
        {false, 4, "NAT-PMP: the router refused the mapping of TCP port 4523: Out of resources (the router has no "
                   "room for more mappings).\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.line);
        // The reference to the entry stays valid because the router lives no longer than this pass
        // of the loop.
        NatRouterStandIn router([&entry](const Bytes& request, size_t) -> std::vector<NatReply> {
            if (request[0] != 0)
                return {{GatewayTest::NatPmpUnsupportedVersion(request)}};
            // Opcode 0 asks for the address. For the rows about the mapping it is answered with
            // success, as otherwise the exchange would never reach the mapping request.
            if (request[1] == 0)
                return {{GatewayTest::NatPmpAddressAnswer(entry.refusesAddress ? entry.code : 0)}};
            return {{GatewayTest::NatPmpMapAnswer(request, entry.code, 0, 0)}};
        });
        EXPECT_FALSE(Request(router));
        EXPECT_EQ(log, "PCP: the router at 127.0.0.1 does not speak PCP version 2; asking with NAT-PMP.\n" + entry.line);
        // A refused address ends the exchange after the PCP and address requests; the mapping is
        // not asked for. A refused mapping makes it three.
        EXPECT_EQ(router.Requests().size(), entry.refusesAddress ? 2u : 3u);
    }
}

TEST_F(NatMappingTest, SilentRouterCostsTheRetriesAndNothingMore)
{
    NatRouterStandIn router([](const Bytes&, size_t) { return std::vector<NatReply>{}; });
    EXPECT_FALSE(Request(router));
    EXPECT_EQ(log, NoAnswer("PCP", router));
    const std::vector<Bytes> requests = router.Requests();
    // One send and two resends, then it gives up. Silence does not lead to NAT-PMP: the resends
    // are the same PCP bytes, nonce included, so an answer to any of the three would still match.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], requests[0]);
    EXPECT_EQ(requests[2], requests[0]);
}

TEST_F(NatMappingTest, LateAnswerToAResentRequestCounts)
{
    const NatAnswerer pcp = GatewayTest::PcpRouter();
    NatRouterStandIn router([pcp](const Bytes& request, size_t index) {
        // The first request gets nothing and the second is answered, so the count of two below
        // shows that the third send is dropped once an answer is in.
        return index == 0 ? std::vector<NatReply>{} : pcp(request, index);
    });
    ASSERT_TRUE(Request(router));
    EXPECT_EQ(router.Requests().size(), 2u);
}

TEST_F(NatMappingTest, FloodOfStrayDatagramsDoesNotHideTheAnswer)
{
    NatRouterStandIn router([](const Bytes& request, size_t) {
        std::vector<NatReply> replies;
        // Result 2 is a refusal, so accepting one of these would end the exchange with no mapping.
        // Byte 30 lies inside the nonce, and flipping it is the only thing wrong with the
        // datagram.
        Bytes forged = GatewayTest::PcpAnswer(request, 2, 0, 0);
        forged[30] ^= 0xFF;  // another nonce
        for (int count = 0; count < 50; ++count) {
            replies.push_back({forged});
            // The sizes run from 0 to 49, so an empty datagram is among the noise.
            replies.push_back({Bytes(count % 64, 0xA5)});
            replies.push_back({GatewayTest::PcpAnswer(request, 2, 0, 0), true});  // from another port
        }
        // The real answer comes after 150 strays. Its port 4600 differs from the one asked for,
        // which shows that this answer was the one taken.
        replies.push_back({GatewayTest::PcpAnswer(request, 0, 7200, 4600)});
        return replies;
    });
    const std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->externalPort, 4600);
    EXPECT_EQ(log, "PCP: the router maps TCP port 4523 to 203.0.113.7:4600 for 7200 seconds.\n");
}

TEST_F(NatMappingTest, OnlyStrayDatagramsCountAsNoAnswer)
{
    // Right answers from the wrong port, forged nonces, NAT-PMP answers to
    // other requests and noise: none of it may end or steer the exchange.
    NatRouterStandIn router([](const Bytes& request, size_t) {
        std::vector<NatReply> replies;
        // Result 1 would send the client to NAT-PMP if the wrong nonce were overlooked.
        Bytes forged = GatewayTest::PcpAnswer(request, 1, 0, 0);
        forged[24] ^= 0xFF;
        for (int count = 0; count < 200; ++count) {
            replies.push_back({GatewayTest::PcpAnswer(request, 0, 7200, 4523), true});
            replies.push_back({GatewayTest::NatPmpUnsupportedVersion(request), true});
            replies.push_back({forged});
            replies.push_back({GatewayTest::NatPmpAddressAnswer(0)});
            replies.push_back({Bytes(1 + count % 80, static_cast<uint8_t>(count))});
        }
        return replies;
    });
    EXPECT_FALSE(Request(router));
    EXPECT_EQ(log, NoAnswer("PCP", router));
    // The strays neither save a send nor add one: the exchange takes the same three as with a
    // silent router.
    EXPECT_EQ(router.Requests().size(), 3u);
}

TEST_F(NatMappingTest, NoGatewayMeansNothingIsAskedOrLogged)
{
    // This router would grant a mapping, so its empty request list shows that nothing was sent,
    // rather than that nobody was listening.
    NatRouterStandIn router(GatewayTest::PcpRouter());
    KLYX::GatewaySettings settings = GatewayTest::SettingsForNothing();
    settings.natGatewayAddress = "0.0.0.0";
    settings.natServerPort = router.Port();
    GatewayTest::Use(settings);
    TestSupport::ErrorLogCapture capture;
    // Called directly because the Request helper would set the gateway back to 127.0.0.1.
    EXPECT_FALSE(KLYX::RequestNatMapping(GatewayProtocol::TCP, gamePort));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_TRUE(router.Requests().empty());
}

TEST_F(NatMappingTest, RenewalWaitsForHalfTheLifetimeAndRepeatsTheNonce)
{
    for (const bool natPmp : {false, true}) {
        SCOPED_TRACE(natPmp ? "NAT-PMP" : "PCP");
        NatRouterStandIn router(natPmp ? GatewayTest::NatPmpRouter(2) : GatewayTest::PcpRouter(2));
        std::optional<NatMapping> mapping = Request(router);
        ASSERT_TRUE(mapping);
        const size_t asked = router.Requests().size();

        // At 0.8 of 2 seconds the mapping is not due, and 0.2 seconds are left for the time the
        // test itself takes before half the lifetime is reached.
        Age(*mapping, 0.4);
        EXPECT_TRUE(Renew(*mapping));
        EXPECT_EQ(router.Requests().size(), asked);
        EXPECT_EQ(log, "");

        // Together with the first step this makes 60 percent of the lifetime, past the half at
        // which renewal is due.
        Age(*mapping, 0.2);
        // Taken after the ageing, which itself moves the grant time.
        const uint64_t grantedBefore = mapping->grantedAt;
        EXPECT_TRUE(Renew(*mapping));
        EXPECT_GT(mapping->grantedAt, grantedBefore);
        const std::vector<Bytes> requests = router.Requests();
        ASSERT_GT(requests.size(), asked);
        if (natPmp) {
            // The renewal asks for the full 7200 seconds again, not for the 2 that the router
            // granted last time.
            EXPECT_EQ(requests.back(), KLYX::BuildNatPmpMapRequest({GatewayProtocol::TCP, gamePort, gamePort, 7200}));
            EXPECT_EQ(log, "NAT-PMP: the router renews the mapping of TCP port 4523 to 203.0.113.7:4523 for 2 seconds.\n");
        } else {
            EXPECT_EQ(requests.size(), asked + 1);
            // A PCP router recognises the owner of a mapping by its nonce, so a fresh one here
            // could be refused.
            EXPECT_EQ(Nonce(requests.back()), Nonce(requests.front()));
            EXPECT_EQ(Lifetime(requests.back(), 4), 7200u);
            EXPECT_EQ(log, "PCP: the router renews the mapping of TCP port 4523 to 203.0.113.7:4523 for 2 seconds.\n");
        }
    }
}

TEST_F(NatMappingTest, FailedRenewalKeepsTheMappingAndIsNotRetriedAtOnce)
{
    NatRouterStandIn router([](const Bytes& request, size_t index) -> std::vector<NatReply> {
        // The first request is granted for 100 seconds and later ones get result 8, so the mapping
        // exists before its renewal fails.
        return {{GatewayTest::PcpAnswer(request, index == 0 ? 0 : 8, 100, gamePort)}};
    });
    std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    Age(*mapping, 0.6);
    // Copied after the ageing, so that the grant time can be compared as it was just before the
    // failed renewal.
    NatMapping before = *mapping;

    EXPECT_FALSE(Renew(*mapping));
    EXPECT_EQ(log, "PCP: the router refused to renew the mapping of TCP port 4523: NO_RESOURCES (the router has no "
                   "room for more mappings).\n");
    EXPECT_NE(mapping->renewalFailedAt, 0u);
    EXPECT_EQ(mapping->grantedAt, before.grantedAt);
    EXPECT_EQ(mapping->externalIP, before.externalIP);
    EXPECT_EQ(mapping->lifetimeSeconds, before.lifetimeSeconds);
    EXPECT_EQ(router.Requests().size(), 2u);

    // The mapping is still past half its lifetime, but the noted failure holds the next try back:
    // the call gives true and the router still counts two requests.
    EXPECT_TRUE(Renew(*mapping));
    EXPECT_EQ(router.Requests().size(), 2u);
}

TEST_F(NatMappingTest, RemovalAsksForLifetimeZero)
{
    for (const bool natPmp : {false, true}) {
        SCOPED_TRACE(natPmp ? "NAT-PMP" : "PCP");
        NatRouterStandIn router(natPmp ? GatewayTest::NatPmpRouter() : GatewayTest::PcpRouter());
        const std::optional<NatMapping> mapping = Request(router);
        ASSERT_TRUE(mapping);
        Delete(*mapping);
        const std::vector<Bytes> requests = router.Requests();
        if (natPmp) {
            // Removal in NAT-PMP is a mapping request with both the external port and the lifetime
            // at 0.
            EXPECT_EQ(requests.back(), KLYX::BuildNatPmpMapRequest({GatewayProtocol::TCP, gamePort, 0, 0}));
            EXPECT_EQ(log, "NAT-PMP: the router removed the mapping of TCP port 4523.\n");
        } else {
            ASSERT_EQ(requests.size(), 2u);
            // The router has to find the mapping it made, so removal repeats the nonce of the
            // first request.
            EXPECT_EQ(Nonce(requests[1]), Nonce(requests[0]));
            EXPECT_EQ(Lifetime(requests[1], 4), 0u);
            EXPECT_EQ(log, "PCP: the router removed the mapping of TCP port 4523.\n");
        }
    }
}

TEST_F(NatMappingTest, RemovalRefusedIsLogged)
{
    NatRouterStandIn router([](const Bytes& request, size_t index) -> std::vector<NatReply> {
        // The grant must succeed first, since Delete needs a mapping; only the second request, the
        // removal, is refused.
        return {{GatewayTest::PcpAnswer(request, index == 0 ? 0 : 2, 7200, gamePort)}};
    });
    const std::optional<NatMapping> mapping = Request(router);
    ASSERT_TRUE(mapping);
    Delete(*mapping);
    EXPECT_EQ(log, "PCP: the router refused to remove the mapping of TCP port 4523: NOT_AUTHORIZED (the router does "
                   "not allow this mapping).\n");
}

}  // namespace

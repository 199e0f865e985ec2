// The deadline that the router steps of one task share: each step keeps its
// own limit within what is left, a step that finds nothing left gives up
// before it sends anything, with the log line of a router that does not
// answer, and a listening step against routers that leave every step waiting
// ends with the shared deadline, not with the sum of the steps' limits.
// (A request to end the program cannot be made in a test program without
// ending its other tests: GatewayEndToEnd.sh presses Ctrl+C for the game.)
#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"
#include "NatRouterStandIn.h"

#include "klyx/nat/NatMapping.h"
#include "klyx/nat/PortOpening.h"
#include "klyx/nat/RouterDeadline.h"
#include "klyx/net/TCPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using GatewayTest::Bytes;
using GatewayTest::GatewayStandIn;
using GatewayTest::NatReply;
using GatewayTest::NatRouterStandIn;
using KLYX::GatewayProtocol;
using KLYX::RouterDeadline;

TEST(RouterDeadline, AnOperationsLimitIsClampedToWhatIsLeft)
{
    EXPECT_TRUE(std::isinf(RouterDeadline().SecondsLeft()));
    EXPECT_TRUE(std::isinf(RouterDeadline::Uninterruptible().SecondsLeft()));
    const struct {
        const char* what;
        RouterDeadline deadline;
        double most;
    } cases[] = {
        {"own limit within a long deadline", RouterDeadline::In(100).Within(2), 2},
        {"short deadline under a long own limit", RouterDeadline::In(2).Within(100), 2},
        {"own limit without a shared one", RouterDeadline().Within(3), 3},
        {"nested limits", RouterDeadline::In(50).Within(10).Within(4), 4},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_LE(entry.deadline.SecondsLeft(), entry.most);
        EXPECT_GT(entry.deadline.SecondsLeft(), 0);
        EXPECT_FALSE(entry.deadline.Passed());
    }
    for (const RouterDeadline& spent : {RouterDeadline::In(0), RouterDeadline::In(-5), RouterDeadline::In(100).Within(0),
                                        RouterDeadline::In(0).Within(100)}) {
        EXPECT_EQ(spent.SecondsLeft(), 0);
        EXPECT_TRUE(spent.Passed());
    }
}

// Settings that find `router` by its search and ask `nat` for PCP and NAT-PMP.
KLYX::GatewaySettings Settings(const GatewayStandIn& router, const NatRouterStandIn& nat)
{
    KLYX::GatewaySettings settings = GatewayTest::SettingsForNothing();
    settings.SSDPGroupPort = router.SSDPPort();
    settings.natGatewayAddress = "127.0.0.1";
    settings.natServerPort = nat.Port();
    return settings;
}

class RouterDeadlineSteps : public GatewayTest::FoundGateway {
protected:
    void TearDown() override { GatewayTest::PointAtNothing(); }
};

// With the deadline spent, each step gives up before it sends anything and
// logs what it logs for a router that never answers; the routers, which
// would all have answered, see nothing.
TEST_F(RouterDeadlineSteps, SpentDeadlineMakesEveryStepGiveUpAtOnce)
{
    NatRouterStandIn nat(GatewayTest::PcpRouter());
    GatewayTest::WebHostStandIn web;
    Discover();
    KLYX::GatewaySettings settings = Settings(router, nat);
    settings.TCPNinjasHost = "127.0.0.1:" + std::to_string(web.Port());
    KLYX::ReplaceGatewaySettingsForTests(settings);
    const uint16_t port = SocketTestSupport::FreePort(true);
    const std::string portText = std::to_string(port);
    const RouterDeadline spent = RouterDeadline::In(0);

    const struct {
        const char* step;
        std::function<bool()> run;  // true when the step failed as expected
        std::string log;
    } cases[] = {
        {"UPnP mapping", [&] { return !KLYX::AddPortMapping(GatewayProtocol::TCP, port, spent); },
         "Failed to open connection to UPNP device to add port mapping.\n"},
        {"external address", [&] { return KLYX::GetExternalIP(spent) == KLYX::GetLocalIP(); },
         "Failed to open connection to UPNP device to ask for our ip.\n"},
        {"PCP", [&] { return !KLYX::RequestNatMapping(GatewayProtocol::TCP, port, spent); },
         "PCP: no answer from the router at 127.0.0.1 port " + std::to_string(nat.Port()) + ".\n"},
        {"TCP probe", [&] { KLYX::RunTCPNinjas(port, spent); return true; },
         "The TCP Ninjas have failed for port " + portText + "\n"},
        {"opening the port", [&] { return !KLYX::OpenRouterPort(GatewayProtocol::TCP, port, spent).natMapping; },
         "Failed to open connection to UPNP device to add port mapping.\n"
         "PCP: no answer from the router at 127.0.0.1 port " + std::to_string(nat.Port()) + ".\n"
         "The TCP Ninjas have failed for port " + portText + "\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.step);
        TestSupport::ErrorLogCapture log;
        EXPECT_TRUE(entry.run());
        EXPECT_EQ(log.Text(), entry.log);
    }
    EXPECT_TRUE(ActionRequests().empty());
    EXPECT_TRUE(nat.Requests().empty());
    uint16_t source = 0;
    std::string sent;
    EXPECT_FALSE(web.TakeVisit(source, sent));

    // The address was not asked for, so nothing stands in for it: with time,
    // the router is asked.
    EXPECT_EQ(KLYX::GetExternalIP(), "203.0.113.7");

    // A search with no time left sends nothing, and counts as made.
    GatewayTest::SearchFor(router);
    const int searches = router.Searches();
    EXPECT_FALSE(KLYX::DiscoverGateway(spent));
    EXPECT_FALSE(KLYX::DiscoverGateway());
    EXPECT_EQ(router.Searches(), searches);
}

// A UPnP router that finds itself but never answers an action, and a PCP
// router that never answers: on their own limits the mapping, PCP and the
// external address would hold the listening step for 6 + 2 + 6 s after the
// search. With 3 s shared, the mapping waits out the deadline, and every
// later step gives up at once, each with its usual line.
TEST_F(RouterDeadlineSteps, ListeningStepEndsWithTheSharedDeadline)
{
    NatRouterStandIn nat([](const Bytes&, size_t) { return std::vector<NatReply>{}; });
    router.actionAnswer = GatewayTest::Answer::Silent;
    Discover();
    KLYX::ReplaceGatewaySettingsForTests(Settings(router, nat));
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);

    constexpr double sharedSeconds = 3.0;
    double seconds = 0;
    std::string externalIP;
    TestSupport::ErrorLogCapture log;
    {
        TestSupport::Runner listening([&] {
            const auto start = std::chrono::steady_clock::now();
            const RouterDeadline deadline = RouterDeadline::In(sharedSeconds);
            KLYX::OpenedPort opened;
            KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened, deadline);
            externalIP = KLYX::GetExternalIP(deadline);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (server)
                KLYX::CloseOpenPort(server, opened);
        });
        EXPECT_TRUE(listening.FinishesWithin(60s));
    }
    std::cout << "Listening step with " << sharedSeconds << " s shared, against silent routers: " << seconds << " s"
              << std::endl;
    // Far below the steps' own 14 s, and room for a slow machine above the 3 s.
    EXPECT_LT(seconds, 9.0);
    EXPECT_EQ(externalIP, KLYX::GetLocalIP());

    const std::string expected = "Failed to map port with UPNP device.  No response\n"
                                 "PCP: no answer from the router at 127.0.0.1 port " + std::to_string(nat.Port()) +
                                 ".\n";
    EXPECT_EQ(log.Text().rfind(expected, 0), 0u) << log.Text();
    EXPECT_NE(log.Text().find("The TCP Ninjas have failed for port " + std::to_string(port) + "\n"), std::string::npos);
    EXPECT_NE(log.Text().find("Failed to open connection to UPNP device to ask for our ip.\n"), std::string::npos);
    EXPECT_TRUE(nat.Requests().empty());
    // One sending of the mapping, which the deadline ended; no address asked;
    // then the removal, which no deadline of the listening step cuts short.
    const std::string removal = GatewayTest::Sent(KLYX::GatewayAction::DeletePortMapping, GatewayProtocol::TCP, port);
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return ActionRequests().size() >= 3; }));
    EXPECT_EQ(ActionRequests(), (std::vector<std::string>{
                                    GatewayTest::Sent(KLYX::GatewayAction::AddPortMapping, GatewayProtocol::TCP, port),
                                    removal, "M-" + removal}));
}

}  // namespace

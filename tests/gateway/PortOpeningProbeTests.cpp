#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"

#include "klyx/nat/PortOpening.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using TestSupport::ErrorLogCapture;

TEST(TCPProbe, UnreachableHostIsReportedAfterTheConnectFailure)
{
    GatewayTest::PointAtNothing();
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    ErrorLogCapture log;
    KLYX::RunTCPNinjas(port);
    const std::string text = log.Text();
    EXPECT_EQ(text.rfind("Failed to connect to 127.0.0.1 port ", 0), 0u) << text;
    const std::string last = "The TCP Ninjas have failed for port " + std::to_string(port) + "\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// A router that drops the traffic it forwards leaves the probe's connect
// unanswered: the probe gives up after its 2 s instead of the system's
// minutes, and says so.
TEST(TCPProbe, UnansweredConnectGivesUpInTime)
{
    std::optional<SocketTestSupport::DroppingListener> host(std::in_place);
    const uint16_t hostPort = host->port;
    ASSERT_NE(hostPort, 0);
    GatewayTest::ProbeHostAt(hostPort);
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    ErrorLogCapture log;
    {
        TestSupport::Runner probe([&] { KLYX::RunTCPNinjas(port); });
        EXPECT_TRUE(probe.FinishesWithin(std::chrono::seconds(4)));
        // A connect still waiting meets a closed port and ends.
        if (!probe.Finished())
            host.reset();
    }
    EXPECT_EQ(log.Text(), "Failed to connect to 127.0.0.1 port " + std::to_string(hostPort) +
                              ": Connection timed out\nThe TCP Ninjas have failed for port " + std::to_string(port) +
                              "\n");
    GatewayTest::PointAtNothing();
}

}  // namespace

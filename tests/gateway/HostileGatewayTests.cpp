// Devices on the network that try to hold the listening player or to write to
// the player's terminal. Each test runs the listening step as the game does:
// ListenOnOpenPort (which searches for the router and asks for the mapping),
// the external address, CloseOpenPort.
#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"

#include "klyx/nat/PortOpening.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using GatewayTest::Answer;
using GatewayTest::GatewayStandIn;
using GatewayTest::wanIP;

// The search listens 0.5 s and its description fetches share 10 s; each of
// the two actions takes at most 2 × 3 s, connect included, the probe's connect
// 2 s and the removal's 3 s. The rest is room for a slow machine.
constexpr std::chrono::milliseconds listeningBound = 30s;

struct ListeningStep {
    bool finished = false;
    bool listened = false;
    std::string externalIP;
    std::string log;
    double seconds = 0;  // from the listen to the end of the close
};

// Starts the stand-in as the router the search finds, then runs the step.
ListeningStep RunListeningStep(GatewayStandIn& router, std::chrono::milliseconds bound = listeningBound)
{
    router.Start();
    GatewayTest::SearchFor(router);
    const uint16_t port = SocketTestSupport::FreePort(true);
    ListeningStep step;
    TestSupport::ErrorLogCapture log;
    {
        TestSupport::Runner listening([&] {
            const auto start = std::chrono::steady_clock::now();
            KLYX::OpenedPort opened;
            KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened);
            step.listened = server != nullptr;
            step.externalIP = KLYX::GetExternalIP();
            if (server)
                KLYX::CloseOpenPort(server, opened);
            step.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        step.finished = listening.FinishesWithin(bound);
        // A program still held by the router meets closed ports from here on,
        // so that a failing test ends instead of hanging.
        if (!step.finished)
            router.Stop();
    }
    step.log = log.Text();
    return step;
}

// Bytes a terminal would act on: every control but the line ends, DEL, and
// everything beyond ASCII.
testing::AssertionResult ShowsNoRawControlByte(const std::string& text)
{
    for (size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if ((byte < 32 && byte != '\r' && byte != '\n') || byte >= 127) {
            return testing::AssertionFailure() << "raw byte " << static_cast<int>(byte) << " at " << index << " in:\n"
                                               << text.substr(index > 200 ? index - 200 : 0, 400);
        }
    }
    return testing::AssertionSuccess();
}

std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType>" + control + "</service>";
}

class HostileGateway : public ::testing::Test {
protected:
    void TearDown() override { GatewayTest::PointAtNothing(); }
};

// Each location is a fetch that costs a connection and up to 5 s: only 16 are
// taken, and together they get 10 s.
TEST_F(HostileGateway, ThousandLocationsOfItsOwnCostAtMostSixteenFetches)
{
    const struct {
        Answer answer;
        const char* name;
    } cases[] = {{Answer::Close, "hangs up at once"}, {Answer::Silent, "never answers"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        GatewayStandIn router;
        for (int index = 0; index < 1000; ++index)
            router.ssdpAnswers.push_back(router.Answering("/d" + std::to_string(index) + ".xml"));
        router.description = GatewayStandIn::Description(wanIP);
        router.descriptionAnswer = entry.answer;
        const ListeningStep step = RunListeningStep(router);
        EXPECT_TRUE(step.finished);
        EXPECT_TRUE(step.listened);
        EXPECT_FALSE(KLYX::gatewayState.found);
        const std::vector<std::string> requests = router.Requests();
        const std::set<std::string> distinct(requests.begin(), requests.end());
        EXPECT_EQ(distinct.size(), requests.size());
        if (entry.answer == Answer::Close) {
            EXPECT_EQ(requests.size(), 16u);
        } else {
            EXPECT_LE(requests.size(), 3u);
        }
        EXPECT_TRUE(ShowsNoRawControlByte(step.log));
    }
}

// Answers that keep arriving for as long as the program listens: the search
// still ends on time, and the location among them is found.
TEST_F(HostileGateway, DatagramStreamDoesNotHoldTheSearch)
{
    GatewayStandIn router;
    // Tens of thousands of one-byte lines, near the largest datagram, make
    // every answer slow to read.
    std::string noise;
    for (int line = 0; line < 32000; ++line)
        noise += "\x1b\n";
    router.ssdpStream = "HTTP/1.1 200 OK\r\n" + noise + "LOCATION: http://127.0.0.1:" +
                        std::to_string(router.HTTPPort()) + "/desc.xml\r\n\r\n";
    router.description = GatewayStandIn::Description(wanIP);
    const ListeningStep step = RunListeningStep(router);
    EXPECT_TRUE(step.finished);
    EXPECT_TRUE(step.listened);
    EXPECT_TRUE(KLYX::gatewayState.found);
    EXPECT_EQ(step.externalIP, "203.0.113.7");
    EXPECT_TRUE(ShowsNoRawControlByte(step.log));
}

// A router that answers the search and serves its description, then drops
// every connection request to its control port (a firewall, a crashed web
// server, a router starting up): each action costs its own time and no more,
// and the step keeps its promise of 25 s. The probe's host is a closed port
// here; its own limit is checked with the probes.
TEST_F(HostileGateway, DroppedConnectionsKeepTheStepWithinTwentyFiveSeconds)
{
    GatewayStandIn router;
    router.ssdpAnswers = {router.Answering("/desc.xml")};
    router.description = GatewayStandIn::Description(wanIP);
    router.dropsConnectionsAfterDescription = true;
    const ListeningStep step = RunListeningStep(router, 25s);
    std::cout << "Listening step against a router that drops connections: " << step.seconds << " s\n";
    RecordProperty("listening_seconds", std::to_string(step.seconds));
    EXPECT_TRUE(step.finished);
    EXPECT_TRUE(step.listened);
    EXPECT_TRUE(KLYX::gatewayState.found);
    EXPECT_EQ(step.externalIP, KLYX::GetLocalIP());
    EXPECT_NE(step.log.find("Failed to open connection to UPNP device to add port mapping.\n"), std::string::npos)
        << step.log;
    EXPECT_NE(step.log.find("Failed to open connection to UPNP device to ask for our ip.\n"), std::string::npos)
        << step.log;
    EXPECT_NE(step.log.find("Failed to open connection to UPNP device to delete port mapping.\n"), std::string::npos)
        << step.log;
    // Only the description was asked for: nothing else got through.
    EXPECT_EQ(router.Requests().size(), 1u);
}

// Thousands of services match the type but have no control URL; the real one
// comes last. The manufacturer and model are looked up once.
TEST_F(HostileGateway, MegabyteDescriptionOfTinyServicesIsScannedInTime)
{
    GatewayStandIn router;
    std::string services;
    for (int index = 0; index < 15000; ++index)
        services += Service("service:wanipconnection", "");
    router.description = "<?xml version=\"1.0\"?>\r\n<root><device><manufacturer>Loopback Networks</manufacturer>"
                         "<modelName>Stand-in 1</modelName><serviceList>" +
                         services + Service(wanIP, "<controlURL>/ctl/IPConn</controlURL>") +
                         "</serviceList></device></root>\r\n";
    ASSERT_GT(router.description.size(), 1000000u);
    ASSERT_LT(router.description.size() + 100, KLYX::gatewayReplyCap);
    router.ssdpAnswers = {router.Answering("/desc.xml")};
    const ListeningStep step = RunListeningStep(router);
    EXPECT_TRUE(step.finished);
    EXPECT_TRUE(step.listened);
    EXPECT_TRUE(KLYX::gatewayState.found);
    EXPECT_EQ(KLYX::gatewayState.controlURL, "/ctl/IPConn");
    EXPECT_EQ(KLYX::gatewayState.description, "Loopback Networks Stand-in 1");
    EXPECT_EQ(step.externalIP, "203.0.113.7");
    EXPECT_EQ(step.log, "");
}

// Escape sequences in the control URL (which the program repeats in its
// request), in the external address and in the mapping reply, which is also
// longer than the log shows.
TEST_F(HostileGateway, EscapeSequencesReachTheLogEscaped)
{
    const std::string escapes = "\x1b[2J\x1b[H\x1b]0;owned\x07\x9b" "6n\x1bP+q\x1b\\\xff\x7f\b";
    const std::string shown = "\\x1B[2J\\x1B[H\\x1B]0;owned\\x07\\x9B6n\\x1BP+q\\x1B\\\\\\xFF\\x7F\\x08";
    std::string flood;
    while (flood.size() < 6000)
        flood += escapes;

    GatewayStandIn router;
    router.ssdpAnswers = {router.Answering("/desc.xml")};
    router.description = GatewayStandIn::Description(wanIP, "<controlURL>/ctl/" + escapes + "</controlURL>");
    router.externalAddress = escapes;
    router.mappingStatusLine = "HTTP/1.1 500 " + escapes;
    router.mappingBody = "<s:Envelope><s:Body>" + flood + "</s:Body></s:Envelope>";
    const ListeningStep step = RunListeningStep(router);
    EXPECT_TRUE(step.finished);
    EXPECT_TRUE(step.listened);
    ASSERT_TRUE(KLYX::gatewayState.found);
    EXPECT_EQ(step.externalIP, KLYX::GetLocalIP());
    EXPECT_TRUE(ShowsNoRawControlByte(step.log));
    EXPECT_NE(step.log.find("Failed to map port with UPNP device.  Response:\nHTTP/1.1 500 " + shown + "\r\n"),
              std::string::npos)
        << step.log;
    EXPECT_NE(step.log.find(" more bytes left out)\n"), std::string::npos) << step.log;
    EXPECT_NE(step.log.find("Got unexpected response from UPNP device in request for external IP.We sent:\nPOST /ctl/" +
                            shown + " HTTP/1.1\r\n"),
              std::string::npos)
        << step.log;
    EXPECT_NE(step.log.find("We got back:\nHTTP/1.1 200 OK\r\n"), std::string::npos) << step.log;
    EXPECT_NE(step.log.find("<NewExternalIPAddress>" + shown + "</NewExternalIPAddress>"), std::string::npos)
        << step.log;
}

}  // namespace

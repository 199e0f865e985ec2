#include "GatewayTestSupport.h"
#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

using GatewayTest::Answer;
using GatewayTest::FoundGateway;
using GatewayTest::Sent;
using KLYX::GatewayAction;
using KLYX::GatewayProtocol;
using KLYX::GatewayRequest;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;

// The bodies are compared byte for byte, so the CR LF line ends and the break inside the Envelope
// tag are part of what is expected.
const std::string soapStart = "<s:Envelope\r\n"
                              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
                              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                              "<s:Body>\r\n";
// The empty line after the closing tag belongs to the body and is counted in Content-Length.
const std::string soapEnd = "</s:Body>\r\n</s:Envelope>\r\n\r\n";

// The length comes from the finished body, so a change to a body carries over into its expected
// header. SOAPACTION is the service type and the action joined by #, in quotes.
std::string Header(const std::string& action, size_t bodyLength)
{
    return "POST /ctl/IPConn HTTP/1.1\r\nHost: 10.0.0.1:5000\r\nUser-Agent: KLYX/1.0\r\nContent-Length: " +
           std::to_string(bodyLength) + "\r\nSOAPACTION: \"" + GatewayTest::wanIP + "#" + action + "\"\r\n\r\n";
}

TEST(GatewayRequests, BytesOfTheThreeActions)
{
    const std::string namespaceLine = "xmlns:u=\"" + GatewayTest::wanIP + "\">\r\n";
    const std::string ipBody =
        soapStart + "<u:GetExternalIPAddress\r\n" + namespaceLine + "</u:GetExternalIPAddress>\r\n" + soapEnd;
    const std::string addBody = soapStart + "<u:AddPortMapping\r\n" + namespaceLine +
                                "<NewRemoteHost></NewRemoteHost>\r\n"
                                "<NewExternalPort>4523</NewExternalPort>\r\n"
                                "<NewProtocol>TCP</NewProtocol>\r\n"
                                "<NewInternalPort>4523</NewInternalPort>\r\n"
                                "<NewInternalClient>10.0.0.20</NewInternalClient>\r\n"
                                "<NewEnabled>1</NewEnabled>\r\n"
                                "<NewPortMappingDescription>KLYX 10.0.0.20:4523 TCP</NewPortMappingDescription>\r\n"
                                "<NewLeaseDuration>0</NewLeaseDuration>\r\n"
                                "</u:AddPortMapping>\r\n" +
                                soapEnd;
    // A removal identifies the mapping by remote host, external port and protocol; the internal
    // client, which the request below also carries, does not appear in the body.
    const std::string deleteBody = soapStart + "<u:DeletePortMapping\r\n" + namespaceLine +
                                   "<NewRemoteHost></NewRemoteHost>\r\n"
                                   "<NewExternalPort>1900</NewExternalPort>\r\n"
                                   "<NewProtocol>UDP</NewProtocol>\r\n"
                                   "</u:DeletePortMapping>\r\n" +
                                   soapEnd;
    // The length rule for the shortest body: 231 bytes besides the service type.
    ASSERT_EQ(ipBody.size(), 231 + GatewayTest::wanIP.size());

    // The address query uses neither port, protocol nor client: its expected bytes contain none of
    // them, and its port is simply 0.
    const struct {
        GatewayRequest request;
        std::string expected;
    } cases[] = {
        {{GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0, "10.0.0.20"},
         Header("GetExternalIPAddress", ipBody.size()) + ipBody},
        {{GatewayAction::AddPortMapping, GatewayProtocol::TCP, 4523, "10.0.0.20"},
         Header("AddPortMapping", addBody.size()) + addBody},
        {{GatewayAction::DeletePortMapping, GatewayProtocol::UDP, 1900, "10.0.0.20"},
         Header("DeletePortMapping", deleteBody.size()) + deleteBody},
    };
    const KLYX::NetAddress gateway("10.0.0.1:5000");
    for (const auto& entry : cases) {
        EXPECT_EQ(KLYX::BuildGatewayRequest(entry.request, gateway, "/ctl/IPConn", GatewayTest::wanIP), entry.expected);
    }
}

// The router forwards to the address it sees the request come from, not to
// whichever interface the machine lists last (a VPN, a container bridge).
TEST_F(FoundGateway, MappingNamesTheAddressTheGatewayIsReachedFrom)
{
    Discover();
    ASSERT_TRUE(KLYX::AddPortMapping(GatewayProtocol::TCP, 4523));
    const std::vector<std::string> requests = ActionRequests();
    // One request means that the plain POST was accepted and no M-POST followed. The check has to
    // stop the test on failure because requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("<NewInternalClient>127.0.0.1</NewInternalClient>"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("<NewPortMappingDescription>KLYX 127.0.0.1:4523 TCP</NewPortMappingDescription>"),
              std::string::npos)
        << requests[0];
}

TEST_F(FoundGateway, ExternalAddressIsAskedOnceAndCached)
{
    // The element name arrives in capitals and still has to be recognised, so tags in the reply
    // are matched in any letter case.
    router.externalAddressTag = "NEWEXTERNALIPADDRESS";
    Discover();
    EXPECT_EQ(KLYX::GetExternalIP(), "203.0.113.7");
    EXPECT_EQ(KLYX::GetExternalIP(), "203.0.113.7");
    // Two calls, one request: the second answer came from the cache.
    EXPECT_EQ(ActionRequests(),
              (std::vector<std::string>{Sent(GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0)}));
}

// An unusable address gets the M-POST retry only when the element was empty;
// either way the log shows what was sent and what came back.
TEST(GatewayExternalAddress, UnusableAnswerFallsBackToTheLANAddress)
{
    const struct {
        std::string address;
        size_t requests;
    } cases[] = {{"", 2}, {"0.0.0.0", 1}, {"255.255.255.255", 1}, {"router.invalid", 1}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.address);
        // Each case has its own router, so the requests counted below cannot include those of an
        // earlier case.
        GatewayTest::GatewayStandIn router;
        router.externalAddress = entry.address;
        ASSERT_TRUE(GatewayTest::Find(router));
        // Created after the discovery, so that the text compared below comes from the action
        // alone.
        ErrorLogCapture log;
        EXPECT_EQ(KLYX::GetExternalIP(), KLYX::GetLocalIP());
        const std::vector<std::string> requests = GatewayTest::ActionRequests(router);
        const std::string sent = Sent(GatewayAction::GetExternalIPAddress, GatewayProtocol::TCP, 0);
        ASSERT_EQ(requests.size(), entry.requests);
        EXPECT_EQ(requests[0], sent);
        // The retry repeats the request unchanged except for the method: "M-" in front of POST
        // makes it M-POST.
        if (entry.requests == 2) {
            EXPECT_EQ(requests[1], "M-" + sent);
        }
        // rfind with position 0 can match only at the very start, so this tests a prefix; the rest
        // of the router's reply is left open.
        EXPECT_EQ(log.Text().rfind("Got unexpected response from UPNP device in request for external IP.We sent:\n" +
                                       sent + "\nWe got back:\nHTTP/1.1 200 OK\r\n",
                                   0),
                  0u)
            << log.Text();
    }
    // The routers of the loop are gone by now, but the gateway state still refers to the last one.
    GatewayTest::PointAtNothing();
}

// A router that is silent, hangs up or never stops talking costs at most the
// two waits and leaves the LAN address (or, for the endless reply, what arrived).
TEST(GatewayExternalAddress, MisbehavingGatewaysEndTheWait)
{
    // The silent router leaves the client without a reply, the closing one ends the connection
    // under it; each has its own log message.
    const struct {
        Answer answer;
        std::string logStart;
    } cases[] = {
        {Answer::Silent, "Got no response from UPNP device in request for external IP.We sent:\n"},
        {Answer::Close, "Lost connection while trying to receive upnp ext ip response.\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.logStart);
        GatewayTest::GatewayStandIn router;
        router.actionAnswer = entry.answer;
        ASSERT_TRUE(GatewayTest::Find(router));
        ErrorLogCapture log;
        std::string address;
        {
            // The question runs beside the test so that an endless wait shows up as a failed
            // expectation. The Runner goes out of scope before address is read, because its work
            // writes to that variable by reference.
            TestSupport::Runner ask([&] { address = KLYX::GetExternalIP(); });
            EXPECT_TRUE(ask.FinishesWithin());
        }
        EXPECT_EQ(address, KLYX::GetLocalIP());
        EXPECT_EQ(log.Text().rfind(entry.logStart, 0), 0u) << log.Text();
        // Nothing arrived, so the log must not claim to show a reply.
        EXPECT_EQ(log.Text().find("We got back:"), std::string::npos);
    }
    GatewayTest::PointAtNothing();
}

// Only the status line counts: 200 with a fault body is a success, and a reply
// that grows past the cap is judged on its start.
TEST(GatewayPortMapping, StatusLineDecides)
{
    const std::string fault = "<s:Envelope><s:Body><s:Fault><faultstring>UPnPError</faultstring></s:Fault></s:Body></s:Envelope>";
    // The same fault body counts as mapped under status 200 and as refused under 500, which shows
    // that the body is not consulted. A status line without a code is a refusal too. Refusals cost
    // two requests, since the M-POST retry follows; the endless reply needs one, because its
    // status line is already there.
    const struct {
        std::string statusLine;
        std::string body;
        Answer answer;
        bool mapped;
        size_t requests;
    } cases[] = {
        {"HTTP/1.1 200 OK", "", Answer::Normal, true, 1},
        {"HTTP/1.1 200 OK", fault, Answer::Normal, true, 1},
        {"HTTP/1.1 500 Internal Server Error", fault, Answer::Normal, false, 2},
        {"HTTP/1.1", fault, Answer::Normal, false, 2},
        {"HTTP/1.1 200 OK", "", Answer::Endless, true, 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.statusLine + " " + entry.body);
        GatewayTest::GatewayStandIn router;
        router.mappingStatusLine = entry.statusLine;
        router.mappingBody = entry.body;
        router.actionAnswer = entry.answer;
        ASSERT_TRUE(GatewayTest::Find(router));
        ErrorLogCapture log;
        // Starts as the opposite of the expected result, so an action that never assigns it fails
        // the comparison below.
        bool mapped = !entry.mapped;
        {
            TestSupport::Runner ask([&] { mapped = KLYX::AddPortMapping(GatewayProtocol::TCP, 4523); });
            EXPECT_TRUE(ask.FinishesWithin());
        }
        EXPECT_EQ(mapped, entry.mapped);
        const std::vector<std::string> requests = GatewayTest::ActionRequests(router);
        const std::string sent = Sent(GatewayAction::AddPortMapping, GatewayProtocol::TCP, 4523);
        ASSERT_EQ(requests.size(), entry.requests);
        EXPECT_EQ(requests[0], sent);
        if (entry.requests == 2) {
            EXPECT_EQ(requests[1], "M-" + sent);
        }
        // Success writes nothing. After a refusal the log holds the replies to POST and M-POST one
        // after the other, which is why the text appears twice.
        if (entry.mapped) {
            EXPECT_EQ(log.Text(), "");
        } else {
            // The router answered both sendings; the whole reply is shown.
            const std::string reply = entry.statusLine + "\r\nCONTENT-TYPE: text/xml\r\n\r\n" + entry.body;
            EXPECT_EQ(log.Text(), "Failed to map port with UPNP device.  Response:\n" + reply + reply + "\n");
        }
    }
    GatewayTest::PointAtNothing();
}

TEST_F(FoundGateway, SilentGatewayRefusesTheMapping)
{
    // This silences the replies to actions, not the description, so the gateway can still be
    // found.
    router.actionAnswer = Answer::Silent;
    Discover();
    ErrorLogCapture log;
    EXPECT_FALSE(KLYX::AddPortMapping(GatewayProtocol::UDP, 4523));
    // With no reply to quote, the message says so in place of the response text.
    EXPECT_EQ(log.Text(), "Failed to map port with UPNP device.  No response\n");
}

// A removal does not look at any answer: it sends POST and M-POST in turn, where a mapping sends
// the second only after the first was refused.
TEST_F(FoundGateway, DeleteSendsBothRequestsWithoutWaiting)
{
    router.actionAnswer = Answer::Silent;
    Discover();
    ErrorLogCapture log;
    KLYX::DeletePortMapping(GatewayProtocol::UDP, 4523);
    const std::string sent = Sent(GatewayAction::DeletePortMapping, GatewayProtocol::UDP, 4523);
    // The call can return before the router has read both requests, so the test polls for them
    // first and compares content and order afterwards.
    EXPECT_TRUE(WaitUntil([&] { return ActionRequests().size() >= 2; }));
    EXPECT_EQ(ActionRequests(), (std::vector<std::string>{sent, "M-" + sent}));
    // A router that ignores the removal is not an error for the caller, so nothing is logged.
    EXPECT_EQ(log.Text(), "");
}

// A router that serves its description and then drops every connection
// request to its control port: each action gives up on the connect within its
// own time (the asking actions' two reply waits, the removal's one) and
// falls back as it does when the router cannot be reached at all.
TEST(GatewayActions, RouterThatDropsConnectionsCostsEachActionItsOwnTime)
{
    // The limits follow from a reply wait of 3 s: two waits make 6 s for the asking actions, one
    // makes 3 s for the removal. The removal reports no outcome here, so its function returns true
    // and the check rests on its time and its log line.
    const struct {
        const char* name;
        std::function<bool()> fallsBack;
        std::chrono::milliseconds limit;
        std::string logLine;
    } cases[] = {
        {"external address", [] { return KLYX::GetExternalIP() == KLYX::GetLocalIP(); }, 6s,
         "Failed to open connection to UPNP device to ask for our ip.\n"},
        {"mapping", [] { return !KLYX::AddPortMapping(GatewayProtocol::TCP, 4523); }, 6s,
         "Failed to open connection to UPNP device to add port mapping.\n"},
        {"removal",
         [] {
             KLYX::DeletePortMapping(GatewayProtocol::TCP, 4523);
             return true;
         },
         3s, "Failed to open connection to UPNP device to delete port mapping.\n"},
    };
    // Room for a slow machine; the system's own connect time-out is minutes.
    constexpr std::chrono::milliseconds room = 2s;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        GatewayTest::GatewayStandIn router;
        router.dropsConnectionsAfterDescription = true;
        ASSERT_TRUE(GatewayTest::Find(router));
        ErrorLogCapture log;
        // Stays false if the action never gets to its end, which the expectation below then
        // reports.
        bool fellBack = false;
        {
            TestSupport::Runner act([&] { fellBack = entry.fallsBack(); });
            // With the extra room this allows 8 s for the asking actions and 5 s for the removal.
            EXPECT_TRUE(act.FinishesWithin(entry.limit + room));
            // A connect still waiting meets a closed port and ends.
            if (!act.Finished())
                router.Stop();
        }
        EXPECT_TRUE(fellBack);
        // Two lines in a fixed order: the failed connect with address and port, then the action's
        // own message. Comparing the whole text also rules out a second connect attempt being
        // logged.
        EXPECT_EQ(log.Text(), "Failed to connect to 127.0.0.1 port " + std::to_string(router.HTTPPort()) +
                                  ": Connection timed out\n" + entry.logLine);
        // No connection was established, so no action request can have reached the router.
        EXPECT_TRUE(ActionRequests(router).empty());
    }
    GatewayTest::PointAtNothing();
}

}  // namespace

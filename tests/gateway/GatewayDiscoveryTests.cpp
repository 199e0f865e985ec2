#include "GatewayTestSupport.h"
#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using GatewayTest::FoundGateway;
using GatewayTest::GatewayStandIn;
using GatewayTest::wanIP;
using KLYX::DescriptionLocation;
using KLYX::DottedToIP;
using TestSupport::ErrorLogCapture;

// HTTP paths are case-sensitive: the description is asked for at the path
// exactly as announced; only the scheme is matched in any letter case.
TEST(GatewayLocation, HostPathAndPortAreKeptAsAnnounced)
{
    // The address the answer came from; the parser accepts a location only if its host is this
    // one.
    const uint32_t sender = DottedToIP("10.0.0.1");
    const struct {
        std::string location;
        std::string hostPart;
        std::string path;
        std::string address;
    } cases[] = {
        {"http://10.0.0.1:5000/Desc.xml", "10.0.0.1:5000", "/Desc.xml", "10.0.0.1:5000"},
        {"HTTP://10.0.0.1:5000", "10.0.0.1:5000", "/", "10.0.0.1:5000"},
        {"http://10.0.0.1/RootDesc.xml", "10.0.0.1", "/RootDesc.xml", "10.0.0.1:80"},
        {"10.0.0.1:49152/a/B?c=D", "10.0.0.1:49152", "/a/B?c=D", "10.0.0.1:49152"},
        {"hTtP://10.0.0.1:/x", "10.0.0.1:", "/x", "10.0.0.1:80"},
        {"http://10.0.0.1:65535/", "10.0.0.1:65535", "/", "10.0.0.1:65535"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.location);
        const std::optional<DescriptionLocation> parsed = KLYX::ParseDescriptionLocation(entry.location, sender);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->hostPart, entry.hostPart);
        EXPECT_EQ(parsed->path, entry.path);
        // The numeric address and port go through NetAddress so that they can be compared as text.
        KLYX::NetAddress address;
        address.ip = parsed->ip;
        address.port = parsed->port;
        EXPECT_EQ(address.GetIPAndPortText(), entry.address);
    }
}

// A device may only point at itself: no name is looked up, no other address
// or unusable port is fetched.
TEST(GatewayLocation, AnyHostButTheSendersAddressIsRefused)
{
    const uint32_t sender = DottedToIP("10.0.0.1");
    ErrorLogCapture log;
    // Beside foreign hosts and names, the list has malformed addresses (five parts, three parts,
    // 256, extra leading zeros), another scheme, and ports outside 1 to 65535 or not purely
    // digits. The twenty-digit port exceeds even 64 bits, so it must not wrap round into a valid
    // number.
    for (const std::string location :
         {"http://10.0.0.2:5000/desc.xml", "http://router.invalid:5000/desc.xml", "http://10.0.0.1.5/desc.xml",
          "http://10.0.1/desc.xml", "http://10.0.0.256/desc.xml", "http://:5000/desc.xml", "", "http://",
          "http://10.0.0.1:0/desc.xml", "http://10.0.0.1:65536/desc.xml", "http://10.0.0.1:80x/desc.xml",
          "http://10.0.0.1:99999999999999999999/desc.xml", "http://10.0.0.1:-80/desc.xml", "ftp://10.0.0.1/desc.xml",
          "http://10.0.0.1 /desc.xml", "http://0010.0.0.1/desc.xml"}) {
        SCOPED_TRACE(location);
        EXPECT_FALSE(KLYX::ParseDescriptionLocation(location, sender).has_value());
    }
    // A refused location is dropped without an entry in the error log.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(FoundGateway, DuplicateAnswersAreFetchedOnceAndFillTheGatewayState)
{
    // Both answers name the same location, which must lead to one fetch.
    router.ssdpAnswers = {router.Answering("/desc.xml"), router.Answering("/desc.xml")};
    Discover();
    EXPECT_EQ(router.Requests().size(), 1u);
    // One discovery sends the search datagram twice.
    EXPECT_EQ(router.Searches(), 2);
    EXPECT_EQ(KLYX::gatewayState.address.GetIPAndPortText(), "127.0.0.1:" + std::to_string(router.HTTPPort()));
    EXPECT_EQ(KLYX::gatewayState.controlURL, "/ctl/IPConn");
    EXPECT_EQ(KLYX::gatewayState.serviceType, wanIP);
    EXPECT_EQ(KLYX::gatewayState.description, "Loopback Networks Stand-in 1");
}

TEST_F(FoundGateway, SearchDatagramIsTheStandardNinetyNineBytes)
{
    Discover();
    const std::string search = "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:upnp:rootdevice\r\n"
                               "Man:\"ssdp:discover\"\r\nMX:3\r\n\r\n\r\n";
    // Checks the expected text itself before it is compared. The 99 bytes include the two empty
    // lines after the MX header.
    ASSERT_EQ(search.size(), 99u);
    EXPECT_EQ(router.SearchDatagrams(), (std::vector<std::string>{search, search}));
}

TEST_F(FoundGateway, LocationHeaderInCapitalsWithBlanksAsksForThePathAsAnnounced)
{
    const std::string port = std::to_string(router.HTTPPort());
    router.ssdpAnswers = {"HTTP/1.1 200 OK\r\nLOCATION:   http://127.0.0.1:" + port + "/Desc.XML  \r\n\r\n"};
    router.descriptionPath = "/Desc.XML";
    Discover();
    ASSERT_FALSE(router.Requests().empty());
    // The request ends with two empty lines, and its Host header carries the port as announced.
    EXPECT_EQ(router.Requests().front(), "GET /Desc.XML HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                             "\r\nAccept-Language: en-us,en\r\nUser-Agent: KLYX/1.0\r\n\r\n\r\n");
}

// A server that compares paths exactly answers 404 to any other spelling.
TEST(GatewaySearch, MixedCasePathIsFoundOnAServerThatComparesExactly)
{
    const struct {
        std::string announced;
        bool found;
    } cases[] = {{"/rootDesc.xml", true}, {"/rootdesc.xml", false}, {"/ROOTDESC.XML", false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.announced);
        GatewayStandIn router;
        router.ssdpAnswers = {router.Answering(entry.announced)};
        router.descriptionPath = "/rootDesc.xml";
        EXPECT_EQ(GatewayTest::Find(router), entry.found);
        // The client asks once and accepts the 404; it does not try another spelling of the path.
        ASSERT_EQ(router.Requests().size(), 1u);
        EXPECT_EQ(router.Requests().front().rfind("GET " + entry.announced + " HTTP/1.1\r\n", 0), 0u);
    }
    GatewayTest::PointAtNothing();
}

TEST_F(FoundGateway, LocationWithoutPathAsksForTheRoot)
{
    router.ssdpAnswers = {"HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1:" + std::to_string(router.HTTPPort()) +
                          "\r\n\r\n"};
    Discover();
    ASSERT_FALSE(router.Requests().empty());
    // The announced location stops after the port, so the request line has to supply the "/"
    // itself.
    EXPECT_EQ(router.Requests().front().rfind("GET / HTTP/1.1\r\n", 0), 0u);
}

TEST(GatewaySearch, AnswersPointingElsewhereAreIgnored)
{
    GatewayStandIn router;
    const std::string port = std::to_string(router.HTTPPort());
    router.ssdpAnswers = {"LOCATION: http://localhost:" + port + "/desc.xml\r\n\r\n",
                          "LOCATION: http://127.0.0.2:" + port + "/desc.xml\r\n\r\n", "garbage\r\n\0\r\n",
                          "LOCATION:\r\n\r\n"};
    // This description would be accepted if it were fetched, so a failed discovery can be put down
    // to the locations.
    router.description = GatewayStandIn::Description(wanIP);
    router.Start();
    GatewayTest::SearchFor(router);
    EXPECT_FALSE(KLYX::DiscoverGateway());
    EXPECT_TRUE(router.Requests().empty());
    GatewayTest::PointAtNothing();
}

TEST(GatewaySearch, NothingFoundIsRememberedForTheRun)
{
    GatewayStandIn router;
    router.Start();
    GatewayTest::SearchFor(router);
    EXPECT_FALSE(KLYX::DiscoverGateway());
    EXPECT_EQ(router.Searches(), 2);
    // A failed search counts as done: the second call returns the same result without sending, and
    // the count stays at two.
    EXPECT_FALSE(KLYX::DiscoverGateway());
    EXPECT_EQ(router.Searches(), 2);
    EXPECT_TRUE(KLYX::gatewayState.searched);
    GatewayTest::PointAtNothing();
}

TEST(GatewaySearch, DescriptionDecidesWhetherTheGatewayIsFound)
{
    // Service type and element name are matched in any letter case, and versions 1 and 2 of
    // WANIPConnection both count. WANPPPConnection does not, nor does an empty control URL. A
    // controlURL tag with an attribute is not recognised, because the tag has to be the bare name.
    const struct {
        std::string serviceType;
        std::string controlElement;
        bool found;
    } cases[] = {
        {wanIP, "<controlURL>/ctl/IPConn</controlURL>", true},
        {"URN:SCHEMAS-UPNP-ORG:SERVICE:WANIPCONNECTION:1", "<CONTROLURL>/ctl/IPConn</CONTROLURL>", true},
        {"urn:schemas-upnp-org:service:wanipconnection:2", "<controlurl>/ctl/IPConn</controlurl>", true},
        {"urn:schemas-upnp-org:service:WANPPPConnection:1", "<controlURL>/ctl/PPPConn</controlURL>", false},
        {wanIP, "<controlURL></controlURL>", false},
        {wanIP, "<controlURL id=\"1\">/ctl/IPConn</controlURL>", false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.serviceType + " " + entry.controlElement);
        GatewayStandIn router;
        router.ssdpAnswers = {router.Answering("/desc.xml")};
        router.description = GatewayStandIn::Description(entry.serviceType, entry.controlElement);
        router.Start();
        GatewayTest::SearchFor(router);
        EXPECT_EQ(KLYX::DiscoverGateway(), entry.found);
        // The description is fetched once whether or not it turns out to be usable.
        EXPECT_EQ(router.Requests().size(), 1u);
    }
    GatewayTest::PointAtNothing();
}

// A description that never ends, or ends early, is judged on what arrived.
TEST(GatewaySearch, EndlessOrBrokenDescriptionsEndTheWait)
{
    const struct {
        GatewayTest::Answer answer;
        bool found;
    } cases[] = {
        {GatewayTest::Answer::Endless, true},
        {GatewayTest::Answer::Close, false},
    };
    for (const auto& entry : cases) {
        GatewayStandIn router;
        router.ssdpAnswers = {router.Answering("/desc.xml")};
        router.description = GatewayStandIn::Description(wanIP);
        router.descriptionAnswer = entry.answer;
        router.Start();
        GatewayTest::SearchFor(router);
        // Starts as the opposite of the expected result, so a search that never finishes cannot
        // pass by chance.
        bool found = !entry.found;
        {
            // Runs beside the test so that a description without an end fails the time check
            // instead of holding up the test; found is read after the Runner has gone out of
            // scope.
            TestSupport::Runner search([&] { found = KLYX::DiscoverGateway(); });
            EXPECT_TRUE(search.FinishesWithin());
        }
        EXPECT_EQ(found, entry.found);
    }
    GatewayTest::PointAtNothing();
}

}  // namespace

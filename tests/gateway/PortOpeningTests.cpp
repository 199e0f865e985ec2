// Opening a port on the router around the making of a socket: with a router
// that maps, the mapping lives from before the bind to the close; without
// one, a probe leaves from the port before it is bound; and the sockets on
// their own never ask anybody.
#include "base/ThreadTestSupport.h"
#include "GatewayTestSupport.h"

#include "klyx/nat/PortOpening.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/net/UDPClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using GatewayTest::FoundGateway;
using GatewayTest::Sent;
using KLYX::GatewayAction;
using KLYX::GatewayProtocol;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;

// A socket made on an opened port: its bound port (0 when it failed) and how
// to close it.
struct Made {
    uint16_t port = 0;
    std::function<void()> close;
};

struct OpenedSocket {
    const char* name;
    GatewayProtocol protocol;
    bool systemChoosesPort;
    std::function<Made(uint16_t port)> make;  // port 0: the system chooses
};

const OpenedSocket openedSockets[] = {
    {"TCP server", GatewayProtocol::TCP, false,
     [](uint16_t port) {
         KLYX::OpenedPort opened;
         KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened);
         return server ? Made{server->Port(), [server, opened] { KLYX::CloseOpenPort(server, opened); }} : Made{};
     }},
    {"UDP on a given port", GatewayProtocol::UDP, false,
     [](uint16_t port) {
         KLYX::OpenedPort opened;
         KLYX::UDPClient* client = KLYX::CreateOnOpenPort(port, true, opened);
         return client ? Made{client->Port(), [client, opened] { KLYX::CloseOpenPort(client, opened); }} : Made{};
     }},
    {"UDP on a port the system chooses", GatewayProtocol::UDP, true,
     [](uint16_t) {
         KLYX::OpenedPort opened;
         KLYX::UDPClient* client = KLYX::CreateOnOpenPort(0, true, opened);
         return client ? Made{client->Port(), [client, opened] { KLYX::CloseOpenPort(client, opened); }} : Made{};
     }},
};

// Makes the socket on a free port, or on one the system chooses, and checks
// that it is bound where asked.
Made Make(const OpenedSocket& socket)
{
    const uint16_t asked =
        socket.systemChoosesPort ? 0 : SocketTestSupport::FreePort(socket.protocol == GatewayProtocol::TCP);
    Made made = socket.make(asked);
    if (made.port != 0 && asked != 0) {
        EXPECT_EQ(made.port, asked);
    }
    return made;
}

// With a router that maps the port, the mapping is asked for instead of a
// probe, for the port actually bound, and closing removes it.
TEST_F(FoundGateway, MappingLivesFromTheOpeningToTheClose)
{
    GatewayTest::WebHostStandIn web;
    Discover();
    GatewayTest::ProbeHostAt(web.Port());
    size_t before = 0;
    for (const OpenedSocket& socket : openedSockets) {
        SCOPED_TRACE(socket.name);
        ErrorLogCapture log;
        const Made made = Make(socket);
        ASSERT_NE(made.port, 0);
        uint16_t source = 0;
        std::string probe;
        EXPECT_FALSE(web.TakeVisit(source, probe));
        std::vector<std::string> requests = ActionRequests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back(), Sent(GatewayAction::AddPortMapping, socket.protocol, made.port));

        made.close();
        const std::string removal = Sent(GatewayAction::DeletePortMapping, socket.protocol, made.port);
        EXPECT_TRUE(WaitUntil([&] { return ActionRequests().size() >= before + 3; }));
        requests = ActionRequests();
        ASSERT_EQ(requests.size(), before + 3);
        EXPECT_EQ(requests[before + 1], removal);
        EXPECT_EQ(requests[before + 2], "M-" + removal);
        EXPECT_EQ(log.Text(), "");
        before = requests.size();
    }
}

// Whether a UPnP router took the mapping, which tells the listening game
// whether the port is forwarded: a router that answers 200 did, one that
// refuses did not, and with no router nobody did.
TEST(PortOpening, TellsWhetherAUPnPRouterMapped)
{
    const struct {
        const char* what;
        std::optional<std::string> statusLine;  // none: no router answers the search
        bool mapped;
    } cases[] = {
        {"a router that maps", "HTTP/1.1 200 OK", true},
        {"a router that refuses", "HTTP/1.1 500 Internal Server Error", false},
        {"no router", std::nullopt, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        GatewayTest::GatewayStandIn router;
        if (entry.statusLine) {
            router.mappingStatusLine = *entry.statusLine;
            ASSERT_TRUE(GatewayTest::Find(router));
        } else {
            GatewayTest::PointAtNothing();
        }
        GatewayTest::WebHostStandIn web;
        GatewayTest::ProbeHostAt(web.Port());
        const uint16_t port = SocketTestSupport::FreePort(true);
        ASSERT_NE(port, 0);
        ErrorLogCapture log;
        KLYX::OpenedPort opened;
        KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened);
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(opened.upnpMapped, entry.mapped);
        EXPECT_FALSE(opened.natMapping);
        KLYX::CloseOpenPort(server, opened);
    }
    GatewayTest::PointAtNothing();
}

// Without a gateway, listening first connects out from the very port and
// sends one zero byte; the listen then binds that port, which shows the order.
TEST(PortOpening, TCPProbeRunsFromTheListeningPortBeforeTheBind)
{
    GatewayTest::GatewayStandIn silentNetwork;
    silentNetwork.Start();
    GatewayTest::SearchFor(silentNetwork);
    GatewayTest::WebHostStandIn web;
    GatewayTest::ProbeHostAt(web.Port());
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);

    KLYX::OpenedPort opened;
    KLYX::TCPServer* server = KLYX::ListenOnOpenPort(port, opened);
    ASSERT_NE(server, nullptr);
    uint16_t source = 0;
    std::string sent;
    EXPECT_TRUE(web.TakeVisit(source, sent));
    EXPECT_EQ(source, port);
    EXPECT_EQ(sent, std::string(1, '\0'));
    EXPECT_EQ(silentNetwork.Searches(), 2);
    KLYX::CloseOpenPort(server, opened);
    GatewayTest::PointAtNothing();
}

// Without a gateway the probes go out and the socket is bound all the same,
// on the port asked for or on the one the system chose; nothing is logged.
TEST(PortOpening, WithoutAGatewayEverySocketIsMadeQuietly)
{
    GatewayTest::PointAtNothing();
    GatewayTest::WebHostStandIn web;
    GatewayTest::ProbeHostAt(web.Port());
    for (const OpenedSocket& socket : openedSockets) {
        SCOPED_TRACE(socket.name);
        ErrorLogCapture log;
        const Made made = Make(socket);
        ASSERT_NE(made.port, 0);
        made.close();
        EXPECT_FALSE(KLYX::gatewayState.found);
        EXPECT_EQ(log.Text(), "");
    }
    GatewayTest::PointAtNothing();
}

// The sockets themselves never search, map or probe, not even with a router
// that would map.
TEST_F(FoundGateway, PlainSocketsAskNobody)
{
    router.Start();
    GatewayTest::SearchFor(router);
    GatewayTest::WebHostStandIn web;
    GatewayTest::ProbeHostAt(web.Port());
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);

    KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
    ASSERT_NE(server, nullptr);
    KLYX::UDPClient* client = KLYX::UDPClient::Create(0, true);
    ASSERT_NE(client, nullptr);
    client->Close();
    server->Close();

    uint16_t source = 0;
    std::string probe;
    EXPECT_FALSE(web.TakeVisit(source, probe));
    EXPECT_EQ(router.Searches(), 0);
    EXPECT_TRUE(router.Requests().empty());
    EXPECT_FALSE(KLYX::gatewayState.searched);
}

// A server that cannot be made asks no router: port 0 is refused before any
// search.
TEST_F(FoundGateway, RefusedPortSearchesNothing)
{
    router.Start();
    GatewayTest::SearchFor(router);
    ErrorLogCapture log;
    KLYX::OpenedPort opened;
    EXPECT_EQ(KLYX::ListenOnOpenPort(0, opened), nullptr);
    EXPECT_EQ(log.Text(), "Cannot liston on port 0.\n");
    EXPECT_EQ(router.Searches(), 0);
}

// A port that another listener holds: the mapping was made before the bind
// failed and stays. Whether the second listener may share the port depends on
// the system; when it may, it removes its mapping on close as usual.
TEST_F(FoundGateway, MappingStaysWhenTheBindFails)
{
    Discover();
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    KLYX::TCPServer* holder = KLYX::TCPServer::Listen(port);
    ASSERT_NE(holder, nullptr);

    ErrorLogCapture log;
    KLYX::OpenedPort opened;
    KLYX::TCPServer* second = KLYX::ListenOnOpenPort(port, opened);
    const std::string added = Sent(GatewayAction::AddPortMapping, GatewayProtocol::TCP, port);
    if (second) {
        KLYX::CloseOpenPort(second, opened);
        EXPECT_TRUE(WaitUntil([&] { return ActionRequests().size() >= 3; }));
    } else {
        EXPECT_EQ(log.Text().rfind("Failed to bind to port " + std::to_string(port) + ": ", 0), 0u) << log.Text();
        EXPECT_EQ(ActionRequests(), (std::vector<std::string>{added}));
    }
    EXPECT_EQ(ActionRequests().front(), added);
    holder->Close();
}

}  // namespace

// Listening on both families, and racing the addresses of a name.
#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using KLYX::ListeningSockets;
using KLYX::NetAddress;
using KLYX::TCPClient;
using KLYX::TCPServer;
using SocketTestSupport::Loopback;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;

bool HasIPv6Loopback()
{
    const KLYX::Platform::SocketHandle socket = KLYX::Platform::OpenStreamSocket(KLYX::Platform::AddressFamily::IPv6);
    if (socket == KLYX::Platform::invalidSocket)
        return false;
    const bool bound = KLYX::Platform::BindSocket(socket, NetAddress("::1").ToSocketAddress());
    KLYX::Platform::CloseSocket(socket);
    return bound;
}

NetAddress IPv6Loopback(uint16_t port)
{
    return NetAddress("::1", port);
}

// Connects to the server at `address` and says what the server saw: the
// peer's address text, empty when nothing came.
std::string ConnectAndAccept(TCPServer& server, const NetAddress& address)
{
    TCPClient* client = TCPClient::Connect(address, 0);
    if (!client)
        return "";
    TCPClient* accepted = nullptr;
    WaitUntil([&] { return (accepted = server.Accept()) != nullptr; });
    client->Close();
    if (!accepted)
        return "";
    const std::string seen = accepted->Remote().GetIPText();
    accepted->Close();
    return seen;
}

// However the system lets a server take both families, a client of either
// gets in and is seen with its own address: an IPv4 peer as a dotted
// address, not as ::ffff:127.0.0.1.
TEST(DualStackServer, TakesBothFamiliesOnEitherKindOfSockets)
{
    if (!HasIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    for (const ListeningSockets kind : {ListeningSockets::DualStack, ListeningSockets::SeparateSockets}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const uint16_t port = SocketTestSupport::FreePort(true);
        ASSERT_NE(port, 0);
        ErrorLogCapture log;
        TCPServer* server = TCPServer::Listen(port, kind);
        ASSERT_NE(server, nullptr) << log.Text();
        EXPECT_EQ(server->Sockets(), kind);
        EXPECT_EQ(ConnectAndAccept(*server, Loopback(port)), "127.0.0.1");
        EXPECT_EQ(ConnectAndAccept(*server, IPv6Loopback(port)), "::1");
        EXPECT_EQ(ConnectAndAccept(*server, Loopback(port)), "127.0.0.1");
        server->Close();
        EXPECT_EQ(log.Text(), "");
    }
}

TEST(DualStackServer, AnIPv4OnlyServerRefusesIPv6)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    TCPServer* server = TCPServer::Listen(port, ListeningSockets::IPv4Only);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(ConnectAndAccept(*server, Loopback(port)), "127.0.0.1");
    if (HasIPv6Loopback()) {
        ErrorLogCapture log;
        EXPECT_EQ(TCPClient::Connect(IPv6Loopback(port), 0), nullptr);
        EXPECT_EQ(log.Text(), "Failed to connect to ::1 port " + std::to_string(port) + ": Connection refused\n");
    }
    server->Close();
}

// A port taken by another program is a failure on every kind of server, with
// the message it has always had, not a server that quietly listens on IPv6
// alone.
TEST(DualStackServer, APortInUseIsRefusedWithItsNumber)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    const KLYX::Platform::SocketHandle holder = KLYX::Platform::OpenStreamSocket();
    ASSERT_TRUE(KLYX::Platform::BindSocket(holder, SocketTestSupport::loopback, port));
    ASSERT_TRUE(KLYX::Platform::ListenOnSocket(holder, 1));
    for (const ListeningSockets kind :
         {ListeningSockets::DualStack, ListeningSockets::SeparateSockets, ListeningSockets::IPv4Only}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ErrorLogCapture log;
        TCPServer* server = TCPServer::Listen(port, kind);
        if (server) {
            // Some systems let a wildcard bind share a port with a specific one.
            server->Close();
            continue;
        }
        // The reason's text depends on the system (Wine says "access denied").
        EXPECT_EQ(log.Text().rfind("Failed to bind to port " + std::to_string(port) + ": ", 0), 0u) << log.Text();
    }
    KLYX::Platform::CloseSocket(holder);
}

// One address drops the connection request without a word, the other
// answers: the race starts the second one a quarter second after the first
// and takes it, long before the first could time out. A connect that tried
// them in turn would spend the whole limit on the first.
TEST(ConnectRace, TheAddressThatAnswersWinsWhileTheOtherIsSilent)
{
    SocketTestSupport::DroppingListener silent;
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    TCPServer* server = TCPServer::Listen(port);
    ASSERT_NE(server, nullptr);
    const NetAddress answering = HasIPv6Loopback() ? IPv6Loopback(port) : Loopback(port);
    const uint32_t limitMilliseconds = 5000;

    ErrorLogCapture log;
    TCPClient* client = TCPClient::ConnectToFirst({Loopback(silent.port), answering}, limitMilliseconds);
    ASSERT_NE(client, nullptr) << log.Text();
    EXPECT_TRUE(client->Remote().SameHost(answering));
    EXPECT_EQ(client->Remote().port, port);
    EXPECT_EQ(log.Text(), "");
    TCPClient* accepted = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (accepted = server->Accept()) != nullptr; }));
    if (accepted)
        accepted->Close();
    client->Close();
    server->Close();
}

// Refusals end an attempt at once and the next one starts without waiting;
// when every address fails, each failure is in the log, as a plain connect
// writes it.
TEST(ConnectRace, EveryFailureIsReportedAndNothingConnects)
{
    const uint16_t closedPort = SocketTestSupport::FreePort(true);
    ASSERT_NE(closedPort, 0);
    const std::string port = std::to_string(closedPort);
    ErrorLogCapture log;
    EXPECT_EQ(TCPClient::ConnectToFirst({NetAddress("0.0.0.0", closedPort), Loopback(closedPort)}, 5000), nullptr);
    EXPECT_EQ(log.Text(), "Failed to connect to 0.0.0.0 port " + port + ": Address not available\n" +
                              "Failed to connect to 127.0.0.1 port " + port + ": Connection refused\n");
}

TEST(ConnectRace, ASilentAddressFailsWhenTheTimeIsUp)
{
    SocketTestSupport::DroppingListener silent;
    ErrorLogCapture log;
    EXPECT_EQ(TCPClient::ConnectToFirst({Loopback(silent.port)}, 300), nullptr);
    EXPECT_EQ(log.Text(),
              "Failed to connect to 127.0.0.1 port " + std::to_string(silent.port) + ": Connection timed out\n");
}

}  // namespace

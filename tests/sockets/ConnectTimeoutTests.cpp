// Connects that the peer never answers. With a limit, the connect gives up in
// time. Without one it waits for the system's time-out and says so; the
// system waits minutes by default, so that case runs only where the test
// command has shortened the SYN retries of a private network namespace
// (LUMIVOLLEY_SHORT_CONNECT_TIMEOUT set; the time-out is then a few seconds,
// still longer than the send time-out of a connection).
#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/TCPClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace Platform = KLYX::Platform;

using SocketTestSupport::DroppingListener;

TEST(TCPConnectWithin, GivesUpOnAPeerThatDropsTheRequest)
{
    DroppingListener dropping;
    ASSERT_NE(dropping.port, 0);
    TestSupport::ErrorLogCapture log;
    KLYX::TCPClient* client = reinterpret_cast<KLYX::TCPClient*>(1);
    {
        TestSupport::Runner connecting(
            [&] { client = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(dropping.port), 0, 300); });
        ASSERT_TRUE(connecting.FinishesWithin());
    }
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(log.Text(),
              "Failed to connect to 127.0.0.1 port " + std::to_string(dropping.port) + ": Connection timed out\n");
}

TEST(TCPConnectWithin, ConnectsAndRefusesLikeAPlainConnect)
{
    const uint16_t closedPort = SocketTestSupport::FreePort(true);
    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(KLYX::TCPClient::Connect(SocketTestSupport::Loopback(closedPort), 0, 2000), nullptr);
    EXPECT_EQ(log.Text(), "Failed to connect to 127.0.0.1 port " + std::to_string(closedPort) + ": Connection refused\n");

    const Platform::SocketHandle listener = Platform::OpenStreamSocket();
    ASSERT_TRUE(Platform::BindSocket(listener, 0x7F000001, 0));
    ASSERT_TRUE(Platform::ListenOnSocket(listener, 8));
    uint16_t port = 0;
    ASSERT_TRUE(Platform::GetLocalPort(listener, port));
    KLYX::TCPClient* client = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(port), 0, 2000);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->IsConnected());
    const uint8_t byte = 7;
    EXPECT_TRUE(client->Send(&byte, 1));
    client->Close();
    Platform::CloseSocket(listener);
}

TEST(TCPConnectTimeout, UnansweredConnectReadsConnectionTimedOut)
{
    if (!std::getenv("LUMIVOLLEY_SHORT_CONNECT_TIMEOUT"))
        GTEST_SKIP() << "needs a private network namespace with short SYN retries";

    DroppingListener dropping;
    const uint16_t port = dropping.port;
    ASSERT_NE(port, 0);

    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(KLYX::TCPClient::Connect(SocketTestSupport::Loopback(port), 0), nullptr);
    EXPECT_EQ(log.Text(), "Failed to connect to 127.0.0.1 port " + std::to_string(port) + ": Connection timed out\n");
}

}  // namespace

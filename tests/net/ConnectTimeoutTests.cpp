// A connect that the peer never answers ends with the system's time-out and
// says so. The system waits minutes by default, so this runs only where the
// test command has shortened the SYN retries of a private network namespace
// (LUMIVOLLEY_SHORT_CONNECT_TIMEOUT set; the time-out is then a few seconds,
// still longer than the send time-out of a connection).
#include "NetTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/TCPClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace Platform = KLYX::Platform;

TEST(TCPConnectTimeout, UnansweredConnectReadsConnectionTimedOut)
{
    if (!std::getenv("LUMIVOLLEY_SHORT_CONNECT_TIMEOUT"))
        GTEST_SKIP() << "needs a private network namespace with short SYN retries";

    // A listener that never accepts: once its queue is full, the system drops
    // every further connection request unanswered.
    const Platform::SocketHandle listener = Platform::OpenStreamSocket();
    ASSERT_NE(listener, Platform::invalidSocket);
    ASSERT_TRUE(Platform::BindSocket(listener, 0x7F000001, 0));
    ASSERT_TRUE(Platform::ListenOnSocket(listener, 0));
    uint16_t port = 0;
    ASSERT_TRUE(Platform::GetLocalPort(listener, port));
    std::vector<Platform::SocketHandle> queued;
    for (int i = 0; i < 4; ++i) {
        const Platform::SocketHandle filler = Platform::OpenStreamSocket();
        Platform::SetBlocking(filler, false);
        Platform::ConnectSocket(filler, 0x7F000001, port);
        queued.push_back(filler);
    }

    TestSupport::ErrorLogCapture log;
    EXPECT_EQ(KLYX::TCPClient::Connect(NetTestSupport::Loopback(port), 0), nullptr);
    EXPECT_EQ(log.Text(), "Failed to connect to 127.0.0.1 port " + std::to_string(port) + ": Connection timed out\n");

    for (Platform::SocketHandle filler : queued)
        Platform::CloseSocket(filler);
    Platform::CloseSocket(listener);
}

}  // namespace

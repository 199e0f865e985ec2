// Connects that are started and then looked at, never waited on.
#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/PendingConnect.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using KLYX::NetAddress;
using KLYX::PendingConnect;
using KLYX::TCPClient;
using KLYX::TCPServer;
using SocketTestSupport::Loopback;
using SocketTestSupport::Pattern;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;
using State = PendingConnect::State;

// Checks until the attempt has ended, for at most the test deadline.
State CheckUntilSettled(PendingConnect& attempt)
{
    // If the deadline passes, the state is still Pending, and the caller's comparison fails with
    // that value instead of hanging.
    State state = State::Pending;
    WaitUntil([&] { return (state = attempt.Check()) != State::Pending; });
    return state;
}

// Accept gives null while no connection is waiting, so it is asked again until one arrives. The
// result is null after the deadline, and callers must check it.
TCPClient* AcceptWithin(TCPServer& server)
{
    TCPClient* accepted = nullptr;
    WaitUntil([&] { return (accepted = server.Accept()) != nullptr; });
    return accepted;
}

// Receives until `count` bytes have come, for at most the test deadline.
std::vector<uint8_t> ReceiveWithin(TCPClient& at, int32_t count)
{
    std::vector<uint8_t> got;
    // Any result other than 0 ends the wait, not just a full count. Callers compare the bytes
    // themselves, which also shows a receive that ended early.
    WaitUntil([&] { return at.Receive(got, count) != 0; });
    return got;
}

// A loopback server and an attempt that has connected to it, not yet taken.
class ConnectedAttempt : public testing::TestWithParam<bool> {
protected:
    // The parameter is true for IPv6. An assertion or skip here keeps the test body from running,
    // but TearDown still runs, so it may find some of the pointers null.
    void SetUp() override
    {
        const bool ipv6 = GetParam();
        if (ipv6 && !SocketTestSupport::LoopbackHasIPv6())
            GTEST_SKIP() << "the loopback has no IPv6";
        const uint16_t port = SocketTestSupport::FreePort(true);
        ASSERT_NE(port, 0);
        // The listener is opened by port alone and has to serve both the IPv4 and the IPv6 run.
        server = TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        address = ipv6 ? SocketTestSupport::Loopback6(port) : Loopback(port);
        attempt = PendingConnect::Start(address);
        ASSERT_NE(attempt, nullptr) << log.Text();
        // The attempt can be Connected before the server accepts, because the system completes the
        // connection in the listen queue. That is why it is checked first and accepted after.
        ASSERT_EQ(CheckUntilSettled(*attempt), State::Connected) << log.Text();
        accepted = AcceptWithin(*server);
        ASSERT_NE(accepted, nullptr);
    }

    // Closes whatever the test still holds. A test that closes one of these itself must set the
    // pointer to null, or it would be closed twice.
    void TearDown() override
    {
        if (client)
            client->Close();
        if (attempt)
            attempt->Close();
        if (accepted)
            accepted->Close();
        if (server)
            server->Close();
        // Read after the closes, so a message logged while closing also fails the test.
        EXPECT_EQ(log.Text(), "");
    }

    // Being a member, the capture starts before SetUp and covers the whole test.
    ErrorLogCapture log;
    NetAddress address;
    TCPServer* server = nullptr;
    PendingConnect* attempt = nullptr;
    TCPClient* client = nullptr;
    TCPClient* accepted = nullptr;
};

TEST_P(ConnectedAttempt, GivesAConnectionThatCarriesBytesBothWays)
{
    client = attempt->TakeConnection();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->Remote().SameHost(address));
    EXPECT_EQ(client->Remote().port, address.port);
    EXPECT_NE(client->LocalPort(), 0);
    // The server sees the client's local port as the remote one, which proves that the two objects
    // are ends of the same connection.
    EXPECT_EQ(accepted->Remote().port, client->LocalPort());

    // Made as Connect makes it: a receive with nothing there returns at once.
    std::vector<uint8_t> nothing;
    // Starts at a value that differs from the expected 0, so a receive that never ran cannot pass.
    int32_t received = -1;
    {
        TestSupport::Runner receiving([&] { received = client->Receive(nothing, 0); });
        ASSERT_TRUE(receiving.FinishesWithin());
    }
    EXPECT_EQ(received, 0);

    // The two patterns, 1 to 32 and 100 to 131, share no value, so bytes that came back to their
    // sender would show.
    const std::vector<uint8_t> request = Pattern(32, 1);
    const std::vector<uint8_t> reply = Pattern(32, 100);
    ASSERT_TRUE(client->Send(request.data(), 32));
    EXPECT_EQ(ReceiveWithin(*accepted, 32), request);
    ASSERT_TRUE(accepted->Send(reply.data(), 32));
    EXPECT_EQ(ReceiveWithin(*client, 32), reply);
}

// The attempt is spent once its connection is taken: it stays Connected,
// gives nothing more, and closing it leaves the connection working.
TEST_P(ConnectedAttempt, IsSpentOnceTheConnectionIsTaken)
{
    client = attempt->TakeConnection();
    ASSERT_NE(client, nullptr);
    // A second take gives null rather than the same connection again, so two callers cannot both
    // own it.
    EXPECT_EQ(attempt->TakeConnection(), nullptr);
    EXPECT_EQ(attempt->Check(), State::Connected);
    attempt->Close();
    // Keeps TearDown from closing the attempt again.
    attempt = nullptr;

    const std::vector<uint8_t> bytes = Pattern(8, 40);
    ASSERT_TRUE(client->Send(bytes.data(), 8));
    EXPECT_EQ(ReceiveWithin(*accepted, 8), bytes);
    EXPECT_TRUE(client->IsConnected());
}

// A connection nobody took ends with the attempt: the server's end sees it go.
TEST_P(ConnectedAttempt, CloseWithoutTakingEndsTheConnection)
{
    attempt->Close();
    attempt = nullptr;
    // The close reaches the other end a little later, so the server's side is asked until it
    // notices.
    EXPECT_TRUE(WaitUntil([&] { return !accepted->IsConnected(); }));
}

// Runs each test of the fixture twice and puts the family in the test name, so a failure shows
// which one it was.
INSTANTIATE_TEST_SUITE_P(OnEitherFamily, ConnectedAttempt, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "IPv6" : "IPv4"; });

TEST(PendingConnect, ARefusedConnectFailsWithTheReasonLoggedOnce)
{
    // The port was just released and has no listener, so the loopback refuses the connection.
    const uint16_t closedPort = SocketTestSupport::FreePort(true);
    ASSERT_NE(closedPort, 0);
    ErrorLogCapture log;
    PendingConnect* attempt = PendingConnect::Start(Loopback(closedPort));
    ASSERT_NE(attempt, nullptr) << log.Text();
    EXPECT_EQ(CheckUntilSettled(*attempt), State::Failed);
    const std::string expected =
        "Failed to connect to 127.0.0.1 port " + std::to_string(closedPort) + ": Connection refused\n";
    EXPECT_EQ(log.Text(), expected);
    // Asking again, or trying to take a connection, keeps the state Failed and must not repeat the
    // message. That matters to a caller that checks regularly.
    EXPECT_EQ(attempt->Check(), State::Failed);
    EXPECT_EQ(attempt->TakeConnection(), nullptr);
    EXPECT_EQ(log.Text(), expected);
    EXPECT_EQ(attempt->Address().port, closedPort);
    attempt->Close();
}

TEST(PendingConnect, AQuietAttemptFailsWithoutALine)
{
    const uint16_t closedPort = SocketTestSupport::FreePort(true);
    ASSERT_NE(closedPort, 0);
    ErrorLogCapture log;
    PendingConnect* attempt = PendingConnect::Start(Loopback(closedPort));
    ASSERT_NE(attempt, nullptr) << log.Text();
    // Turned off before the first Check, so the failure found there adds no line. The state still
    // becomes Failed.
    attempt->LogFailures(false);
    EXPECT_EQ(CheckUntilSettled(*attempt), State::Failed);
    EXPECT_EQ(attempt->Check(), State::Failed);
    attempt->Close();
    EXPECT_EQ(log.Text(), "");
}

// A peer that drops the request keeps the attempt pending: there is nothing
// to take, and closing it returns at once, with no message.
TEST(PendingConnect, APendingAttemptGivesNothingAndClosesAtOnce)
{
    // Declared before the attempt, so the full queue is in place when the connect starts and stays
    // until the test ends.
    SocketTestSupport::DroppingListener silent;
    ASSERT_NE(silent.port, 0);
    ErrorLogCapture log;
    PendingConnect* attempt = PendingConnect::Start(Loopback(silent.port));
    ASSERT_NE(attempt, nullptr) << log.Text();
    // Twenty looks at least a millisecond apart give a wrong Failed or Connected time to appear.
    for (int look = 0; look < 20; ++look) {
        ASSERT_EQ(attempt->Check(), State::Pending);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(attempt->TakeConnection(), nullptr);
    {
        // Run under a time limit, since a close that waited for the peer's answer would not end
        // soon.
        TestSupport::Runner closing([attempt] { attempt->Close(); });
        EXPECT_TRUE(closing.FinishesWithin());
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(PendingConnect, UnusableAddressesGiveNoAttempt)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    const std::string portText = std::to_string(port);
    // These are refused by Start itself, with null and one message, so there is no attempt to
    // check or close. Port 0 is refused for both families alike. The other two cases use a real
    // port, so only the unspecified address can be the reason.
    const struct {
        NetAddress address;
        std::string message;
    } cases[] = {
        {Loopback(0), "Cannot connect to port 0.\n"},
        {SocketTestSupport::Loopback6(0), "Cannot connect to port 0.\n"},
        {NetAddress("0.0.0.0", port), "Failed to connect to 0.0.0.0 port " + portText + ": Address not available\n"},
        {NetAddress("::", port), "Failed to connect to :: port " + portText + ": Address not available\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.message);
        ErrorLogCapture log;
        EXPECT_EQ(PendingConnect::Start(entry.address), nullptr);
        EXPECT_EQ(log.Text(), entry.message);
    }
}

}  // namespace

#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using KLYX::TCPClient;
using KLYX::TCPServer;
using SocketTestSupport::Loopback;
using SocketTestSupport::Pattern;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;

// A server on a free loopback port with one client connected and accepted.
class TCPConnection : public testing::Test {
protected:
    void SetUp() override
    {
        port = SocketTestSupport::FreePort(true);
        ASSERT_NE(port, 0);
        server = TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        client = TCPClient::Connect(Loopback(port), 0);
        ASSERT_NE(client, nullptr);
        ASSERT_TRUE(WaitUntil([this] { return (accepted = server->Accept()) != nullptr; }));
    }

    void TearDown() override
    {
        if (client)
            client->Close();
        if (accepted)
            accepted->Close();
        if (server)
            server->Close();
    }

    // Calls Receive until it hands out something or the deadline passes.
    int32_t ReceiveWithin(TCPClient* at, std::vector<uint8_t>& out, int32_t wanted)
    {
        int32_t count = 0;
        WaitUntil([&] { return (count = at->Receive(out, wanted)) != 0; });
        return count;
    }

    uint16_t port = 0;
    TCPServer* server = nullptr;
    TCPClient* client = nullptr;
    TCPClient* accepted = nullptr;
};

TEST_F(TCPConnection, BothEndsKnowTheirAddresses)
{
    EXPECT_EQ(server->Port(), port);
    EXPECT_EQ(client->Remote().GetIPAndPortText(), "127.0.0.1:" + std::to_string(port));
    EXPECT_NE(client->LocalPort(), 0);
    EXPECT_EQ(accepted->Remote().GetIPText(), "127.0.0.1");
    EXPECT_EQ(accepted->Remote().port, client->LocalPort());
    EXPECT_EQ(accepted->LocalPort(), port);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(accepted->IsConnected());
}

TEST_F(TCPConnection, ExactRecordTravelsBothWays)
{
    const std::vector<uint8_t> request = Pattern(32, 1);
    const std::vector<uint8_t> reply = Pattern(32, 100);
    ASSERT_TRUE(client->Send(request.data(), 32));
    std::vector<uint8_t> got;
    ASSERT_EQ(ReceiveWithin(accepted, got, 32), 32);
    EXPECT_EQ(got, request);

    ASSERT_TRUE(accepted->Send(reply.data(), 32));
    got.clear();
    ASSERT_EQ(ReceiveWithin(client, got, 32), 32);
    EXPECT_EQ(got, reply);
}

TEST_F(TCPConnection, PartialRecordWaitsForTheRest)
{
    const std::vector<uint8_t> record = Pattern(32, 7);
    ASSERT_TRUE(client->Send(record.data(), 31));
    std::vector<uint8_t> got;
    for (int call = 0; call < 20; ++call) {
        ASSERT_EQ(accepted->Receive(got, 32), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(got.empty());

    ASSERT_TRUE(client->Send(record.data() + 31, 1));
    ASSERT_EQ(ReceiveWithin(accepted, got, 32), 32);
    EXPECT_EQ(got, record);
}

TEST_F(TCPConnection, OverfullBufferHandsOutRecordsInOrder)
{
    const std::vector<uint8_t> records = Pattern(64, 10);
    ASSERT_TRUE(client->Send(records.data(), 64));
    std::vector<uint8_t> got;
    ASSERT_EQ(ReceiveWithin(accepted, got, 32), 32);
    ASSERT_EQ(ReceiveWithin(accepted, got, 32), 32);
    EXPECT_EQ(got, records);
}

TEST_F(TCPConnection, RemainderShorterThanARecordStaysBuffered)
{
    const std::vector<uint8_t> bytes = Pattern(40, 20);
    ASSERT_TRUE(client->Send(bytes.data(), 40));
    std::vector<uint8_t> got;
    ASSERT_EQ(ReceiveWithin(accepted, got, 32), 32);
    EXPECT_EQ(accepted->Receive(got, 32), 0);
    EXPECT_EQ(got.size(), 32u);
    EXPECT_EQ(accepted->Receive(got, 8), 8);
    EXPECT_EQ(got, bytes);
}

TEST_F(TCPConnection, WantedZeroAppendsEverythingInOrder)
{
    std::vector<uint8_t> got = {0xEE};
    const std::vector<uint8_t> first = Pattern(5, 1);
    const std::vector<uint8_t> second = Pattern(7, 50);
    ASSERT_TRUE(client->Send(first.data(), 5));
    ASSERT_EQ(ReceiveWithin(accepted, got, 0), 5);
    ASSERT_TRUE(client->Send(second.data(), 7));
    ASSERT_EQ(ReceiveWithin(accepted, got, 0), 7);

    std::vector<uint8_t> expected = {0xEE};
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(accepted->Receive(got, 0), 0);
}

TEST_F(TCPConnection, DataSentBeforeTheCloseIsStillHandedOut)
{
    const std::vector<uint8_t> bytes = Pattern(10, 30);
    ASSERT_TRUE(client->Send(bytes.data(), 10));
    client->Close();
    client = nullptr;

    std::vector<uint8_t> got;
    ASSERT_EQ(ReceiveWithin(accepted, got, 4), 4);
    EXPECT_EQ(ReceiveWithin(accepted, got, 0), 6);
    EXPECT_EQ(got, bytes);

    EXPECT_TRUE(WaitUntil([this] { return !accepted->IsConnected(); }));
    std::vector<uint8_t> after;
    EXPECT_EQ(accepted->Receive(after, 0), 0);
    EXPECT_TRUE(after.empty());

    ErrorLogCapture log;
    EXPECT_FALSE(accepted->Send(bytes.data(), 10));
    EXPECT_EQ(log.Text(), "");
}

// Records drained one at a time while the sender keeps the connection full:
// all arrive in order, and the connection never holds more than one read.
TEST_F(TCPConnection, BacklogDrainedRecordByRecordKeepsTheBufferSmall)
{
    const std::vector<uint8_t> stream = Pattern(4u << 20, 3);
    bool sent = false;
    TestSupport::Runner sender([&] { sent = client->Send(stream.data(), static_cast<int32_t>(stream.size())); });
    std::vector<uint8_t> got;
    size_t largestBuffered = 0;
    WaitUntil([&] {
        while (accepted->Receive(got, 32) == 32)
            largestBuffered = std::max(largestBuffered, accepted->Buffered());
        return got.size() >= stream.size();
    });
    ASSERT_TRUE(sender.FinishesWithin());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(got == stream);
    EXPECT_LT(largestBuffered, 32u + 32768u);
}

// A caller that waits for a longer run than the connection may hold gets no
// bytes; the connection is dropped with a message once the buffer is full.
TEST_F(TCPConnection, RunLongerThanTheBufferLimitLosesTheConnection)
{
    const size_t limit = TCPClient::receiveBufferLimit;
    const std::vector<uint8_t> stream = Pattern(limit + 65536, 9);
    TestSupport::Runner sender([&] { client->Send(stream.data(), static_cast<int32_t>(stream.size())); });
    ErrorLogCapture log;
    std::vector<uint8_t> got;
    EXPECT_TRUE(WaitUntil([&] {
        accepted->Receive(got, static_cast<int32_t>(limit + 1));
        return !accepted->IsConnected();
    }));
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(log.Text(), "Dropped the connection to 127.0.0.1:" + std::to_string(accepted->Remote().port) +
                              ": it sent more than 1048576 bytes that were not taken.\n");
    EXPECT_EQ(accepted->Receive(got, 0), 0);
    accepted->Close();
    accepted = nullptr;
    ASSERT_TRUE(sender.FinishesWithin());
}

// The peer sends all along and reads until the goodbye comes, so the closing
// end always has bytes nobody read. The goodbye still arrives whole and the
// peer sees an orderly end of the stream, not a reset; the close itself ends
// when the peer closes, long before its linger time.
TEST_F(TCPConnection, CloseAfterSendingDeliversTheLastBytesBeforeAnOrderlyEnd)
{
    const std::vector<uint8_t> chatter = Pattern(1024, 5);
    ASSERT_TRUE(accepted->Send(chatter.data(), static_cast<int32_t>(chatter.size())));
    const std::string goodbye = "bye";
    ASSERT_TRUE(client->Send(goodbye.data(), static_cast<int32_t>(goodbye.size())));
    TCPClient* leaving = client;
    client = nullptr;
    // Longer than any wait here: only the peer's close can end it in time.
    const uint32_t lingerMilliseconds = 20000;
    TestSupport::Runner closing([leaving] { leaving->CloseAfterSending(lingerMilliseconds); });

    ErrorLogCapture log;
    std::vector<uint8_t> got;
    EXPECT_TRUE(WaitUntil([&] {
        accepted->SendWithoutWaiting(chatter.data(), static_cast<int32_t>(chatter.size()));
        accepted->Receive(got, 0);
        return got.size() >= goodbye.size();
    }));
    EXPECT_EQ(std::string(got.begin(), got.end()), goodbye);
    // The closing end goes on reading after the goodbye: more than the
    // system's buffers hold goes through.
    const std::vector<uint8_t> more(16u << 20, 0x5A);
    EXPECT_TRUE(accepted->Send(more.data(), static_cast<int32_t>(more.size())));
    EXPECT_TRUE(WaitUntil([&] { return !accepted->IsConnected(); }));
    // A receive that met the end of the stream leaves no error; a reset would.
    EXPECT_EQ(KLYX::Platform::LastSocketError(), KLYX::Platform::SocketError::none);
    EXPECT_EQ(log.Text(), "");

    accepted->Close();
    accepted = nullptr;
    EXPECT_TRUE(closing.FinishesWithin());
}

// A peer that never closes, silent or sending all along, holds the close for
// the linger time at most.
TEST_F(TCPConnection, CloseAfterSendingGivesUpOnAPeerThatNeverCloses)
{
    const std::vector<uint8_t> chatter = Pattern(1024, 9);
    const struct {
        bool peerSends;
        uint32_t lingerMilliseconds;
    } cases[] = {{false, 0}, {false, 200}, {true, 200}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(testing::Message() << "peer sends " << entry.peerSends << ", linger "
                                        << entry.lingerMilliseconds);
        if (!client) {
            client = TCPClient::Connect(Loopback(port), 0);
            ASSERT_NE(client, nullptr);
            ASSERT_TRUE(WaitUntil([this] { return (accepted = server->Accept()) != nullptr; }));
        }
        TCPClient* leaving = client;
        client = nullptr;
        TestSupport::Runner closing([&] { leaving->CloseAfterSending(entry.lingerMilliseconds); });
        ErrorLogCapture log;  // the peer's sends may meet the reset of the close
        EXPECT_TRUE(WaitUntil([&] {
            if (entry.peerSends)
                accepted->SendWithoutWaiting(chatter.data(), static_cast<int32_t>(chatter.size()));
            return closing.Finished();
        }));
        // The connection is gone for the peer once the close is over.
        EXPECT_TRUE(WaitUntil([&] { return !accepted->IsConnected(); }));
        closing.Join();
        accepted->Close();
        accepted = nullptr;
    }
}

TEST_F(TCPConnection, AcceptWithNobodyWaitingGivesNothing)
{
    ErrorLogCapture log;
    EXPECT_EQ(server->Accept(), nullptr);
    EXPECT_EQ(log.Text(), "");
}

// The peer's buffers fill up and nothing drains them: the send time-out ends
// the send and the connection counts as lost.
TEST_F(TCPConnection, SendToAPeerThatStopsReadingFailsAndLosesTheConnection)
{
    const std::vector<uint8_t> large(64u << 20, 0x5A);
    ErrorLogCapture log;
    bool sent = true;
    {
        TestSupport::Runner sender([&] { sent = client->Send(large.data(), static_cast<int32_t>(large.size())); });
        ASSERT_TRUE(sender.FinishesWithin());
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(log.Text(), "TCP send failed: Connection timed out\n");
    EXPECT_FALSE(client->IsConnected());
}

TEST(TCPConnect, FailuresAreReported)
{
    const uint16_t closedPort = SocketTestSupport::FreePort(true);
    ASSERT_NE(closedPort, 0);
    const std::string port = std::to_string(closedPort);
    const struct {
        KLYX::NetAddress address;
        std::string message;
    } cases[] = {
        {Loopback(closedPort), "Failed to connect to 127.0.0.1 port " + port + ": Connection refused\n"},
        {KLYX::NetAddress("0.0.0.0", closedPort),
         "Failed to connect to 0.0.0.0 port " + port + ": Address not available\n"},
        {Loopback(0), "Cannot connect to port 0.\n"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.message);
        ErrorLogCapture log;
        EXPECT_EQ(TCPClient::Connect(entry.address, 0), nullptr);
        EXPECT_EQ(log.Text(), entry.message);
    }
}

TEST(TCPConnect, BindsTheLocalPortAskedFor)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    const uint16_t localPort = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    ASSERT_NE(localPort, 0);
    ASSERT_NE(port, localPort);
    TCPServer* server = TCPServer::Listen(port);
    ASSERT_NE(server, nullptr);
    TCPClient* client = TCPClient::Connect(Loopback(port), localPort);
    TCPClient* accepted = nullptr;
    if (client) {
        EXPECT_EQ(client->LocalPort(), localPort);
        EXPECT_TRUE(WaitUntil([&] { return (accepted = server->Accept()) != nullptr; }));
        if (accepted) {
            EXPECT_EQ(accepted->Remote().port, localPort);
        }
    }
    EXPECT_NE(client, nullptr);
    if (accepted)
        accepted->Close();
    if (client)
        client->Close();
    server->Close();
}

// The connection leaves from the address asked for, here ::1 to a server on
// ::1, and an address that is not this machine's is refused before any
// connect, with its text in the message.
TEST(TCPConnect, LeavesFromTheLocalAddressAskedFor)
{
    if (!SocketTestSupport::LoopbackHasIPv6())
        GTEST_SKIP() << "the loopback has no IPv6";
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    TCPServer* server = TCPServer::Listen(port);
    ASSERT_NE(server, nullptr);
    TCPClient* client = TCPClient::Connect(SocketTestSupport::Loopback6(port), SocketTestSupport::Loopback6(0), 5000);
    TCPClient* accepted = nullptr;
    EXPECT_NE(client, nullptr);
    if (client) {
        EXPECT_EQ(client->LocalIPText(), "::1");
        EXPECT_TRUE(WaitUntil([&] { return (accepted = server->Accept()) != nullptr; }));
        if (accepted) {
            EXPECT_EQ(accepted->Remote().GetIPText(), "::1");
            EXPECT_EQ(accepted->Remote().port, client->LocalPort());
            accepted->Close();
        }
        client->Close();
    }

    ErrorLogCapture log;
    const KLYX::NetAddress elsewhere("2001:db8::dead", 0);
    EXPECT_EQ(TCPClient::Connect(SocketTestSupport::Loopback6(port), elsewhere, 5000), nullptr);
    EXPECT_EQ(log.Text(), "Failed to bind to 2001:db8::dead port 0: Address not available\n");
    server->Close();
}

TEST(TCPListen, PortZeroIsRefused)
{
    ErrorLogCapture log;
    EXPECT_EQ(TCPServer::Listen(0), nullptr);
    EXPECT_EQ(log.Text(), "Cannot liston on port 0.\n");
}

// Whether a second listener may share the port depends on the system; either
// way the first one keeps serving and a refusal names the port.
TEST(TCPListen, SecondListenerLeavesTheFirstWorking)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    ASSERT_NE(port, 0);
    TCPServer* first = TCPServer::Listen(port);
    ASSERT_NE(first, nullptr);

    ErrorLogCapture log;
    TCPServer* second = TCPServer::Listen(port);
    if (second) {
        second->Close();
    } else {
        EXPECT_EQ(log.Text().rfind("Failed to bind to port " + std::to_string(port) + ": ", 0), 0u) << log.Text();
    }

    TCPClient* client = TCPClient::Connect(Loopback(port), 0);
    EXPECT_NE(client, nullptr);
    if (client)
        client->Close();
    first->Close();
}

}  // namespace

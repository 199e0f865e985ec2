/*
 * Exercises UDPClient over loopback: binding to a given or a system-chosen port, sending,
 * non-blocking receiving, and how a connected socket learns that its peer's port is closed. The
 * fixture gives each of its tests two fresh sockets, and a test addresses one through the port
 * number the other reports. Because a receive returns at once when nothing is there, tests that
 * expect data poll it through WaitUntil, while those that expect none call it directly. Expected
 * log output is compared through an ErrorLogCapture that must exist before the call that may write
 * to it.
 */
#include "SocketTestSupport.h"
#include "base/ThreadTestSupport.h"
#include "klyx/net/UDPClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using KLYX::NetAddress;
using KLYX::UDPClient;
using SocketTestSupport::Loopback;
using SocketTestSupport::Pattern;
using TestSupport::ErrorLogCapture;
using TestSupport::WaitUntil;

// Two sockets on ports the system chose.
class UDPPair : public testing::Test {
protected:
    void SetUp() override
    {
        sender = UDPClient::Create(0, false);
        ASSERT_NE(sender, nullptr);
        receiver = UDPClient::Create(0, false);
        ASSERT_NE(receiver, nullptr);
    }

    // Runs even when an ASSERT in SetUp stopped it halfway, so either pointer may still be null
    // here.
    void TearDown() override
    {
        if (sender)
            sender->Close();
        if (receiver)
            receiver->Close();
    }

    UDPClient* sender = nullptr;
    UDPClient* receiver = nullptr;
};

TEST_F(UDPPair, PortZeroBindsAChosenPort)
{
    EXPECT_NE(sender->Port(), 0);
    EXPECT_NE(receiver->Port(), 0);
    EXPECT_NE(sender->Port(), receiver->Port());
}

TEST_F(UDPPair, DatagramsArriveInOrderWithTheirSender)
{
    const std::vector<uint8_t> first = Pattern(3, 1);
    const std::vector<uint8_t> second = Pattern(1000, 9);
    ASSERT_TRUE(sender->Send(Loopback(receiver->Port()), first.data(), 3));
    ASSERT_TRUE(sender->Send(Loopback(receiver->Port()), second.data(), 1000));

    std::vector<uint8_t> got;
    NetAddress from;
    ASSERT_TRUE(WaitUntil([&] { return receiver->Receive(got, &from); }));
    EXPECT_EQ(got, first);
    EXPECT_EQ(from.GetIPAndPortText(), "127.0.0.1:" + std::to_string(sender->Port()));
    // The buffer is deliberately not cleared: each receive takes one datagram and appends it, so 3
    // bytes grow to 1003. The sender argument is left out to cover its default.
    ASSERT_TRUE(WaitUntil([&] { return receiver->Receive(got); }));

    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(got, expected);
}

TEST_F(UDPPair, NothingWaitingLeavesEverythingAlone)
{
    ErrorLogCapture log;
    std::vector<uint8_t> got = {1, 2};
    // A recognisable address and two bytes already in the buffer would show any write made by a
    // receive that returns false.
    NetAddress from("10.9.8.7:65");
    EXPECT_FALSE(receiver->Receive(got, &from));
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(from.GetIPAndPortText(), "10.9.8.7:65");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(UDPPair, EmptyDatagramCountsAsFailed)
{
    ErrorLogCapture log;
    const uint8_t nothing = 0;
    // The pointer is valid, so the zero length alone makes the send fail.
    EXPECT_FALSE(sender->Send(Loopback(receiver->Port()), &nothing, 0));
    EXPECT_EQ(log.Text().rfind("UDP send failed: ", 0), 0u) << log.Text();
    EXPECT_EQ(log.Text().back(), '\n');
}

// A connected socket hears that nothing listens at the peer's port; one that
// is not connected, or whose peer answers, does not count that as a refusal.
TEST_F(UDPPair, AClosedPortAtTheConnectedPeerIsARefusal)
{
    const uint16_t closedPort = SocketTestSupport::FreePort(false);
    ASSERT_NE(closedPort, 0);
    const uint8_t byte = 1;
    std::vector<uint8_t> out;

    ASSERT_TRUE(sender->ConnectTo(Loopback(closedPort)));
    ASSERT_TRUE(sender->Send(Loopback(closedPort), &byte, 1));
    // Windows tells it as Linux does; Wine, which runs the Windows build's
    // tests, does not pass the ICMP message on.
    if (!std::getenv("WINEPREFIX")) {
        // The refusal arrives some time after the send succeeded, and a receive has to run before
        // PeerRefused is asked, hence the order inside the polled condition.
        EXPECT_TRUE(WaitUntil([&] { return !sender->Receive(out) && sender->PeerRefused(); }));
        EXPECT_TRUE(out.empty());
    }

    ASSERT_TRUE(receiver->ConnectTo(Loopback(sender->Port())));
    // Connecting again replaces the closed port as the peer. Both ends must name each other, since
    // a connected UDP socket takes datagrams from its peer only.
    ASSERT_TRUE(sender->ConnectTo(Loopback(receiver->Port())));
    ASSERT_TRUE(sender->Send(Loopback(receiver->Port()), &byte, 1));
    EXPECT_TRUE(WaitUntil([&] { return receiver->Receive(out); }));
    EXPECT_FALSE(receiver->PeerRefused());
    // The queue is empty again, and this false must not be mistaken for a refusal.
    EXPECT_FALSE(receiver->Receive(out));
    EXPECT_FALSE(receiver->PeerRefused());
}

TEST(UDPCreate, BindsTheRequestedPortWithBroadcast)
{
    const uint16_t port = SocketTestSupport::FreePort(false);
    ASSERT_NE(port, 0);
    ErrorLogCapture log;
    UDPClient* client = UDPClient::Create(port, true);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Port(), port);
    client->Close();
    UDPClient* chosen = UDPClient::Create(0, true);
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen->Port(), 0);
    chosen->Close();
    EXPECT_EQ(log.Text(), "");
}

}  // namespace

// How the wait for a router's reply judges the bytes that have arrived: a
// peer on loopback sends a description whole or in very many small pieces,
// and a counting rule shows how often the wait asked whether it is complete.
#include "GatewayTestSupport.h"
#include "base/ThreadTestSupport.h"

#include "klyx/net/TCPClient.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace Platform = KLYX::Platform;
using namespace std::chrono_literals;
using SocketTestSupport::loopback;

// The program's end of a loopback connection as a TCPClient; the peer's end
// sends every write at once.
class LoopbackPeer {
public:
    LoopbackPeer() : listener(Platform::OpenStreamSocket())
    {
        uint16_t port = 0;
        Platform::BindSocket(listener, loopback, 0);
        Platform::ListenOnSocket(listener, 1);
        Platform::GetLocalPort(listener, port);
        client = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(port), 0, 2000);
        uint32_t peerIp = 0;
        uint16_t peerPort = 0;
        if (client)
            peer = Platform::AcceptSocket(listener, peerIp, peerPort);
        Platform::SetNoDelay(peer, true);
        // A program that stops reading cannot hold the peer's thread.
        Platform::SetSendTimeout(peer, 2000);
    }
    ~LoopbackPeer()
    {
        if (client)
            client->Close();
        HangUp();
        Platform::CloseSocket(listener);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Connected() const { return client && peer != Platform::invalidSocket; }
    KLYX::TCPClient& Client() { return *client; }

    void Send(std::string_view bytes)
    {
        Platform::SendOnSocket(peer, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    void HangUp()
    {
        if (peer != Platform::invalidSocket)
            Platform::CloseSocket(peer);
        peer = Platform::invalidSocket;
    }

private:
    Platform::SocketHandle listener;
    Platform::SocketHandle peer = Platform::invalidSocket;
    KLYX::TCPClient* client = nullptr;
};

const char* Named(KLYX::ReplyEnd end)
{
    switch (end) {
    case KLYX::ReplyEnd::Complete:
        return "complete";
    case KLYX::ReplyEnd::Closed:
        return "closed";
    case KLYX::ReplyEnd::TimedOut:
        return "timed out";
    case KLYX::ReplyEnd::Capped:
        return "capped";
    }
    return "";
}

// A description of about the given size that is complete only once its last
// byte has arrived.
std::string Description(size_t size)
{
    const std::string start = "HTTP/1.1 200 OK\r\nCONTENT-TYPE: text/xml\r\n\r\n<root>";
    const std::string end = "</root>";
    return start + std::string(size - std::min(size, start.size() + end.size()), 'x') + end;
}

// The real completion rule, counting how often it is asked.
struct CountedRule {
    size_t looks = 0;
    bool operator()(std::string_view reply)
    {
        ++looks;
        return KLYX::DescriptionIsComplete(reply);
    }
};

// The most looks that growth alone can cause on the way to `total` bytes:
// each needs the reply grown by an eighth of what was judged before.
size_t MostGrowthLooks(size_t total)
{
    size_t looks = 0;
    for (size_t judged = 1; judged < total; judged += std::max<size_t>(1, judged / KLYX::completionLookGrowth))
        ++looks;
    return looks + 1;
}

TEST(GatewayReply, ReplyInOnePieceIsJudgedOnceAsItArrives)
{
    LoopbackPeer connection;
    ASSERT_TRUE(connection.Connected());
    const std::string description = Description(2000);
    connection.Send(description);
    std::vector<uint8_t> reply;
    CountedRule rule;
    EXPECT_STREQ(Named(KLYX::ReceiveGatewayReply(connection.Client(), reply, KLYX::RouterDeadline::In(10.0), std::ref(rule))), "complete");
    EXPECT_EQ(KLYX::BytesOf(reply), description);
    EXPECT_EQ(rule.looks, 1u);
}

// Judged after every piece, a large reply in small pieces costs work in the
// square of its length. It is judged only as it grows by an eighth, or when
// some time has passed, and still seen complete; the last piece is judged
// even when the peer hangs up right after it.
TEST(GatewayReply, TrickledReplyIsJudgedAsItGrowsNotOncePerPiece)
{
    constexpr size_t pieceSize = 128;
    constexpr size_t pieces = 2048;
    const std::string description = Description(pieceSize * pieces);
    const struct {
        bool hangsUp;
        const char* name;
    } cases[] = {{false, "stays connected"}, {true, "hangs up after the last piece"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        LoopbackPeer connection;
        ASSERT_TRUE(connection.Connected());
        std::vector<uint8_t> reply;
        CountedRule rule;
        KLYX::ReplyEnd end = KLYX::ReplyEnd::TimedOut;
        const auto start = std::chrono::steady_clock::now();
        {
            TestSupport::Runner trickle([&] {
                for (size_t at = 0; at < description.size(); at += pieceSize) {
                    connection.Send(std::string_view(description).substr(at, pieceSize));
                    Platform::SleepMilliseconds(1);
                }
                if (entry.hangsUp)
                    connection.HangUp();
            });
            end = KLYX::ReceiveGatewayReply(connection.Client(), reply, KLYX::RouterDeadline::In(30.0), std::ref(rule));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "A reply of " << description.size() << " bytes in " << pieces << " pieces (" << entry.name
                  << ") was judged " << rule.looks << " times in " << seconds << " s\n";
        EXPECT_STREQ(Named(end), "complete");
        EXPECT_EQ(reply.size(), description.size());
        EXPECT_TRUE(KLYX::BytesOf(reply) == description);
        // Growth, the time rule, and the look before giving up.
        const size_t mostLooks =
            MostGrowthLooks(description.size()) + static_cast<size_t>(seconds / KLYX::completionLookSeconds) + 2;
        EXPECT_LE(rule.looks, mostLooks);
    }
}

}  // namespace

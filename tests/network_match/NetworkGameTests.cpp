// The network match against a scripted peer on the loopback interface.
#include "base/ThreadTestSupport.h"
#include "game/match/Match.h"
#include "game/network/NetworkGame.h"
#include "game/network/StateRecordWire.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "sockets/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace Platform = KLYX::Platform;

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

std::vector<uint8_t> NameBytes(const std::string& name)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(static_cast<uint8_t>(name.size()));
    for (char c : name)
        bytes.push_back(static_cast<uint8_t>(c));
    return bytes;
}

// This instance's connection, joined on loopback to a peer the test
// scripts byte by byte.
class NetworkGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        KLYX::FrameworkInit();

        const uint16_t peerPort = SocketTestSupport::FreePort(true);
        server = KLYX::TCPServer::Listen(peerPort);
        ASSERT_NE(server, nullptr);
        network.connection = KLYX::TCPClient::Connect(KLYX::NetAddress(PeerHost(), peerPort), 0);
        ASSERT_NE(network.connection, nullptr);
        for (int i = 0; i < 2000 && !peer; ++i) {
            peer = server->Accept();
            if (!peer)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(peer, nullptr);
    }

    // Where the peer listens: the loopback of one family.
    virtual std::string PeerHost() const { return "127.0.0.1"; }

    void TearDown() override
    {
        CloseGameConnection(network);
        if (peer)
            peer->Close();
        if (server)
            server->Close();
        KLYX::FrameworkShutdown();
    }

    void PeerSends(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(peer->Send(bytes.data(), static_cast<int32_t>(bytes.size())));
    }

    // Everything the peer has received once `count` bytes are there (bounded wait).
    std::vector<uint8_t> PeerReceives(size_t count)
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 5000 && bytes.size() < count; ++i) {
            if (peer->Receive(bytes, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return bytes;
    }

    void PeerVanishes()
    {
        peer->Close();
        peer = nullptr;
    }

    bool Handshake(NetworkRole role, const std::string& name = "Ann")
    {
        return ExchangeInitialInformation(network, match, role, name, console);
    }

    // One frame's exchange, as the frame loop runs it.
    bool Exchange(bool forceSend, bool receive) { return ExchangeState(network, match, scene, forceSend, receive); }

    NetworkGame network;
    MatchState match;
    Scene scene;
    KLYX::TCPServer* server = nullptr;
    KLYX::TCPClient* peer = nullptr;
    std::ostringstream console;
};

TEST_F(NetworkGameTest, HandshakeSendsVersionAndNameAndTakesTheListenerRole)
{
    PeerSends(Bytes({1, 0}));
    PeerSends(NameBytes("Bob"));
    ASSERT_TRUE(Handshake(NetworkRole::Listener));

    EXPECT_EQ(PeerReceives(6), Bytes({1, 0, 3, 'A', 'n', 'n'}));
    EXPECT_TRUE(network.ready);
    EXPECT_TRUE(match.controlsLeft);
    EXPECT_FALSE(match.controlsRight);
    EXPECT_EQ(match.leftPlayerName, "Ann");
    EXPECT_EQ(match.rightPlayerName, "Bob");
    EXPECT_TRUE(match.ballAuthority);
    EXPECT_TRUE(match.isHost);
    EXPECT_EQ(console.str(), "Exchanging protocol...\nExchanging name...\nDone exchanging initial information.\n");
}

TEST_F(NetworkGameTest, ConnectorPlaysRightAndLeavesTheBallToTheHost)
{
    const std::string longest(30, 'z');
    PeerSends(Bytes({1, 0}));
    PeerSends(NameBytes(longest));
    ASSERT_TRUE(Handshake(NetworkRole::Connector, longest));

    std::vector<uint8_t> expected = Bytes({1, 0});
    std::vector<uint8_t> name = NameBytes(longest);
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(PeerReceives(33), expected);
    EXPECT_FALSE(match.controlsLeft);
    EXPECT_TRUE(match.controlsRight);
    EXPECT_EQ(match.leftPlayerName, longest);
    EXPECT_EQ(match.rightPlayerName, longest);
    EXPECT_FALSE(match.ballAuthority);
    EXPECT_FALSE(match.isHost);
}

// The name that the title and the console's score lines show.
TEST_F(NetworkGameTest, PeerNameIsShownWithoutControlOrFormatCharacters)
{
    PeerSends(Bytes({1, 0}));
    // An escape sequence, DEL, a newline, and a right-to-left override.
    PeerSends(NameBytes("B\x1b[2Jb\x7f\n\xe2\x80\xae" "9 : 0"));
    ASSERT_TRUE(Handshake(NetworkRole::Listener));
    EXPECT_EQ(match.rightPlayerName, "B?[2Jb???9 : 0");
}

struct HandshakeFailure {
    const char* what;
    std::vector<uint8_t> peerBytes;
    bool peerVanishes;
    const char* expectedConsole;
    bool connectionClosed;
};

class HandshakeFailureTest : public NetworkGameTest, public testing::WithParamInterface<HandshakeFailure> {};

TEST_P(HandshakeFailureTest, EndsTheSetUpWithItsMessage)
{
    const HandshakeFailure& c = GetParam();
    network.handshakeTimeLimit = 0.5;
    if (!c.peerBytes.empty())
        PeerSends(c.peerBytes);
    if (c.peerVanishes)
        PeerVanishes();

    EXPECT_FALSE(Handshake(NetworkRole::Listener)) << c.what;
    EXPECT_EQ(console.str(), c.expectedConsole) << c.what;
    EXPECT_FALSE(network.ready);
    EXPECT_EQ(network.connection == nullptr, c.connectionClosed) << c.what;
    EXPECT_EQ(match.rightPlayerName, "Off the left side");  // no roles taken
}

INSTANTIATE_TEST_SUITE_P(
    Peers, HandshakeFailureTest,
    testing::Values(
        HandshakeFailure{"version 2", Bytes({2, 0}), false,
                         "Exchanging protocol...\nNot able to play with remote side because they are using protocol "
                         "version 2 but we are using protocol version 1\n",
                         true},
        HandshakeFailure{"name length 0", Bytes({1, 0, 0}), false,
                         "Exchanging protocol...\nExchanging name...\nOther side sent a bad name length.\n", false},
        HandshakeFailure{"name length 31", Bytes({1, 0, 31}), false,
                         "Exchanging protocol...\nExchanging name...\nOther side sent a bad name length.\n", false},
        HandshakeFailure{"silent peer", {}, false,
                         "Exchanging protocol...\nThe other player did not answer in time.\nLost connection "
                         "exchanging protocol version.\n",
                         false},
        HandshakeFailure{"peer silent after its version", Bytes({1, 0}), false,
                         "Exchanging protocol...\nExchanging name...\nThe other player did not answer in time.\n", false},
        HandshakeFailure{"peer gone before its version", {}, true,
                         "Exchanging protocol...\nLost connection exchanging protocol version.\n", false},
        HandshakeFailure{"peer gone before its name length", Bytes({1, 0}), true,
                         "Exchanging protocol...\nExchanging name...\n", false},
        HandshakeFailure{"peer gone in the middle of its name", Bytes({1, 0, 5, 'A', 'b'}), true,
                         "Exchanging protocol...\nExchanging name...\n", false}));

// A guest of an earlier match that comes back to a listener waiting for a
// new one is no player: no complaint about its version, and the listener may
// go on waiting.
TEST_F(NetworkGameTest, ReturningGuestOfAnEarlierMatchIsNoPlayer)
{
    PeerSends(Bytes({'L', 'V', 'R', 'S', 3}));
    EXPECT_FALSE(Handshake(NetworkRole::Listener));
    EXPECT_TRUE(network.strayReturn);
    EXPECT_EQ(console.str(), "Exchanging protocol...\n");
    EXPECT_FALSE(network.ready);
}

class StateExchangeTest : public NetworkGameTest {
protected:
    // A handshake as the connecting side: the peer plays left and owns the ball.
    void SetUp() override
    {
        NetworkGameTest::SetUp();
        if (HasFatalFailure())
            return;
        PeerSends(Bytes({1, 0}));
        PeerSends(NameBytes("Bob"));
        ASSERT_TRUE(Handshake(NetworkRole::Connector));
        PeerReceives(6);
        match.stage = Playing;
    }

    static std::vector<uint8_t> Encoded(float leftPaddleY, int32_t stage)
    {
        StateRecord record;
        record.ownerFlag = 1;
        record.stage = stage;
        record.leftPaddleY = leftPaddleY;
        std::vector<uint8_t> bytes(stateRecordSize);
        EncodeStateRecord(record, bytes.data());
        return bytes;
    }

    // Lets the bytes cross the loopback before the frame looks for them.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
};

TEST_F(StateExchangeTest, AppliesEveryWholeRecordInArrivalOrder)
{
    std::vector<uint8_t> three;
    for (float y : {1.0f, 2.0f, 3.0f}) {
        std::vector<uint8_t> record = Encoded(y, Playing);
        three.insert(three.end(), record.begin(), record.end());
    }
    PeerSends(three);
    Settle();
    EXPECT_TRUE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 3.0f);
    EXPECT_EQ(match.remoteStage, Playing);
    EXPECT_TRUE(match.remoteAuthority);
}

TEST_F(StateExchangeTest, PartialRecordWaitsForTheRest)
{
    std::vector<uint8_t> first = Encoded(1.5f, Playing);
    std::vector<uint8_t> second = Encoded(2.5f, EndWait);
    std::vector<uint8_t> forty = first;
    forty.insert(forty.end(), second.begin(), second.begin() + 8);
    PeerSends(forty);
    Settle();
    EXPECT_TRUE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 1.5f);
    EXPECT_EQ(match.remoteStage, Playing);

    PeerSends(std::vector<uint8_t>(second.begin() + 8, second.end()));
    Settle();
    EXPECT_TRUE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 2.5f);
    EXPECT_EQ(match.remoteStage, EndWait);
}

TEST_F(StateExchangeTest, ForcedRecordsLeaveAtOnce)
{
    Exchange(true, false);
    Exchange(true, false);  // a point right after a send still sends
    std::vector<uint8_t> sent = PeerReceives(2 * stateRecordSize);
    ASSERT_EQ(sent.size(), static_cast<size_t>(2 * stateRecordSize));
    StateRecord record = DecodeStateRecord(sent.data());
    EXPECT_EQ(record.stage, Playing);
    EXPECT_EQ(record.ownerFlag, 0u);
}

TEST_F(StateExchangeTest, RecordsLeaveAtMostThirtyTimesASecond)
{
    uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
    for (int frame = 0; frame < 200; ++frame) {
        Exchange(false, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double seconds = KLYX::ElapsedSeconds(start, false);
    Settle();
    std::vector<uint8_t> sent;
    peer->Receive(sent, 0);
    size_t records = sent.size() / stateRecordSize;
    EXPECT_EQ(sent.size() % stateRecordSize, 0u);
    EXPECT_GE(records, 1u);
    EXPECT_LE(records, static_cast<size_t>(seconds * 30.0) + 1);
}

TEST_F(StateExchangeTest, RecordsWithImpossibleNumbersAreIgnored)
{
    std::vector<uint8_t> bad = Encoded(std::nanf(""), Playing);
    std::vector<uint8_t> good = Encoded(1.0f, Playing);
    bad.insert(bad.end(), good.begin(), good.end());
    PeerSends(bad);
    Settle();
    EXPECT_TRUE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 1.0f);
}

TEST_F(StateExchangeTest, ConnectionDroppedInTheMiddleOfARecordEndsTheMatch)
{
    std::vector<uint8_t> record = Encoded(1.0f, Playing);
    PeerSends(std::vector<uint8_t>(record.begin(), record.begin() + 20));
    PeerVanishes();
    Settle();
    EXPECT_FALSE(Exchange(false, true));
    EXPECT_FALSE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 0.0f);
}

// A peer that streams records as fast as the loopback carries them: every
// frame still ends, applies no more than its share, and the connection holds
// no more than one read of the backlog.
TEST_F(StateExchangeTest, FloodingPeerDelaysAFrameByAtMostItsShare)
{
    match.stage = Starting;  // the paddle it takes is not clamped there
    const int block = 1000;
    std::vector<uint8_t> records;
    for (int k = 0; k < block; ++k) {
        std::vector<uint8_t> record = Encoded(static_cast<float>(k), Starting);
        records.insert(records.end(), record.begin(), record.end());
    }
    std::atomic<bool> stop{false};
    TestSupport::Runner flood([&] {
        while (!stop && peer->Send(records.data(), static_cast<int32_t>(records.size()))) {
        }
    });

    int largestShare = 0;
    int framesThatApplied = 0;
    size_t largestBuffered = 0;
    int previous = 0;
    for (int frame = 0; frame < 200; ++frame) {
        ASSERT_TRUE(Exchange(false, true));
        const int now = static_cast<int>(match.leftPaddleY);
        const int share = (now - previous + block) % block;
        previous = now;
        largestShare = std::max(largestShare, share);
        framesThatApplied += share > 0 ? 1 : 0;
        largestBuffered = std::max(largestBuffered, network.connection->Buffered());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    CloseGameConnection(network);
    ASSERT_TRUE(flood.FinishesWithin());

    EXPECT_EQ(largestShare, 64);
    EXPECT_GT(framesThatApplied, 150);
    EXPECT_LT(largestBuffered, 32u + 32768u);
}

// A connection that stops while the match goes on: the peer falls silent or
// stops reading. The limit is shortened from 10 s so the tests end quickly.
// The limits of a stopped link hold alike over IPv4 and IPv6.
class StoppedLinkTest : public StateExchangeTest, public testing::WithParamInterface<Platform::AddressFamily> {
protected:
    static constexpr double limit = 0.5;

    void SetUp() override
    {
        if (GetParam() == Platform::AddressFamily::IPv6 && !HasIPv6Loopback())
            GTEST_SKIP() << "no IPv6 loopback here";
        StateExchangeTest::SetUp();
        network.linkLimits = {limit, limit};
    }

    std::string PeerHost() const override
    {
        return GetParam() == Platform::AddressFamily::IPv6 ? "::1" : "127.0.0.1";
    }

    static bool HasIPv6Loopback()
    {
        const Platform::SocketHandle socket = Platform::OpenStreamSocket(Platform::AddressFamily::IPv6);
        const bool bound = socket != Platform::invalidSocket &&
                           Platform::BindSocket(socket, KLYX::NetAddress("::1").ToSocketAddress());
        Platform::CloseSocket(socket);
        return bound;
    }

    // Plays frames until the exchange gives up; the seconds that took, or a
    // negative number when it went on past the bound.
    double SecondsUntilLost()
    {
        uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
        while (Exchange(false, true)) {
            if (KLYX::ElapsedSeconds(start, false) > 20 * limit)
                return -1.0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return KLYX::ElapsedSeconds(start, false);
    }

    // The error log's line about it, with the peer's address and the time.
    std::regex LostLine(const std::string& why) const
    {
        const std::string peer = GetParam() == Platform::AddressFamily::IPv6 ? "\\[::1\\]" : "127\\.0\\.0\\.1";
        return std::regex("Lost the connection to " + peer + ":" + std::to_string(network.connection->Remote().port) +
                          " at \\d\\d:\\d\\d:\\d\\d: " + why + " for \\d+\\.\\d seconds\\.\n");
    }
};

TEST_P(StoppedLinkTest, PeerThatGoesQuietWithTheConnectionOpenIsLostAfterTheLimit)
{
    std::vector<uint8_t> records = Encoded(1.0f, Playing);
    std::vector<uint8_t> second = Encoded(2.0f, Playing);
    records.insert(records.end(), second.begin(), second.end());
    PeerSends(records);
    Settle();
    TestSupport::ErrorLogCapture log;
    const std::regex expectedLine = LostLine("nothing came from it");

    const double took = SecondsUntilLost();
    EXPECT_GE(took, limit - 0.1);
    EXPECT_GT(took, 0.0) << "the silent peer was never given up";
    EXPECT_EQ(match.leftPaddleY, 2.0f);  // what it sent before was applied
    EXPECT_FALSE(Exchange(false, true));  // and the link stays given up
    EXPECT_TRUE(std::regex_match(log.Text(), expectedLine)) << log.Text();
}

// This side's own loop stood still longer than the limit; the peer went on
// sending meanwhile, and its records are waiting when this side looks again.
TEST_P(StoppedLinkTest, LocalStallWithThePeersRecordsWaitingIsNotLost)
{
    ASSERT_TRUE(Exchange(false, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(limit * 1000)));
    PeerSends(Encoded(3.0f, Playing));
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(limit * 1000)));

    EXPECT_TRUE(Exchange(false, true));
    EXPECT_EQ(match.leftPaddleY, 3.0f);
}

// Two games on one loopback connection, both past their handshake, both
// playing frames; the test cuts what each side's records reach. The limits
// are shortened from 10 s so that the tests end quickly.
class TwoGamesTest : public NetworkGameTest {
protected:
    static constexpr double limit = 0.5;

    void SetUp() override
    {
        NetworkGameTest::SetUp();
        if (HasFatalFailure())
            return;
        other.connection = peer;  // the other game closes it
        peer = nullptr;
        bool otherReady = false;
        {
            TestSupport::Runner otherHandshake(
                [&] { otherReady = ExchangeInitialInformation(other, otherMatch, NetworkRole::Connector, "Bob", otherConsole); });
            ASSERT_TRUE(Handshake(NetworkRole::Listener));
            ASSERT_TRUE(otherHandshake.FinishesWithin());
        }
        ASSERT_TRUE(otherReady);
        for (NetworkGame* game : {&network, &other})
            game->linkLimits = {limit, limit};
    }

    void TearDown() override
    {
        CloseGameConnection(other);
        NetworkGameTest::TearDown();
    }

    // From now on this game's records vanish on their way; it still reads.
    static void Mute(NetworkGame& game)
    {
        game.recordSender = [](const uint8_t*, int32_t length) { return length; };
    }

    struct Outcome {
        double listenerLostAfter = -1.0;  // negative: never lost
        double connectorLostAfter = -1.0;
    };

    // Both frame loops, a frame each millisecond, as the frame loop runs
    // them, until `done` holds for what has happened or `seconds` are over.
    template <typename Done>
    Outcome PlayFrames(double seconds, Done done)
    {
        Outcome outcome;
        uint64_t start = Platform::ReadHighResolutionCounter();
        while (KLYX::ElapsedSeconds(start, false) < seconds && !done(outcome)) {
            PlayFrame(network, match, scene, start, outcome.listenerLostAfter);
            PlayFrame(other, otherMatch, otherScene, start, outcome.connectorLostAfter);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return outcome;
    }

    static void PlayFrame(NetworkGame& game, MatchState& state, Scene& view, uint64_t start, double& lostAfter)
    {
        if (lostAfter >= 0.0)
            return;  // the loop has ended
        if (!ReceiveState(game, state, view) || !SendState(game, state, false))
            lostAfter = KLYX::ElapsedSeconds(start, false);
    }

    NetworkGame other;
    MatchState otherMatch;
    Scene otherScene;
    std::ostringstream otherConsole;
};

// What the link does to each side's records, and which sides give up.
struct LinkCut {
    const char* name;
    bool listenerMuted;
    bool connectorMuted;
};

void PrintTo(const LinkCut& c, std::ostream* out)
{
    *out << c.name;
}

class LinkCutTest : public TwoGamesTest, public testing::WithParamInterface<LinkCut> {};

// A side gives up when nothing comes from its peer for the limit, and only
// then: the side whose records vanish still hears the other and plays on.
TEST_P(LinkCutTest, SideThatHearsNothingGivesUpAfterTheLimit)
{
    const LinkCut& cut = GetParam();
    const Outcome healthy = PlayFrames(2 * limit, [](const Outcome&) { return false; });
    ASSERT_LT(healthy.listenerLostAfter, 0.0);
    ASSERT_LT(healthy.connectorLostAfter, 0.0);
    if (cut.listenerMuted)
        Mute(network);
    if (cut.connectorMuted)
        Mute(other);
    TestSupport::ErrorLogCapture log;

    // Every side that hears nothing any more has given up, or the bound is over.
    const bool listenerDeaf = cut.connectorMuted;
    const bool connectorDeaf = cut.listenerMuted;
    const Outcome outcome = PlayFrames(20 * limit, [&](const Outcome& o) {
        return (!listenerDeaf || o.listenerLostAfter >= 0.0) && (!connectorDeaf || o.connectorLostAfter >= 0.0);
    });
    for (auto [lostAfter, deaf, side] : {std::tuple{outcome.listenerLostAfter, listenerDeaf, "listener"},
                                         std::tuple{outcome.connectorLostAfter, connectorDeaf, "connector"}}) {
        SCOPED_TRACE(side);
        if (deaf) {
            EXPECT_GT(lostAfter, 0.0) << "the silent peer was never given up";
            EXPECT_GE(lostAfter, limit - 0.1);
        } else {
            EXPECT_LT(lostAfter, 0.0) << "gave up on a peer it still heard";
        }
    }
    EXPECT_NE(log.Text().find("nothing came from it"), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Cuts, LinkCutTest,
                         testing::Values(LinkCut{"connectorFallsSilent", false, true},
                                         LinkCut{"listenerFallsSilent", true, false},
                                         LinkCut{"bothDirectionsCut", true, true}),
                         [](const testing::TestParamInfo<LinkCut>& info) { return info.param.name; });

// A peer that never reads, with a small receive buffer, so that what this
// side sends backs up within moments on any system.
class DeafPeer {
public:
    explicit DeafPeer(const KLYX::NetAddress& host) : host(host)
    {
        listener = Platform::OpenStreamSocket(host.family);
        Platform::SetReceiveBufferSize(listener, 4096);
        Platform::BindSocket(listener, host.ToSocketAddress());
        Platform::ListenOnSocket(listener, 1);
        Platform::GetLocalPort(listener, port);
    }
    ~DeafPeer()
    {
        Platform::CloseSocket(connection);
        Platform::CloseSocket(listener);
    }
    DeafPeer(const DeafPeer&) = delete;
    DeafPeer& operator=(const DeafPeer&) = delete;

    bool Accept()
    {
        uint32_t ip = 0;
        uint16_t from = 0;
        connection = Platform::AcceptSocket(listener, ip, from);
        return connection != Platform::invalidSocket;
    }
    bool Send(const std::vector<uint8_t>& bytes)
    {
        return Platform::SendOnSocket(connection, bytes.data(), static_cast<int32_t>(bytes.size())) ==
               static_cast<int32_t>(bytes.size());
    }

    KLYX::NetAddress Address() const { return KLYX::NetAddress(host.GetIPText(), port); }

    uint16_t port = 0;

private:
    KLYX::NetAddress host;
    Platform::SocketHandle listener = Platform::invalidSocket;
    Platform::SocketHandle connection = Platform::invalidSocket;
};

// The peer sends its records as a game does but never reads: once the buffers
// on the way are full, the frames must go on without waiting, each forcing a
// record out. Records alone would take minutes to fill the buffers of a
// loopback connection, so the test fills them first. Linux goes on taking a
// small record now and then even so; the test command runs this once more
// where every socket buffer is as small as can be (deaf_peer), and there a
// send that waited would hold the frames.
TEST_P(StoppedLinkTest, PeerThatNeverReadsNeverHoldsAFrame)
{
    DeafPeer deaf{KLYX::NetAddress(PeerHost())};
    CloseGameConnection(network);
    network.connection = KLYX::TCPClient::Connect(deaf.Address(), 0);
    ASSERT_NE(network.connection, nullptr);
    ASSERT_TRUE(deaf.Accept());
    std::vector<uint8_t> greeting = Bytes({1, 0});
    const std::vector<uint8_t> name = NameBytes("Deaf");
    greeting.insert(greeting.end(), name.begin(), name.end());
    ASSERT_TRUE(deaf.Send(greeting));
    ASSERT_TRUE(Handshake(NetworkRole::Connector));

    // Large runs first, then small ones, which the system goes on taking a
    // little longer, until a round takes nothing at all.
    const std::vector<uint8_t> filler(1 << 16);
    bool full = false;
    for (int round = 0; round < 100 && !full; ++round) {
        int32_t taken = 0;
        for (int32_t size : {1 << 16, stateRecordSize}) {
            for (int32_t sent = 1, calls = 0; sent > 0 && calls < 100000; ++calls) {
                sent = network.connection->SendWithoutWaiting(filler.data(), size);
                taken += std::max(sent, 0);
            }
        }
        full = taken == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(full) << "the buffers on the way did not fill up";

    network.linkLimits = {60.0, 60.0};  // only the frames are watched here
    const std::vector<uint8_t> record = Encoded(1.0f, Playing);
    std::atomic<bool> stop{false};
    TestSupport::Runner talking([&] {
        while (!stop && deaf.Send(record))
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    std::atomic<int> frames{0};
    std::atomic<bool> lost{false};
    TestSupport::Runner playing([&] {
        while (!stop) {
            lost = lost || !Exchange(true, true);
            frames += 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // A frame counter that stands still between two looks a quarter second
    // apart is a frame that waited; a blocking send would hold one for its
    // whole time-out of 5 s.
    int stillLooks = 0;
    for (int looks = 0, previous = -1; looks < 12; ++looks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const int now = frames;
        stillLooks += now == previous ? 1 : 0;
        previous = now;
    }
    stop = true;
    ASSERT_TRUE(playing.FinishesWithin());
    EXPECT_EQ(stillLooks, 0) << "frames stood still while the peer did not read";
    EXPECT_FALSE(lost);
}

// A system that takes none of the records, while the peer goes on talking:
// the frames go on, and after the limit the link is given up, with the reason.
TEST_P(StoppedLinkTest, LinkThatTakesNothingIsLostAfterTheLimit)
{
    int32_t offered = 0;
    network.recordSender = [&](const uint8_t*, int32_t length) {
        offered += length;
        return 0;
    };
    TestSupport::ErrorLogCapture log;
    const std::regex expectedLine = LostLine("it took none of our data");

    uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
    bool going = true;
    while (going && KLYX::ElapsedSeconds(start, false) < 20 * limit) {
        PeerSends(Encoded(1.0f, Playing));
        going = Exchange(false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double took = KLYX::ElapsedSeconds(start, false);

    EXPECT_FALSE(going) << "the link was never given up";
    EXPECT_GE(took, limit - 0.1);
    EXPECT_GT(offered, 0);
    EXPECT_FALSE(Exchange(false, true));
    EXPECT_TRUE(std::regex_match(log.Text(), expectedLine)) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, StoppedLinkTest,
                         testing::Values(Platform::AddressFamily::IPv4, Platform::AddressFamily::IPv6),
                         [](const testing::TestParamInfo<Platform::AddressFamily>& info) {
                             return info.param == Platform::AddressFamily::IPv6 ? "IPv6" : "IPv4";
                         });

TEST(StateRecordWireTest, RecordsAreLittleEndianInFieldOrder)
{
    StateRecord record;
    record.ownerFlag = 1;
    record.stage = EndWait;
    record.ballX = 1.0f;
    record.ballY = -2.0f;
    record.ballVelX = 0.5f;
    record.ballVelY = 0.0f;
    record.leftPaddleY = 3.95f;
    record.rightPaddleY = -3.95f;
    uint8_t bytes[stateRecordSize];
    EncodeStateRecord(record, bytes);
    const std::vector<uint8_t> head(bytes, bytes + 16);
    EXPECT_EQ(head, Bytes({1, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}));

    StateRecord back = DecodeStateRecord(bytes);
    EXPECT_EQ(back.ownerFlag, 1u);
    EXPECT_EQ(back.stage, EndWait);
    EXPECT_EQ(back.ballY, -2.0f);
    EXPECT_EQ(back.ballVelX, 0.5f);
    EXPECT_EQ(back.leftPaddleY, 3.95f);
    EXPECT_EQ(back.rightPaddleY, -3.95f);
}

}  // namespace

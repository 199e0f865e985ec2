// Keeping a match over a lost connection, on the loopback interface: the
// host's port during the match, the guest's registration and return, and two
// games that pause, come back, leave and give up.
#include "base/ThreadTestSupport.h"
#include "game/match/Match.h"
#include "game/network/NetworkGame.h"
#include "game/network/ResumeWire.h"
#include "game/network/ReturnDial.h"
#include "game/network/ReturnGate.h"
#include "game/network/StateRecordWire.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "sockets/SocketTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace Platform = KLYX::Platform;
using SocketTestSupport::Loopback;

uint64_t Now()
{
    return Platform::ReadHighResolutionCounter();
}

uint64_t Ticks(double seconds)
{
    return static_cast<uint64_t>(seconds * static_cast<double>(Platform::HighResolutionFrequency()));
}

// Runs `step` about once a millisecond until `done` holds, for at most
// `seconds`; whether it came to hold.
bool RunUntil(const std::function<bool()>& done, const std::function<void()>& step, double seconds = 10.0)
{
    const uint64_t end = Now() + Ticks(seconds);
    while (!done()) {
        if (Now() > end)
            return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A connection of the test's own that speaks the resume messages by hand.
class RawSide {
public:
    RawSide(uint16_t port, const KLYX::NetAddress& from = KLYX::NetAddress("127.0.0.1", 0))
        : connection(KLYX::TCPClient::Connect(Loopback(port), from, 2000))
    {
    }
    ~RawSide()
    {
        if (connection)
            connection->Close();
    }
    bool Connected() const { return connection != nullptr; }
    void Send(const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(connection->Send(bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    void Send(const ResumeMessage& message) { Send(WriteResumeMessage(message)); }
    // `count` bytes once they are there, or fewer when the connection ended
    // or the wait ran out, while `tend` serves the other end.
    std::vector<uint8_t> Receive(size_t count, const std::function<void()>& tend)
    {
        std::vector<uint8_t> bytes;
        RunUntil([&] { return bytes.size() >= count || !connection->IsConnected(); },
                 [&] {
                     tend();
                     connection->Receive(bytes, 0);
                 });
        connection->Receive(bytes, 0);
        return bytes;
    }
    // Whether the other end closes this connection while `tend` serves it.
    bool ClosedByTheOtherEnd(const std::function<void()>& tend)
    {
        std::vector<uint8_t> ignored;
        return RunUntil(
            [&] {
                connection->Receive(ignored, 0);
                return !connection->IsConnected();
            },
            tend);
    }

private:
    KLYX::TCPClient* connection;
};

class ReturnGateTest : public testing::Test {
protected:
    void SetUp() override
    {
        KLYX::FrameworkInit();
        port = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        gate = std::make_unique<ReturnGate>(server, std::nullopt);
        gate->sideSeconds = 0.5;
        gate->ExpectGuest(Loopback(0), Now() + Ticks(30));
    }

    void TearDown() override
    {
        for (KLYX::TCPClient* connection : {hostSide, guestSide})
            if (connection)
                connection->Close();
        dial.Stop();
        gate.reset();
        KLYX::FrameworkShutdown();
    }

    void TendGate() { gate->Tend(Now(), Platform::HighResolutionFrequency()); }

    void TendBoth(ReturnDial& guest)
    {
        TendGate();
        if (KLYX::TCPClient* welcomed = guest.Tend(Now(), Platform::HighResolutionFrequency()))
            guestSide = welcomed;
        if (KLYX::TCPClient* returned = gate->TakeReturn())
            hostSide = returned;
    }

    bool Register(ReturnDial& guest)
    {
        guest.Register(Loopback(port), Now(), Now() + Ticks(30));
        return RunUntil([&] { return guest.Secret().has_value(); }, [&] { TendBoth(guest); });
    }

    bool Return(ReturnDial& guest)
    {
        guest.BeginReturn(Now());
        return RunUntil([&] { return hostSide && guestSide; }, [&] { TendBoth(guest); });
    }

    uint16_t port = 0;
    std::unique_ptr<ReturnGate> gate;
    ReturnDial dial;
    KLYX::TCPClient* hostSide = nullptr;
    KLYX::TCPClient* guestSide = nullptr;
};

// The guest registers, both hold the same secret, and a return hands each
// side a connection that then carries the game's bytes both ways.
TEST_F(ReturnGateTest, RegisteredGuestComesBackOnAConnectionThatCarriesTheGame)
{
    ASSERT_TRUE(Register(dial));
    ASSERT_TRUE(gate->Secret());
    EXPECT_EQ(*gate->Secret(), *dial.Secret());

    ASSERT_TRUE(Return(dial));
    const std::vector<uint8_t> record(stateRecordSize, 0x5A);
    ASSERT_TRUE(guestSide->Send(record.data(), stateRecordSize));
    ASSERT_TRUE(hostSide->Send(record.data(), stateRecordSize));
    for (KLYX::TCPClient* side : {hostSide, guestSide}) {
        std::vector<uint8_t> received;
        ASSERT_TRUE(RunUntil([&] { return side->Receive(received, stateRecordSize) == stateRecordSize; }, [] {}));
        EXPECT_EQ(received, record);
    }
    EXPECT_EQ(gate->TakeReturn(), nullptr);
}

// Only the guest's address may register, only once and only early; a
// refused registration leaves the guest without a secret.
TEST_F(ReturnGateTest, RegistrationOnlyFromTheGuestOnceAndEarly)
{
    TestSupport::ErrorLogCapture log;
    {
        SCOPED_TRACE("from another address");
        gate->ExpectGuest(KLYX::NetAddress("127.0.0.9", 0), Now() + Ticks(30));
        ReturnDial stranger;
        stranger.Register(Loopback(port), Now(), Now() + Ticks(1));
        RunUntil([] { return false; }, [&] { TendBoth(stranger); }, 1.5);
        EXPECT_FALSE(stranger.Secret());
        EXPECT_FALSE(gate->Secret());
    }
    {
        SCOPED_TRACE("too late");
        gate->ExpectGuest(Loopback(0), Now() - 1);
        ReturnDial late;
        late.Register(Loopback(port), Now(), Now() + Ticks(1));
        RunUntil([] { return false; }, [&] { TendBoth(late); }, 1.5);
        EXPECT_FALSE(late.Secret());
        EXPECT_FALSE(gate->Secret());
    }
    {
        SCOPED_TRACE("twice");
        gate->ExpectGuest(Loopback(0), Now() + Ticks(30));
        ASSERT_TRUE(Register(dial));
        const ResumeSecret first = *gate->Secret();
        ReturnDial second;
        second.Register(Loopback(port), Now(), Now() + Ticks(1));
        RunUntil([] { return false; }, [&] { TendBoth(second); }, 1.5);
        EXPECT_FALSE(second.Secret());
        EXPECT_EQ(*gate->Secret(), first);
    }
    EXPECT_NE(log.Text().find("only the other player may register"), std::string::npos) << log.Text();
}

// Someone who answers the challenge without the secret gets no connection,
// and the guest still comes back afterwards.
TEST_F(ReturnGateTest, ReturnWithoutTheSecretIsRefused)
{
    ASSERT_TRUE(Register(dial));
    TestSupport::ErrorLogCapture log;
    RawSide impostor(port);
    ASSERT_TRUE(impostor.Connected());
    ResumeMessage hello;
    hello.kind = ResumeKind::Return;
    impostor.Send(hello);
    const std::vector<uint8_t> challenge = impostor.Receive(53, [&] { TendGate(); });
    size_t used = 0;
    const std::optional<ResumeMessage> read = ReadResumeMessage(challenge.data(), challenge.size(), used);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->kind, ResumeKind::Challenge);
    ResumeMessage answer;
    answer.kind = ResumeKind::Answer;  // a proof of nothing
    impostor.Send(answer);
    EXPECT_TRUE(impostor.ClosedByTheOtherEnd([&] { TendGate(); }));
    EXPECT_EQ(gate->TakeReturn(), nullptr);
    EXPECT_NE(log.Text().find("it could not prove it is the other player"), std::string::npos) << log.Text();

    ASSERT_TRUE(Return(dial));
}

// What else may come to the port during a match is turned away with a log
// line: a new player's greeting, a return with no registered guest, and a
// connection that says nothing, once its time is up.
TEST_F(ReturnGateTest, OthersAreTurnedAway)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    ResumeMessage hello;
    hello.kind = ResumeKind::Return;
    const std::vector<Case> cases = {
        {"a new player's greeting", {0x01, 0x00, 0x03, 'B', 'o', 'b'}, "a match is under way"},
        {"a return before any registration", WriteResumeMessage(hello), "no match waits for it"},
        {"nothing at all", {}, "a match is under way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::ErrorLogCapture log;
        RawSide other(port);
        ASSERT_TRUE(other.Connected());
        if (!c.bytes.empty())
            other.Send(c.bytes);
        EXPECT_TRUE(other.ClosedByTheOtherEnd([&] { TendGate(); }));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        // One refusal a second is logged: the next case starts a second on.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    EXPECT_EQ(gate->TakeReturn(), nullptr);
}

// Silent connections hold nothing: from one address they take one place
// however many they are, and the guest registers past them at once; from
// many addresses the surplus is closed at once.
TEST_F(ReturnGateTest, SilentStrangersHoldNoPlaceFromTheGuest)
{
    gate->sideSeconds = 60;  // they would stay for the whole test
    std::vector<std::unique_ptr<RawSide>> strangers;
    for (int i = 0; i < 10; ++i)
        strangers.push_back(std::make_unique<RawSide>(port, KLYX::NetAddress("127.0.0.2", 0)));
    for (int i = 3; i < 3 + static_cast<int>(ReturnGate::mostArrivalsAtOnce) - 2; ++i)
        strangers.push_back(std::make_unique<RawSide>(port, KLYX::NetAddress("127.0.0." + std::to_string(i), 0)));
    for (const auto& stranger : strangers)
        ASSERT_TRUE(stranger->Connected());
    RunUntil([] { return false; }, [&] { TendGate(); }, 0.2);

    ASSERT_TRUE(Register(dial));

    // One more address takes the last place; the next is turned away at once.
    TestSupport::ErrorLogCapture log;
    RawSide last(port, KLYX::NetAddress("127.0.0.20", 0));
    ASSERT_TRUE(last.Connected());
    RunUntil([] { return false; }, [&] { TendGate(); }, 0.2);
    RawSide surplus(port, KLYX::NetAddress("127.0.0.21", 0));
    ASSERT_TRUE(surplus.Connected());
    EXPECT_TRUE(surplus.ClosedByTheOtherEnd([&] { TendGate(); }));
    EXPECT_NE(log.Text().find("too many connections at once"), std::string::npos) << log.Text();
}

// Two games on loopback, the listener with its port kept for the match.
class TwoGamesResumeTest : public testing::Test {
protected:
    void SetUp() override
    {
        KLYX::FrameworkInit();
        const uint16_t port = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        guest.connection = KLYX::TCPClient::Connect(Loopback(port), 0);
        ASSERT_NE(guest.connection, nullptr);
        ASSERT_TRUE(RunUntil([&] { return (host.connection = server->Accept()) != nullptr; }, [] {}));
        bool guestReady = false;
        {
            TestSupport::Runner guestHandshake([&] {
                guestReady = ExchangeInitialInformation(guest, guestMatch, NetworkRole::Connector, "Bob", console);
            });
            ASSERT_TRUE(ExchangeInitialInformation(host, hostMatch, NetworkRole::Listener, "Ann", console));
            ASSERT_TRUE(guestHandshake.FinishesWithin());
        }
        ASSERT_TRUE(guestReady);
        // As the listening dialogue does once the handshake is done.
        KeepGamePort(host, server, std::nullopt);
        for (NetworkGame* game : {&host, &guest}) {
            game->linkLimits = {1.0, 1.0};
            game->console = &told;
        }
    }

    void TearDown() override
    {
        CloseGameConnection(guest, false);
        CloseGameConnection(host, false);
        guest.dial.Stop();
        host.gate.reset();
        KLYX::FrameworkShutdown();
    }

    struct Side {
        NetworkGame& game;
        MatchState& match;
        Scene& scene;
        LinkState state = LinkState::Up;
        bool tended = true;
    };

    // One frame of a game, as the frame loop runs it, once its loop has not ended.
    static void Frame(Side& side)
    {
        if (side.state == LinkState::Lost || !side.tended)
            return;
        side.state = TendLink(side.game, side.match, side.scene);
        if (side.state == LinkState::Up && !SendState(side.game, side.match, false))
            side.state = PauseOrLose(side.game);
    }

    bool Play(const std::function<bool()>& done, double seconds = 10.0)
    {
        return RunUntil(done, [&] {
            Frame(hostSide);
            Frame(guestSide);
        }, seconds);
    }

    bool BothCanWait() { return host.gate->Secret().has_value() && guest.dial.Secret().has_value(); }

    NetworkGame host;
    NetworkGame guest;
    MatchState hostMatch;
    MatchState guestMatch;
    Scene hostScene;
    Scene guestScene;
    Side hostSide{host, hostMatch, hostScene};
    Side guestSide{guest, guestMatch, guestScene};
    std::ostringstream console;
    std::ostringstream told;  // what both games tell their players during the match
};

// A connection closed without a leave notice pauses both games; the guest
// comes back, and the records flow again on the new connection, with the
// host's paddle showing on the guest's table.
TEST_F(TwoGamesResumeTest, DroppedConnectionPausesAndTheGuestComesBack)
{
    ASSERT_TRUE(Play([&] { return BothCanWait(); }));
    TestSupport::ErrorLogCapture log;
    CloseGameConnection(guest, false);  // as a reset would
    ASSERT_TRUE(Play([&] { return host.paused && guest.paused; }, 5.0)) << log.Text();
    EXPECT_EQ(hostSide.state, LinkState::Paused);
    EXPECT_TRUE(MatchHeld(host));

    ASSERT_TRUE(Play([&] { return !host.paused && !guest.paused; })) << log.Text();
    hostMatch.leftPaddleY = 2.5f;
    ASSERT_TRUE(Play([&] { return guestMatch.leftPaddleY == 2.5f; })) << log.Text();
    EXPECT_EQ(hostSide.state, LinkState::Up);
    EXPECT_EQ(guestSide.state, LinkState::Up);
    EXPECT_NE(log.Text().find("it was closed or reset."), std::string::npos) << log.Text();
    const std::string text = told.str();
    EXPECT_NE(text.find("The match is paused: waiting up to 60 seconds for Bob to come back."), std::string::npos)
        << text;
    EXPECT_NE(text.find("Bob is back: the match goes on."), std::string::npos) << text;
    EXPECT_NE(text.find("Ann is back: the match goes on."), std::string::npos) << text;
}

// The host takes a proven return at once, while its old connection still
// looks alive: the guest came back before the host noticed anything.
TEST_F(TwoGamesResumeTest, ProvenReturnTakesOverBeforeTheLossIsNoticed)
{
    ASSERT_TRUE(Play([&] { return BothCanWait(); }));
    host.linkLimits = {60.0, 60.0};
    TestSupport::ErrorLogCapture log;
    // Lost to the guest alone: the host's end stays open and quiet.
    KLYX::TCPClient* kept = std::exchange(guest.connection, nullptr);
    ASSERT_TRUE(Play([&] { return told.str().find("Bob is back") != std::string::npos; })) << told.str();
    EXPECT_FALSE(host.paused);
    EXPECT_EQ(told.str().find("for Bob to come back"), std::string::npos) << told.str();
    hostMatch.leftPaddleY = -1.5f;
    EXPECT_TRUE(Play([&] { return guestMatch.leftPaddleY == -1.5f; })) << log.Text();
    kept->Close();
}

// A player who leaves sends the notice first: the other game ends at once,
// long before any limit, and says who left.
TEST_F(TwoGamesResumeTest, LeaveNoticeEndsTheOtherGameAtOnce)
{
    ASSERT_TRUE(Play([&] { return BothCanWait(); }));
    host.linkLimits = {60.0, 60.0};
    TestSupport::ErrorLogCapture log;
    guestSide.tended = false;
    CloseGameConnection(guest);
    ASSERT_TRUE(Play([&] { return hostSide.state == LinkState::Lost; }, 5.0)) << log.Text();
    EXPECT_FALSE(host.paused);
    EXPECT_NE(told.str().find("Bob left the match."), std::string::npos) << told.str();
}

// Nobody comes back: the pause ends the match after its limit, with the reason.
TEST_F(TwoGamesResumeTest, PauseEndsAfterItsLimit)
{
    ASSERT_TRUE(Play([&] { return BothCanWait(); }));
    host.pauseLimit = 1.0;
    TestSupport::ErrorLogCapture log;
    guestSide.tended = false;  // a guest that never redials
    CloseGameConnection(guest, false);
    ASSERT_TRUE(Play([&] { return host.paused; }, 5.0));
    EXPECT_GT(PauseSecondsLeft(host), 0);
    ASSERT_TRUE(Play([&] { return hostSide.state == LinkState::Lost; }, 5.0)) << log.Text();
    EXPECT_NE(told.str().find("Bob did not come back within 1 seconds."), std::string::npos) << told.str();
}

// With a guest that never registers (a game that knows nothing of this), a
// lost connection ends the match at once, and nothing but state records
// ever reaches that guest, however the host ends.
TEST_F(TwoGamesResumeTest, PlainGuestSeesOnlyRecordsAndALossEndsTheMatch)
{
    // The plain guest: the handshake done, then only reading and sending records.
    guest.dial.Stop();
    hostMatch.leftPaddleY = 1.0f;
    std::vector<uint8_t> received;
    ASSERT_TRUE(RunUntil([&] { return received.size() >= 10 * stateRecordSize; }, [&] {
        Frame(hostSide);
        guest.connection->Receive(received, 0);
    }));
    EXPECT_FALSE(host.gate->Secret());
    TestSupport::ErrorLogCapture log;
    CloseGameConnection(host);  // as when the host's player closes the window
    ASSERT_TRUE(RunUntil([&] { return !guest.connection->IsConnected(); }, [&] { guest.connection->Receive(received, 0); }));
    guest.connection->Receive(received, 0);
    ASSERT_EQ(received.size() % stateRecordSize, 0u);
    for (size_t at = 0; at < received.size(); at += stateRecordSize) {
        EXPECT_FALSE(IsLeaveRecord(received.data() + at));
        EXPECT_LE(DecodeStateRecord(received.data() + at).stage, static_cast<int32_t>(Ending));
    }
    EXPECT_EQ(told.str().find("paused"), std::string::npos) << told.str();
}

}  // namespace

// Two games meeting through a real meeting point on the loopback, turn by
// turn on the test's own clock (a tick a millisecond), so that the direct
// way's few seconds and the whole join's limit are exact; only the waits for
// bytes to cross the loopback are bounded in turns.
//
// Whichever way wins, both sides must end on one and the same connection:
// the guest chooses, and the host takes the connection the guest spoke on.
#include "game/network/MeetLink.h"
#include "game/network/Rendezvous.h"
#include "meet/MeetPoint.h"
#include "sockets/SocketTestSupport.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr uint64_t frequency = 1000;
constexpr int patientTurns = 5000;

struct Ends {
    KLYX::TCPClient* host = nullptr;
    KLYX::TCPClient* guest = nullptr;
    MatchRoute hostRoute = MatchRoute::Direct;
    MatchRoute guestRoute = MatchRoute::Direct;

    Ends() = default;
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;
    ~Ends()
    {
        if (host)
            host->Close();
        if (guest)
            guest->Close();
    }
};

class RendezvousTest : public testing::Test {
protected:
    std::unique_ptr<MeetPoint> point;
    uint16_t port = 0;
    uint64_t now = 1;
    std::unique_ptr<MeetLink> hostLink;
    std::unique_ptr<MeetLink> guestLink;
    MeetMessage hostMeet;
    MeetMessage guestMeet;

    void SetUp() override
    {
        KLYX::FrameworkInit();
        port = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
        ASSERT_NE(server, nullptr);
        point = std::make_unique<MeetPoint>(server);
    }

    void TearDown() override
    {
        hostLink.reset();
        guestLink.reset();
        point.reset();
        KLYX::FrameworkShutdown();
    }

    void Turn()
    {
        ++now;
        if (point)
            point->Tend(now, frequency);
        KLYX::Platform::SleepMilliseconds(1);
    }

    std::unique_ptr<MeetLink> Reach()
    {
        KLYX::TCPClient* client = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(port), 0, 2000);
        return client ? std::make_unique<MeetLink>(client) : nullptr;
    }

    std::optional<MeetMessage> Await(MeetLink& link)
    {
        for (int turn = 0; turn < patientTurns; ++turn) {
            Turn();
            MeetMessage message;
            const MeetLink::Arrival arrival = link.Receive(message);
            if (arrival == MeetLink::Arrival::Message)
                return message;
            if (arrival == MeetLink::Arrival::Broken)
                return std::nullopt;
        }
        return std::nullopt;
    }

    // A host with the given local addresses gets a code; a guest brings it;
    // both get their Meet.
    void Meet(std::vector<MeetAddress> hostLocals)
    {
        hostLink = Reach();
        guestLink = Reach();
        ASSERT_TRUE(hostLink && guestLink);
        MeetMessage host;
        host.kind = MeetKind::Host;
        host.localAddresses = std::move(hostLocals);
        ASSERT_TRUE(hostLink->Send(host));
        const std::optional<MeetMessage> code = Await(*hostLink);
        ASSERT_TRUE(code && code->kind == MeetKind::Code);
        MeetMessage join;
        join.kind = MeetKind::Join;
        join.code = code->code;
        ASSERT_TRUE(guestLink->Send(join));
        const std::optional<MeetMessage> toGuest = Await(*guestLink);
        const std::optional<MeetMessage> toHost = Await(*hostLink);
        ASSERT_TRUE(toGuest && toGuest->kind == MeetKind::Meet);
        ASSERT_TRUE(toHost && toHost->kind == MeetKind::Meet);
        guestMeet = *toGuest;
        hostMeet = *toHost;
    }

    // Both sides turn, the meeting point between them, until both have won
    // or the turns run out. The guest speaks first on the connection it won,
    // as the game's handshake does. `between` runs each turn.
    void RunBoth(Rendezvous& host, Rendezvous& guest, Ends& ends, const std::function<void()>& between = {})
    {
        bool guestSpoke = false;
        bool hostOver = false;
        bool guestOver = false;
        for (int turn = 0; turn < 8 * patientTurns && !(hostOver && guestOver); ++turn) {
            Turn();
            if (between)
                between();
            if (!guestOver) {
                const Rendezvous::Outcome outcome = guest.Tend(now);
                guestOver = outcome != Rendezvous::Outcome::Pending;
                if (outcome == Rendezvous::Outcome::Won) {
                    ends.guestRoute = guest.Route();
                    ends.guest = guest.TakeWinner();
                }
            }
            if (ends.guest && !guestSpoke) {
                const uint8_t hello = 'G';
                guestSpoke = ends.guest->Send(&hello, 1);
            }
            if (!hostOver) {
                const Rendezvous::Outcome outcome = host.Tend(now);
                hostOver = outcome != Rendezvous::Outcome::Pending;
                if (outcome == Rendezvous::Outcome::Won) {
                    ends.hostRoute = host.Route();
                    ends.host = host.TakeWinner();
                }
            }
        }
    }

    // Receives exactly `count` bytes within the patient turns, the meeting
    // point relaying meanwhile.
    std::vector<uint8_t> ReceiveSome(KLYX::TCPClient& connection, int32_t count)
    {
        std::vector<uint8_t> bytes;
        for (int turn = 0; turn < patientTurns && bytes.empty(); ++turn) {
            connection.Receive(bytes, count);
            Turn();
        }
        return bytes;
    }

    // Both ends hold one connection: what each sends, the other receives.
    void ExpectOneConnection(Ends& ends)
    {
        ASSERT_TRUE(ends.host && ends.guest);
        EXPECT_EQ(ends.hostRoute, ends.guestRoute);
        EXPECT_EQ(ReceiveSome(*ends.host, 1), std::vector<uint8_t>{'G'});
        const uint8_t answer = 'H';
        ASSERT_TRUE(ends.host->Send(&answer, 1));
        EXPECT_EQ(ReceiveSome(*ends.guest, 1), std::vector<uint8_t>{'H'});
    }

    std::unique_ptr<Rendezvous> Start(RendezvousRole role, const RendezvousLimits& limits)
    {
        const MeetLink& link = role == RendezvousRole::Host ? *hostLink : *guestLink;
        const MeetMessage& meet = role == RendezvousRole::Host ? hostMeet : guestMeet;
        return std::make_unique<Rendezvous>(role, meet, link.Connection().LocalPort(),
                                            SocketTestSupport::Loopback(port), now, frequency, limits);
    }
};


// With no address of the other's to reach, the two meet in the relay; were
// the loopback to let the crossing requests through, they would meet there.
// Either way: one connection, told alike on both sides.
TEST_F(RendezvousTest, BothSidesEndOnTheSameConnection)
{
    Meet({});
    RendezvousLimits limits;
    limits.directSeconds = 0.3;
    const std::unique_ptr<Rendezvous> host = Start(RendezvousRole::Host, limits);
    const std::unique_ptr<Rendezvous> guest = Start(RendezvousRole::Guest, limits);
    Ends ends;
    RunBoth(*host, *guest, ends);
    ExpectOneConnection(ends);
}

// A player on the host's own network reaches its game port by the local
// address the host gave: the guest takes that at once, and so does the host,
// from its listening port, once the guest has spoken on it. A stranger's
// connection to the port that says nothing is no candidate.
TEST_F(RendezvousTest, APlayerOnTheSameNetworkComesByTheLocalAddress)
{
    const uint16_t gamePort = SocketTestSupport::FreePort(true);
    KLYX::TCPServer* game = KLYX::TCPServer::Listen(gamePort, KLYX::ListeningSockets::IPv4Only);
    ASSERT_NE(game, nullptr);
    MeetAddress local;
    local.bytes = {127, 0, 0, 1};
    local.port = gamePort;
    Meet({local});
    KLYX::TCPClient* silent = KLYX::TCPClient::Connect(SocketTestSupport::Loopback(gamePort), 0, 2000);
    ASSERT_NE(silent, nullptr);

    RendezvousLimits limits;
    limits.directSeconds = 30;  // no relay within the test
    const std::unique_ptr<Rendezvous> host = Start(RendezvousRole::Host, limits);
    const std::unique_ptr<Rendezvous> guest = Start(RendezvousRole::Guest, limits);
    Ends ends;
    RunBoth(*host, *guest, ends, [&] { host->Offer(game->Accept()); });
    ExpectOneConnection(ends);
    EXPECT_EQ(ends.guestRoute, MatchRoute::Direct);
    silent->Close();
    game->Close();
}

// The meeting point gone, and the other side out of reach: each side gives up
// at its limit, not later, and holds nothing after.
TEST_F(RendezvousTest, NoWayToTheOtherSideFailsAtTheLimit)
{
    Meet({});
    point.reset();
    hostLink.reset();
    RendezvousLimits limits;
    limits.directSeconds = 0.2;
    limits.wholeSeconds = 1.0;
    const std::unique_ptr<Rendezvous> guest = Start(RendezvousRole::Guest, limits);
    const uint64_t started = now;
    Rendezvous::Outcome outcome = Rendezvous::Outcome::Pending;
    for (int turn = 0; turn < patientTurns && outcome == Rendezvous::Outcome::Pending; ++turn) {
        Turn();
        outcome = guest->Tend(now);
    }
    EXPECT_EQ(outcome, Rendezvous::Outcome::Failed);
    EXPECT_LE(now - started, uint64_t{1000});
    EXPECT_EQ(guest->TakeWinner(), nullptr);
}

}  // namespace

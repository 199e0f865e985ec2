// A match made through a meeting point keeps its way back through it: the
// guest registers, and comes back after a loss, through the meeting point's
// relay under the ticket of the two games' meeting, never dialing the host's
// port (which a NAT would keep it from). A real meeting point on the
// loopback, on the same clock as the games.
#include "game/network/MeetLink.h"
#include "game/network/MeetRelayDial.h"
#include "game/network/ReturnDial.h"
#include "game/network/ReturnGate.h"
#include "meet/MeetPoint.h"
#include "sockets/SocketTestSupport.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

class ResumeThroughMeetingPointTest : public testing::Test {
protected:
    void SetUp() override
    {
        KLYX::FrameworkInit();
        meetPort = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* meetServer = KLYX::TCPServer::Listen(meetPort);
        ASSERT_NE(meetServer, nullptr);
        point = std::make_unique<MeetPoint>(meetServer);
        route.meetingPoint = Loopback(meetPort);
        ASSERT_NO_FATAL_FAILURE(MeetForATicket());

        // The host's game port: open, but the guest is never to use it.
        gamePort = SocketTestSupport::FreePort(true);
        KLYX::TCPServer* gameServer = KLYX::TCPServer::Listen(gamePort);
        ASSERT_NE(gameServer, nullptr);
        gate = std::make_unique<ReturnGate>(gameServer, std::nullopt);
        gate->AlsoThrough(route);
        gate->ExpectGuest(route.meetingPoint, Now() + Ticks(30));
        dial.AlsoThrough(route);
    }

    void TearDown() override
    {
        for (KLYX::TCPClient* connection : {hostSide, guestSide})
            if (connection)
                connection->Close();
        dial.Stop();
        gate.reset();
        point.reset();
        KLYX::FrameworkShutdown();
    }

    void TendAll()
    {
        const uint64_t frequency = Platform::HighResolutionFrequency();
        point->Tend(Now(), frequency);
        gate->Tend(Now(), frequency);
        if (KLYX::TCPClient* welcomed = dial.Tend(Now(), frequency))
            guestSide = welcomed;
        if (KLYX::TCPClient* returned = gate->TakeReturn())
            hostSide = returned;
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 15.0)
    {
        const uint64_t end = Now() + Ticks(seconds);
        while (!done()) {
            if (Now() > end)
                return false;
            TendAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A host and a guest meet by a code, for the ticket; their connections
    // to the meeting point then end, as the games' do once the match runs.
    void MeetForATicket()
    {
        auto reach = [&] {
            return std::make_unique<MeetLink>(KLYX::TCPClient::Connect(route.meetingPoint, 0, 2000));
        };
        std::unique_ptr<MeetLink> host = reach();
        std::unique_ptr<MeetLink> guest = reach();
        auto await = [&](MeetLink& link) {
            std::optional<MeetMessage> got;
            MeetMessage message;
            for (int turn = 0; turn < 5000 && !got; ++turn) {
                point->Tend(Now(), Platform::HighResolutionFrequency());
                if (link.Receive(message) == MeetLink::Arrival::Message)
                    got = message;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return got;
        };
        MeetMessage hostMessage;
        hostMessage.kind = MeetKind::Host;
        ASSERT_TRUE(host->Send(hostMessage));
        const std::optional<MeetMessage> code = await(*host);
        ASSERT_TRUE(code && code->kind == MeetKind::Code);
        MeetMessage join;
        join.kind = MeetKind::Join;
        join.code = code->code;
        ASSERT_TRUE(guest->Send(join));
        const std::optional<MeetMessage> meet = await(*guest);
        ASSERT_TRUE(meet && meet->kind == MeetKind::Meet);
        route.ticket = meet->ticket;
    }

    // Each end sends a byte; each receives the other's, through the relay.
    void ExpectTheGameCrosses()
    {
        ASSERT_TRUE(hostSide && guestSide);
        const uint8_t fromHost = 'H';
        const uint8_t fromGuest = 'G';
        ASSERT_TRUE(hostSide->Send(&fromHost, 1));
        ASSERT_TRUE(guestSide->Send(&fromGuest, 1));
        std::vector<uint8_t> atHost;
        std::vector<uint8_t> atGuest;
        EXPECT_TRUE(RunUntil([&] {
            hostSide->Receive(atHost, 0);
            guestSide->Receive(atGuest, 0);
            return !atHost.empty() && !atGuest.empty();
        }));
        EXPECT_EQ(atHost, std::vector<uint8_t>{'G'});
        EXPECT_EQ(atGuest, std::vector<uint8_t>{'H'});
    }

    uint16_t meetPort = 0;
    uint16_t gamePort = 0;
    std::unique_ptr<MeetPoint> point;
    MeetRoute route;
    std::unique_ptr<ReturnGate> gate;
    ReturnDial dial;
    KLYX::TCPClient* hostSide = nullptr;
    KLYX::TCPClient* guestSide = nullptr;
};

TEST_F(ResumeThroughMeetingPointTest, GuestRegistersAndComesBackThroughTheRelayAgainAndAgain)
{
    // The host's address the guest holds leads nowhere: only the meeting point does.
    const uint16_t nowhere = SocketTestSupport::FreePort(true);
    dial.Register(Loopback(nowhere), Now(), Now() + Ticks(30));
    ASSERT_TRUE(RunUntil([&] { return dial.Secret().has_value() && gate->Secret().has_value(); }));
    EXPECT_EQ(*dial.Secret(), *gate->Secret());

    // Two losses in a row: the ticket serves every return.
    for (int loss = 0; loss < 2; ++loss) {
        SCOPED_TRACE(loss);
        for (KLYX::TCPClient** side : {&hostSide, &guestSide})
            if (*side)
                std::exchange(*side, nullptr)->Close();
        gate->AwaitReturn(true);
        dial.BeginReturn(Now());
        ASSERT_TRUE(RunUntil([&] { return hostSide && guestSide; }));
        gate->AwaitReturn(false);
        ExpectTheGameCrosses();
    }
}

// While no return is awaited and registration is over, the host leaves no
// request waiting at the meeting point: a guest's request finds nobody, and
// is refused there after the pairing time, not joined to a stale one.
TEST_F(ResumeThroughMeetingPointTest, NoReturnIsTakenWhileNoneIsAwaited)
{
    dial.Register(Loopback(SocketTestSupport::FreePort(true)), Now(), Now() + Ticks(30));
    ASSERT_TRUE(RunUntil([&] { return dial.Secret().has_value() && gate->Secret().has_value(); }));
    dial.BeginReturn(Now());
    EXPECT_FALSE(RunUntil([&] { return hostSide != nullptr || guestSide != nullptr; }, 3.0));
    EXPECT_GT(point->Connections(), 0u);  // the guest's request waits there, alone
}

}  // namespace

// The network set-up of a game played from its window, on its own thread:
// its lines reach the screen as they are said, and stopping it ends its
// waits at once without ending the program. Loopback only.
#include "game/screen/ConsoleLines.h"
#include "game/screen/NetworkSetupTask.h"

#include "sockets/SocketTestSupport.h"

#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPClient.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class NetworkSetupTaskTest : public testing::Test {
protected:
    void SetUp() override { KLYX::FrameworkInit(); }
    void TearDown() override { KLYX::FrameworkShutdown(); }

    // A bound on waits that keeps a broken test from hanging, far beyond what
    // any of them takes.
    static bool WaitFor(const std::function<bool()>& done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static bool HasLine(const std::vector<std::string>& lines, const std::string& start)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    NetworkGame network;
    MatchState match;
};

NetworkSetupAnswers Joining(const std::string& address)
{
    NetworkSetupAnswers answers;
    answers.name = "Bob";
    answers.role = NetworkRole::Connector;
    answers.remoteHost = address;
    return answers;
}

TEST_F(NetworkSetupTaskTest, StopEndsAJoinThatKeepsTryingWithoutEndingTheProgram)
{
    // Nobody listens there: the game's join keeps trying, once a second, until stopped.
    const std::string address = "127.0.0.1:" + std::to_string(SocketTestSupport::FreePort(true));
    NetworkSetupTask task(network, match, Joining(address));
    ASSERT_TRUE(WaitFor([&] { return HasLine(task.Lines(), "Connection attempt failed."); }));
    EXPECT_TRUE(HasLine(task.Lines(), "Attempting to connect to remote: " + address + "..."));
    EXPECT_FALSE(task.Finished());

    task.Stop();
    EXPECT_TRUE(task.Finished());
    EXPECT_FALSE(task.Succeeded());
    EXPECT_FALSE(network.ready);
    // The program goes on: nothing waits as if Ctrl+C had been pressed.
    EXPECT_FALSE(KLYX::Platform::Interrupted());
}

TEST_F(NetworkSetupTaskTest, AFailedSetUpFinishesByItselfWithItsReason)
{
    NetworkSetupAnswers answers = Joining("+K7QMX-P3DRT");  // a code, and no meeting point
    NetworkSetupTask task(network, match, answers);
    ASSERT_TRUE(WaitFor([&] { return task.Finished(); }));
    EXPECT_FALSE(task.Succeeded());
    EXPECT_TRUE(HasLine(task.Lines(), "An invite code needs a meeting point"));
}

TEST_F(NetworkSetupTaskTest, AJoinThatMeetsAPeerPlays)
{
    const uint16_t port = SocketTestSupport::FreePort(true);
    KLYX::TCPServer* server = KLYX::TCPServer::Listen(port, KLYX::ListeningSockets::IPv4Only);
    ASSERT_NE(server, nullptr);
    NetworkSetupTask task(network, match, Joining("127.0.0.1:" + std::to_string(port)));

    // The other side speaks only what every game speaks: the version, then its name.
    KLYX::TCPClient* peer = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (peer = server->Accept()) != nullptr; }));
    const std::vector<uint8_t> greeting{0x01, 0x00, 3, 'A', 'n', 'n'};
    peer->Send(greeting.data(), static_cast<int32_t>(greeting.size()));
    ASSERT_TRUE(WaitFor([&] { return task.Finished(); }));

    EXPECT_TRUE(task.Succeeded());
    EXPECT_TRUE(network.ready);
    EXPECT_EQ(match.leftPlayerName, "Ann");
    EXPECT_EQ(match.rightPlayerName, "Bob");
    EXPECT_TRUE(HasLine(task.Lines(), "Done exchanging initial information."));
    peer->Close();
    server->Close();
    CloseGameConnection(network);
}

TEST(ConsoleLines, KeepsWholeLinesWithoutTheirEnds)
{
    ConsoleLines console;
    console.Stream() << "Internet IP: 203.0.113.9\nLocal IP: 192.0.2.4\r\n" << "Listening" << std::flush;
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"Internet IP: 203.0.113.9", "Local IP: 192.0.2.4"}));
    console.Stream() << " for connection" << std::endl;
    EXPECT_EQ(console.Lines().back(), "Listening for connection");
}

TEST(CancelWaits, LooksLikeARequestToEndOnlyWhileItStands)
{
    ASSERT_FALSE(KLYX::Platform::Interrupted());
    KLYX::Platform::CancelWaits(true);
    EXPECT_TRUE(KLYX::Platform::Interrupted());
    KLYX::Platform::CancelWaits(false);
    EXPECT_FALSE(KLYX::Platform::Interrupted());
}

}  // namespace

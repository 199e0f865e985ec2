// Both sides of a network match in one process. Their records cross an
// in-memory link on a simulated clock, paced by the game's own schedule (30 a
// second, one at once after a point, at most 64 applied per frame), while
// nobody touches a key. How a link that stops is given up is tested on real
// connections, in the network match tests.
#include "game/match/Match.h"
#include "game/network/SendSchedule.h"
#include "game/network/StateRecordWire.h"
#include "game/render/Scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const uint64_t ticksPerSecond = 1000000;
uint64_t simulatedNow = 0;

// Nobody touches a key; time is the simulated clock.
MatchInputs SimulatedInputs()
{
    return {[](uint8_t) { return false; }, [] { return simulatedNow; }, [] { return ticksPerSecond; }};
}

uint64_t Ticks(double seconds)
{
    return static_cast<uint64_t>(std::llround(seconds * ticksPerSecond));
}

double Seconds(uint64_t ticks)
{
    return static_cast<double>(ticks) / ticksPerSecond;
}

float Distance(Vector2 a, Vector2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

enum class Stalling { Nobody, Listener, Connector };

struct LinkCase {
    const char* name;
    double listenerFps;
    double connectorFps;
    Stalling stalling;  // that side goes 0.4 s without a frame, every 3 s
    double latency;     // seconds a record takes to cross
};

void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

// One instance of the game: its match and scene, the records that reached
// it, and its console.
struct Side {
    MatchState state;
    Scene scene;
    struct InFlight {
        uint64_t arrival;
        std::array<uint8_t, stateRecordSize> bytes;
    };
    std::deque<InFlight> inbox;
    uint64_t latency = 0;
    Side* peer = nullptr;
    uint64_t frameTicks = 0;
    uint64_t nextFrame = 0;
    SendSchedule sendSchedule;
    bool stalls = false;
    std::ostringstream console;

    void SendRecord()
    {
        std::array<uint8_t, stateRecordSize> bytes{};
        EncodeStateRecord(PackStateRecord(state), bytes.data());
        peer->inbox.push_back({simulatedNow + latency, bytes});
    }

    // The frame loop's match work: apply what has arrived, update, then send
    // when the schedule says so.
    void RunFrame()
    {
        std::streambuf* previous = std::cout.rdbuf(console.rdbuf());
        for (int applied = 0; applied < 64 && !inbox.empty() && inbox.front().arrival <= simulatedNow; ++applied) {
            ApplyStateRecord(state, scene, DecodeStateRecord(inbox.front().bytes.data()));
            inbox.pop_front();
        }
        UpdateMatch(state, scene, true);
        if (sendSchedule.Due(simulatedNow, ticksPerSecond))
            SendRecord();
        std::cout.rdbuf(previous);
    }

    // The score lines this console printed, in order.
    std::vector<std::string> ScoreLines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(console.str());
        std::string line;
        while (std::getline(text, line)) {
            if (line == "Score!" && std::getline(text, line))
                lines.push_back(line);
        }
        return lines;
    }
};

const double stallPeriod = 3.0;
const double stallLength = 0.4;
// After a stall the copies need a few records to meet again.
const double stallRecovery = 0.3;

bool InStall(uint64_t now)
{
    return std::fmod(Seconds(now), stallPeriod) < stallLength;
}

bool NearStall(uint64_t now)
{
    return std::fmod(Seconds(now), stallPeriod) < stallLength + stallRecovery;
}

class TwoPeerMatchTest : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override { StartMatch(); }

    // Two instances right after their handshake.
    void StartMatch()
    {
        std::srand(7);
        simulatedNow = 1000 * ticksPerSecond;
        largestDrift = 0.0f;
        listener = Side();
        connector = Side();

        const LinkCase& c = GetParam();
        listener.peer = &connector;
        connector.peer = &listener;
        Begin(listener, c.listenerFps, 0.0, c.stalling == Stalling::Listener, c.latency);
        Begin(connector, c.connectorFps, 0.5, c.stalling == Stalling::Connector, c.latency);

        // The roles that the handshake gives.
        listener.state.controlsRight = false;
        connector.state.controlsLeft = false;
        connector.state.ballAuthority = false;
        connector.state.isHost = false;
        for (Side* side : {&listener, &connector}) {
            side->state.leftPlayerName = "Ann";
            side->state.rightPlayerName = "Bob";
        }
    }

    void Begin(Side& side, double fps, double phase, bool stalls, double latency)
    {
        side.latency = Ticks(latency);
        side.state = StartingMatchState(SimulatedInputs());
        side.frameTicks = Ticks(1.0 / fps);
        side.nextFrame = simulatedNow + Ticks(phase / fps);
        side.sendSchedule.Start(simulatedNow, ticksPerSecond);
        side.stalls = stalls;
        side.state.afterPoint = [&side] { side.SendRecord(); };
    }

    // A rally just served by the listener: its ball leaves the middle with
    // this velocity, the connector's copy still stands there.
    void ServeRally(Vector2 velocity)
    {
        for (Side* side : {&listener, &connector}) {
            side->state.stage = Playing;
            side->state.remoteStage = Playing;
            side->state.ballRadius = 0.5f;
        }
        listener.state.ballVel = velocity;
        listener.state.lastGoodVel = velocity;
    }

    // Runs the two frame loops until `until` holds or the time is up. Returns
    // the simulated seconds that passed.
    template <typename Condition>
    double Play(double seconds, Condition until)
    {
        const uint64_t start = simulatedNow;
        const uint64_t end = start + Ticks(seconds);
        while (simulatedNow < end && !until()) {
            Side& side = listener.nextFrame <= connector.nextFrame ? listener : connector;
            simulatedNow = side.nextFrame;
            side.nextFrame += side.frameTicks;
            if (side.stalls && InStall(simulatedNow - start))
                continue;
            side.RunFrame();
            MeasureDrift(simulatedNow - start);
        }
        return Seconds(simulatedNow - start);
    }

    void MeasureDrift(uint64_t sinceStart)
    {
        if (listener.state.stage != Playing || connector.state.stage != Playing)
            return;
        if (GetParam().stalling != Stalling::Nobody && NearStall(sinceStart))
            return;
        largestDrift = std::max(largestDrift, Distance(listener.state.ballPos, connector.state.ballPos));
    }

    bool BothCounted(int points) const
    {
        auto total = [](const MatchState& m) { return m.leftPlayerScore + m.rightPlayerScore; };
        return total(listener.state) >= points && total(connector.state) >= points;
    }

    Side listener;
    Side connector;
    float largestDrift = 0.0f;
};

// The ball's diameter, with room for the frame the two sides are apart.
const float driftAllowed = 1.0f;

TEST_P(TwoPeerMatchTest, BallThatNobodyStopsIsScoredAndCountedAlike)
{
    struct Serve {
        const char* towards;
        Vector2 velocity;
        int left;
        int right;
    };
    // Aimed well past the paddle that stands in the middle of its end.
    const Serve serves[] = {{"the listener's paddle", {-6.5f, 2.5f}, 0, 1},
                            {"the connector's paddle", {6.5f, -2.5f}, 1, 0}};
    for (const Serve& serve : serves) {
        SCOPED_TRACE(serve.towards);
        StartMatch();
        ServeRally(serve.velocity);
        const double took = Play(10.0, [this] { return BothCounted(1); });
        EXPECT_LT(took, 3.0);
        for (const Side* side : {&listener, &connector}) {
            EXPECT_EQ(side->state.leftPlayerScore, serve.left);
            EXPECT_EQ(side->state.rightPlayerScore, serve.right);
        }
        EXPECT_EQ(listener.ScoreLines(), connector.ScoreLines());
        EXPECT_LE(largestDrift, driftAllowed);
    }
}

TEST_P(TwoPeerMatchTest, WholeMatchScoresOftenAndBothConsolesAgree)
{
    Play(120.0, [] { return false; });
    const std::vector<std::string> listenerLines = listener.ScoreLines();
    EXPECT_GE(listenerLines.size(), 6u) << "fewer than 3 points a minute";
    EXPECT_EQ(listenerLines, connector.ScoreLines());
    EXPECT_LE(largestDrift, driftAllowed);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, TwoPeerMatchTest,
                         testing::Values(LinkCase{"both30", 30.0, 30.0, Stalling::Nobody, 0.0},
                                         LinkCase{"both60", 60.0, 60.0, Stalling::Nobody, 0.0},
                                         LinkCase{"both144", 144.0, 144.0, Stalling::Nobody, 0.0},
                                         LinkCase{"mixed144and30", 144.0, 30.0, Stalling::Nobody, 0.0},
                                         LinkCase{"listenerStalls", 60.0, 60.0, Stalling::Listener, 0.0},
                                         LinkCase{"connectorStalls", 60.0, 60.0, Stalling::Connector, 0.0},
                                         LinkCase{"internet50ms", 60.0, 60.0, Stalling::Nobody, 0.05}),
                         [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

}  // namespace

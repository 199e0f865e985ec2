#include "game/Match.h"
#include "game/MatchInternal.h"
#include "game/Scene.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const uint64_t ticksPerSecond = 1000000;
uint64_t fakeNow = 0;
std::set<uint8_t> keysHeld;

uint64_t ReadFakeCounter() { return fakeNow; }
uint64_t FakeFrequency() { return ticksPerSecond; }
bool FakeKeyDown(uint8_t key) { return keysHeld.count(key) > 0; }

const uint8_t keyUp = 140;
const uint8_t keyW = 87;
const uint8_t keyComma = 44;
const uint8_t keyDown = 141;
const uint8_t keyS = 83;
const uint8_t keyO = 79;

// A match with a clock and a keyboard of the test's own, and the console
// captured; the process-wide state comes back as it was.
class MatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        savedState = matchState;
        savedBall = ball;
        savedLeft = leftPaddle;
        savedRight = rightPaddle;
        savedLight = lightPos;
        previousInputs = ReplaceMatchInputsForTests({FakeKeyDown, ReadFakeCounter, FakeFrequency});
        previousOutput = std::cout.rdbuf(console.rdbuf());
        Reset();
    }

    // A fresh match, for each case of a table.
    void Reset()
    {
        matchState = savedState;
        ball = savedBall;
        leftPaddle = savedLeft;
        rightPaddle = savedRight;
        lightPos = savedLight;
        console.str("");
        keysHeld.clear();
        fakeNow = 1000 * ticksPerSecond;
        std::srand(1);
        matchState = MatchState();
        matchState.lastUpdateTime = fakeNow;
        matchState.lastOwnerCheckTime = fakeNow;
    }

    void TearDown() override
    {
        std::cout.rdbuf(previousOutput);
        ReplaceMatchInputsForTests(previousInputs);
        matchState = savedState;
        ball = savedBall;
        leftPaddle = savedLeft;
        rightPaddle = savedRight;
        lightPos = savedLight;
    }

    // One local update after `seconds` of real time.
    void Frame(float seconds)
    {
        fakeNow += static_cast<uint64_t>(std::llround(seconds * ticksPerSecond));
        UpdateMatch(matchState, true);
    }

    // A rally in play with the ball where nothing touches it for a while.
    void StartRally(Vector2 position, Vector2 velocity)
    {
        matchState.stage = Playing;
        matchState.ballPos = position;
        matchState.ballVel = velocity;
        matchState.lastGoodVel = velocity;
        matchState.ballRadius = 0.5f;
    }

    std::ostringstream console;
    MatchState savedState;
    Sphere savedBall;
    Ellipsoid savedLeft, savedRight;
    Vector3 savedLight;
    MatchInputs previousInputs{};
    std::streambuf* previousOutput = nullptr;
};

TEST_F(MatchTest, KeysMoveBothPaddlesInSinglePlayerAndStopAtTheLimit)
{
    struct Case {
        std::set<uint8_t> keys;
        float expectedAfterHalfSecond;
    };
    const std::vector<Case> cases = {
        {{keyUp}, 2.5f},   {{keyW}, 2.5f},    {{keyComma}, 2.5f}, {{keyDown}, -2.5f},
        {{keyS}, -2.5f},   {{keyO}, -2.5f},   {{keyW, keyS}, 0.0f}, {{keyUp, keyW}, 2.5f},
        {{}, 0.0f},
    };
    for (const Case& c : cases) {
        Reset();
        StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
        keysHeld = c.keys;
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        EXPECT_NEAR(matchState.leftPaddleY, c.expectedAfterHalfSecond, 1e-5f);
        EXPECT_EQ(matchState.rightPaddleY, matchState.leftPaddleY);
        EXPECT_EQ(leftPaddle.centre.y, matchState.leftPaddleY);
        EXPECT_EQ(rightPaddle.centre.y, matchState.rightPaddleY);
    }

    Reset();
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    keysHeld = {keyUp};
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    EXPECT_EQ(matchState.leftPaddleY, 3.95f);
    keysHeld = {keyDown};
    for (int i = 0; i < 20; ++i)
        Frame(0.1f);
    EXPECT_EQ(matchState.rightPaddleY, -3.95f);
}

TEST_F(MatchTest, KeysMoveOnlyThePaddleThisInstanceControls)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    matchState.controlsRight = false;
    keysHeld = {keyW};
    Frame(0.2f);
    EXPECT_NEAR(matchState.leftPaddleY, 1.0f, 1e-5f);
    EXPECT_EQ(matchState.rightPaddleY, 0.0f);
}

TEST_F(MatchTest, KeysDoNothingOutsideTheRally)
{
    keysHeld = {keyUp};
    for (int stage : {Starting, EndWait, Ending}) {
        Reset();
        keysHeld = {keyUp};
        matchState.stage = stage;
        matchState.stageTime = 0.1f;
        matchState.remoteStage = Playing;
        matchState.controlsRight = false;  // keeps EndWait waiting
        Frame(0.1f);
        EXPECT_EQ(matchState.leftPaddleY, 0.0f) << "stage " << stage;
    }
}

TEST_F(MatchTest, WallsSendTheBallBackAcross)
{
    struct Case {
        Vector2 position;
        Vector2 velocity;
        float expectedY;
    };
    for (const Case& c : std::vector<Case>{{{0.0f, 4.39f}, {1.0f, 2.0f}, 4.3999f},
                                           {{0.0f, -4.39f}, {1.0f, -2.0f}, -4.3999f}}) {
        Reset();
        StartRally(c.position, c.velocity);
        Frame(0.01f);
        EXPECT_EQ(matchState.ballPos.y, c.expectedY);
        EXPECT_EQ(matchState.ballVel.y, -c.velocity.y);
        EXPECT_EQ(matchState.ballVel.x, c.velocity.x);
    }
}

TEST_F(MatchTest, ServesAreNeverTooSlowOrTooFast)
{
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::srand(seed);
        LaunchBall(matchState);
        float speed = std::hypot(matchState.ballVel.x, matchState.ballVel.y);
        ASSERT_GE(std::fabs(matchState.ballVel.x), 0.5f) << "seed " << seed;
        ASSERT_GE(speed, 6.5f - 1e-4f) << "seed " << seed;
        ASSERT_LE(speed, 7.0f + 1e-4f) << "seed " << seed;
    }
}

TEST_F(MatchTest, SlowBallGetsItsLastGoodVelocityBackAfterASecond)
{
    StartRally({0.0f, 0.0f}, {3.0f, 1.0f});
    Frame(0.01f);  // remembered as good
    matchState.ballVel = {0.1f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        Frame(0.25f);
        EXPECT_LT(std::hypot(matchState.ballVel.x, matchState.ballVel.y), 0.5f) << "frame " << i;
    }
    Frame(0.25f);  // more than a second of slow play
    EXPECT_EQ(matchState.ballVel.x, 3.0f);
    EXPECT_EQ(matchState.ballVel.y, 1.0f);
}

TEST_F(MatchTest, SlowBallWithoutAGoodVelocityIsServedAgainByItsOwner)
{
    StartRally({0.0f, 0.0f}, {0.0f, 0.1f});
    matchState.lastGoodVel = {0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        Frame(0.25f);
    float speed = std::hypot(matchState.ballVel.x, matchState.ballVel.y);
    EXPECT_GE(speed, 6.5f - 1e-4f);
    EXPECT_LE(speed, 7.0f + 1e-4f);
}

TEST_F(MatchTest, PointGoesToTheSideOppositeTheExit)
{
    struct Case {
        Vector2 position;
        Vector2 velocity;
        int left;
        int right;
    };
    for (const Case& c : std::vector<Case>{{{7.9f, 3.5f}, {5.0f, 0.0f}, 1, 0}, {{-7.9f, 3.5f}, {-5.0f, 0.0f}, 0, 1}}) {
        Reset();
        StartRally(c.position, c.velocity);
        Frame(0.05f);
        EXPECT_EQ(matchState.leftPlayerScore, c.left);
        EXPECT_EQ(matchState.rightPlayerScore, c.right);
        EXPECT_EQ(matchState.stage, EndWait);
        EXPECT_EQ(matchState.ballVel.x, 0.0f);
        EXPECT_EQ(matchState.ballVel.y, 0.0f);
        EXPECT_TRUE(matchState.pointCounted);
        std::string expected = "Score!\nOff the right side: " + std::to_string(c.left) +
                               "    -    Off the left side: " + std::to_string(c.right) + "\n";
        EXPECT_EQ(console.str(), expected);
    }
}

TEST_F(MatchTest, LongFrameMovesTheBallAtMostHalfASecond)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.5f});
    matchState.stageTime = 1.0f;
    Frame(3.0f);
    EXPECT_NEAR(matchState.ballPos.x, 0.5f, 1e-4f);
    EXPECT_NEAR(matchState.ballPos.y, 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(matchState.stageTime, 4.0f);
    EXPECT_FLOAT_EQ(matchState.runTime, 3.0f);
    EXPECT_EQ(ball.centre.x, matchState.ballPos.x);
}

TEST_F(MatchTest, UpdateWithoutTimeAdvancesNothing)
{
    StartRally({1.0f, 2.0f}, {3.0f, 1.0f});
    matchState.stageTime = 0.5f;
    matchState.runTime = 7.0f;
    matchState.fpsTime = 12.0f;
    keysHeld = {keyUp};
    fakeNow += 2 * ticksPerSecond;
    UpdateMatch(matchState, false);
    EXPECT_EQ(matchState.ballPos.x, 1.0f);
    EXPECT_EQ(matchState.ballPos.y, 2.0f);
    EXPECT_EQ(matchState.stageTime, 0.5f);
    EXPECT_EQ(matchState.runTime, 7.0f);
    EXPECT_EQ(matchState.leftPaddleY, 0.0f);
    EXPECT_EQ(console.str(), "");  // no frame-rate report
}

TEST_F(MatchTest, FrameRateIsReportedEveryTenSeconds)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    for (int i = 0; i < 9; ++i)
        Frame(1.0f);
    EXPECT_EQ(console.str(), "");
    matchState.ballPos = {0.0f, 0.0f};
    Frame(1.0f);
    EXPECT_EQ(console.str(),
              "FPS (last 10 seconds): 1   Resolution: 0x0\nOff the right side: 0    -    Off the left side: 0\n");
    EXPECT_EQ(matchState.fpsFrames, 0u);
    EXPECT_EQ(matchState.fpsTime, 0.0f);
}

TEST_F(MatchTest, StartingStageGrowsTheBallThenServes)
{
    Frame(1.2f);
    EXPECT_EQ(matchState.stage, Starting);
    EXPECT_NEAR(ball.radius, 2.0f, 1e-3f);
    Frame(1.0f);
    EXPECT_EQ(matchState.stage, StartWait);
    EXPECT_EQ(matchState.stageTime, 2.0f);
    EXPECT_EQ(ball.radius, 0.5f);
    EXPECT_GE(std::fabs(matchState.ballVel.x), 0.5f);  // served
    Frame(0.01f);
    EXPECT_EQ(matchState.stage, Playing);  // single player does not wait
}

TEST_F(MatchTest, NetworkStagesWaitForThePeer)
{
    matchState.controlsRight = false;
    matchState.stage = StartWait;
    Frame(0.1f);
    EXPECT_EQ(matchState.stage, StartWait);  // no record of the peer yet
    matchState.remoteStage = StartWait;
    Frame(0.1f);
    EXPECT_EQ(matchState.stage, Playing);

    struct Case {
        int remoteStage;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{Playing, EndWait}, {EndWait, Ending}, {Ending, Ending},
                                           {Starting, Ending}, {StartWait, Ending}}) {
        matchState.stage = EndWait;
        matchState.remoteStage = c.remoteStage;
        UpdateMatch(matchState, false);
        EXPECT_EQ(matchState.stage, c.expected) << "peer in stage " << c.remoteStage;
    }
}

TEST_F(MatchTest, EndingShrinksTheBallAndSendsThePaddlesHome)
{
    matchState.stage = Ending;
    matchState.leftPaddleY = 2.0f;
    matchState.rightPaddleY = -3.0f;
    Frame(0.5f);
    EXPECT_FLOAT_EQ(ball.radius, 0.25f);
    Frame(0.6f);
    EXPECT_EQ(matchState.stage, Starting);
    EXPECT_EQ(matchState.leftPaddleDrift, -1.0f);
    EXPECT_EQ(matchState.rightPaddleDrift, 1.5f);
    Frame(2.0f);
    EXPECT_NEAR(matchState.leftPaddleY, 0.0f, 1e-5f);
    EXPECT_NEAR(matchState.rightPaddleY, 0.0f, 1e-5f);
}

TEST_F(MatchTest, BallAtRestInsideAPaddleIsPushedOutWithoutHanging)
{
    StartRally({-6.5f, 0.0f}, {0.0f, 0.0f});
    matchState.lastGoodVel = {0.0f, 0.0f};
    matchState.controlsRight = false;
    matchState.ballAuthority = false;  // nobody nudges it
    matchState.remoteAuthority = true;
    matchState.isHost = false;
    Frame(0.01f);
    // Outside the paddle's contact ellipse (1.1 times the contact offset).
    const float r = leftPaddle.radius;
    float dx = matchState.ballPos.x + 7.0f;
    float dy = matchState.ballPos.y;
    float length = std::hypot(dx, dy);
    float edgeX = -7.0f + 1.1f * (dx / length) * r * 1.3f / leftPaddle.stretch;
    float edgeY = 1.1f * (dy / length) * r * 1.3f * 2.0f;
    EXPECT_GE(std::hypot(matchState.ballPos.x - edgeX, matchState.ballPos.y - edgeY), ball.radius * 0.999f);
}

TEST_F(MatchTest, BallMovingIntoAPaddleBouncesBack)
{
    StartRally({-5.5f, 0.0f}, {-6.0f, 0.0f});
    for (int i = 0; i < 40 && matchState.ballVel.x < 0.0f; ++i)
        Frame(0.01f);
    EXPECT_GT(matchState.ballVel.x, 0.0f);
    EXPECT_GT(matchState.ballPos.x, -7.0f);
    EXPECT_EQ(matchState.rightPlayerScore, 0);
}

TEST_F(MatchTest, OwnershipFollowsTheBallAtMostFourTimesASecond)
{
    matchState.controlsRight = false;
    matchState.ballPos = {3.0f, 0.0f};
    fakeNow += ticksPerSecond / 10;
    EXPECT_TRUE(DecideBallOwner(matchState));  // too soon to decide again
    fakeNow += ticksPerSecond / 5;
    EXPECT_FALSE(DecideBallOwner(matchState));
    matchState.ballPos = {-3.0f, 0.0f};
    fakeNow += ticksPerSecond / 10;
    EXPECT_FALSE(DecideBallOwner(matchState));
    fakeNow += ticksPerSecond / 5;
    EXPECT_TRUE(DecideBallOwner(matchState));
    matchState.ballPos = {0.0f, 0.0f};
    fakeNow += ticksPerSecond;
    EXPECT_TRUE(DecideBallOwner(matchState));  // the middle changes nothing
}

TEST_F(MatchTest, RecordsCarryTheStateAndApplyWhatThePeerControls)
{
    StartRally({1.5f, -2.0f}, {4.0f, 3.0f});
    matchState.leftPaddleY = 1.25f;
    matchState.rightPaddleY = -0.75f;
    StateRecord packed = PackStateRecord(matchState);
    EXPECT_EQ(sizeof(StateRecord), 32u);
    EXPECT_EQ(packed.ownerFlag, 1u);
    EXPECT_EQ(packed.stage, Playing);
    EXPECT_EQ(packed.ballX, 1.5f);
    EXPECT_EQ(packed.ballY, -2.0f);
    EXPECT_EQ(packed.ballVelX, 4.0f);
    EXPECT_EQ(packed.ballVelY, 3.0f);
    EXPECT_EQ(packed.leftPaddleY, 1.25f);
    EXPECT_EQ(packed.rightPaddleY, -0.75f);

    // The connecting side: the peer plays left and owns the ball.
    matchState = MatchState();
    matchState.controlsLeft = false;
    matchState.ballAuthority = false;
    matchState.isHost = false;
    matchState.stage = Playing;
    matchState.ballPos = {-2.0f, 0.0f};
    StateRecord fromPeer = packed;
    fromPeer.leftPaddleY = 3.0f;
    fromPeer.rightPaddleY = 2.0f;
    fromPeer.ownerFlag = 7;
    EXPECT_TRUE(ApplyStateRecord(matchState, fromPeer));
    EXPECT_EQ(matchState.leftPaddleY, 3.0f);
    EXPECT_EQ(matchState.rightPaddleY, 0.0f);  // ours
    EXPECT_EQ(matchState.ballPos.x, 1.5f);     // taken whole: our ball was at rest
    EXPECT_EQ(matchState.ballVel.x, 4.0f);
    EXPECT_TRUE(matchState.remoteAuthority);
    EXPECT_EQ(matchState.remoteStage, Playing);
    EXPECT_EQ(leftPaddle.centre.y, 3.0f);

    // Our ball in motion: positions are averaged, the owner's velocity taken.
    fromPeer.ballX = 0.5f;
    fromPeer.ballVelX = -1.0f;
    EXPECT_TRUE(ApplyStateRecord(matchState, fromPeer));
    EXPECT_EQ(matchState.ballPos.x, 1.0f);
    EXPECT_EQ(matchState.ballVel.x, -1.0f);
    EXPECT_EQ(matchState.ballVel.y, 3.0f);

    // While we own the ball, the peer's ball changes nothing of ours.
    matchState.ballPos = {-2.0f, 0.0f};
    matchState.ballVel = {-6.0f, 1.0f};
    matchState.ballAuthority = true;
    matchState.controlsLeft = true;
    matchState.controlsRight = false;
    EXPECT_TRUE(ApplyStateRecord(matchState, fromPeer));
    EXPECT_EQ(matchState.ballPos.x, -2.0f);
    EXPECT_EQ(matchState.ballVel.x, -6.0f);
    EXPECT_EQ(matchState.rightPaddleY, 2.0f);
}

TEST_F(MatchTest, PointFollowsThePeerThatCountedItFirst)
{
    // The connecting side, which believes it owns its copy of the ball at the
    // right end while the listener has already counted the ball out on the left.
    StartRally({7.95f, 0.0f}, {5.0f, 0.0f});
    matchState.controlsLeft = false;
    matchState.leftPlayerName = "Ann";
    matchState.rightPlayerName = "Bob";
    StateRecord counted;
    counted.ownerFlag = 1;
    counted.stage = EndWait;
    counted.ballX = -8.1f;
    counted.ballY = 1.0f;
    ASSERT_TRUE(ApplyStateRecord(matchState, counted));
    EXPECT_EQ(matchState.ballPos.x, 7.95f);  // ours, not averaged

    Frame(0.05f);
    EXPECT_EQ(matchState.stage, EndWait);
    EXPECT_EQ(matchState.rightPlayerScore, 1);
    EXPECT_EQ(matchState.leftPlayerScore, 0);
    EXPECT_EQ(console.str(), "Score!\nAnn: 0    -    Bob: 1\n");
}

TEST_F(MatchTest, PointRunsTheAfterPointHookWithTheBallStillMoving)
{
    StartRally({7.9f, 0.0f}, {5.0f, 0.0f});
    std::vector<StateRecord> sent;
    matchState.afterPoint = [&sent] { sent.push_back(PackStateRecord(matchState)); };
    Frame(0.05f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stage, EndWait);
    EXPECT_GT(sent[0].ballX, 8.0f);
    EXPECT_EQ(sent[0].ballVelX, 5.0f);
    EXPECT_EQ(matchState.ballVel.x, 0.0f);
}

TEST_F(MatchTest, RecordsWithImpossibleNumbersAreDroppedWhole)
{
    TestSupport::ErrorLogCapture log;
    matchState.controlsLeft = false;
    matchState.ballAuthority = false;
    const float nan = std::nanf("");
    const float infinity = HUGE_VALF;
    struct Case {
        const char* what;
        StateRecord record;
    };
    StateRecord good;
    good.leftPaddleY = 1.0f;
    std::vector<Case> cases;
    for (int field = 0; field < 6; ++field) {
        for (float bad : {nan, infinity, -infinity, 1e20f, -1001.0f}) {
            StateRecord r = good;
            float* fields[] = {&r.ballX, &r.ballY, &r.ballVelX, &r.ballVelY, &r.leftPaddleY, &r.rightPaddleY};
            *fields[field] = bad;
            cases.push_back({"non-finite or far off field", r});
        }
    }
    for (int stage : {-1, 5, 1000}) {
        StateRecord r = good;
        r.stage = stage;
        cases.push_back({"stage out of range", r});
    }
    for (const Case& c : cases) {
        MatchState before = matchState;
        EXPECT_FALSE(ApplyStateRecord(matchState, c.record)) << c.what;
        EXPECT_EQ(matchState.leftPaddleY, before.leftPaddleY) << c.what;
        EXPECT_EQ(matchState.ballPos.x, before.ballPos.x) << c.what;
        EXPECT_EQ(matchState.remoteStage, before.remoteStage) << c.what;
    }
    std::string expectedLine = "Ignored a state record of the other player with a number out of range.\n";
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i)
        expected += expectedLine;
    EXPECT_EQ(log.Text(), expected);

    EXPECT_TRUE(ApplyStateRecord(matchState, good));
    EXPECT_EQ(matchState.leftPaddleY, 1.0f);

    // A copy that flew on for minutes while its owner was silent is still a
    // record a table can produce.
    StateRecord farButHonest = good;
    farButHonest.ballX = -1000.0f;
    farButHonest.ballVelX = -7.0f;
    farButHonest.leftPaddleY = 2.0f;
    EXPECT_TRUE(ApplyStateRecord(matchState, farButHonest));
    EXPECT_EQ(matchState.leftPaddleY, 2.0f);
}

TEST_F(MatchTest, LightCirclesWithTheRunTime)
{
    matchState.stage = StartWait;
    matchState.controlsRight = false;
    Frame(0.0f);
    EXPECT_FLOAT_EQ(lightPos.x, 0.0f);
    EXPECT_FLOAT_EQ(lightPos.y, 5.0f * std::sin(1.0f));
    EXPECT_FLOAT_EQ(lightPos.z, -10.0f);
    Frame(2.0f);
    EXPECT_FLOAT_EQ(lightPos.x, 10.0f * std::sin(std::sin(0.5f)));
    EXPECT_FLOAT_EQ(lightPos.z, 4.0f * std::sin(0.888f) - 10.0f);
}

}  // namespace

/*
 * Drives the match logic frame by frame with a clock and keyboard under the test's control and
 * checks paddles, ball, scoring, stages, ownership and state records. The fixture hands the match
 * callbacks that read its own fields, so a test sets up a state, changes the held keys or the
 * time, runs an update and then compares match, scene and captured console. Reset has to come
 * before StartRally or changes to single fields, because it replaces the whole match. Network
 * cases need no connection: they set the control and authority flags by hand and fill in records
 * as a peer would.
 */
#include "game/match/Match.h"
#include "game/render/Scene.h"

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

// One tick of the test clock is a microsecond, so Frame(0.1f) adds 100000 ticks.
const uint64_t ticksPerSecond = 1000000;

const uint8_t keyUp = 140;
const uint8_t keyW = 87;
const uint8_t keyComma = 44;
const uint8_t keyDown = 141;
const uint8_t keyS = 83;
const uint8_t keyO = 79;

// A match with a clock and a keyboard of the test's own, its own scene, and
// the console captured.
class MatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // rdbuf returns the buffer it replaces. It is kept because std::cout must not go on
        // pointing at the fixture's buffer once the fixture is destroyed.
        previousOutput = std::cout.rdbuf(console.rdbuf());
        Reset();
    }

    // A fresh match, for each case of a table.
    void Reset()
    {
        console.str("");
        keysHeld.clear();
        // Set before the match is built, so that a reading of the clock during StartingMatchState
        // already gets this start time.
        now = 1000 * ticksPerSecond;
        std::srand(1);
        scene = Scene();
        match = StartingMatchState(TestInputs());
    }

    void TearDown() override { std::cout.rdbuf(previousOutput); }

    // The callbacks read keysHeld and now when they are called, not when they are made, so a test
    // changes the keys or the time without rebuilding the match. They capture the fixture itself,
    // which outlives its member match.
    MatchInputs TestInputs()
    {
        return {[this](uint8_t key) { return keysHeld.count(key) > 0; }, [this] { return now; },
                [] { return ticksPerSecond; }};
    }

    // One local update after `seconds` of real time.
    void Frame(float seconds)
    {
        // Rounding to the nearest tick keeps a product that lands just below a whole number from
        // losing one.
        now += static_cast<uint64_t>(std::llround(seconds * ticksPerSecond));
        UpdateMatch(match, scene, true);
    }

    // A rally in play with the ball where nothing touches it for a while.
    void StartRally(Vector2 position, Vector2 velocity)
    {
        // Jumps straight into play without the stages before it. The velocity is also stored as
        // the last good one, even when it is slow, so a test that needs another value there must
        // set it after this call.
        match.stage = Playing;
        match.ballPos = position;
        match.ballVel = velocity;
        match.lastGoodVel = velocity;
        match.ballRadius = 0.5f;
    }

    std::ostringstream console;
    std::streambuf* previousOutput = nullptr;
    // In ticks; it moves only when a test moves it, so no real time enters the results.
    uint64_t now = 0;
    std::set<uint8_t> keysHeld;
    Scene scene;
    MatchState match;
};

// Paddles move 5 units a second, so five frames of 0.1 s give 2.5. Opposite keys cancel out, and
// two keys for the same direction are no faster than one.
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
        // At one unit a second the ball stays within 3 units of the middle even in the longer run
        // below, so neither a paddle nor a point interferes.
        StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
        keysHeld = c.keys;
        for (int i = 0; i < 5; ++i)
            Frame(0.1f);
        EXPECT_NEAR(match.leftPaddleY, c.expectedAfterHalfSecond, 1e-5f);
        EXPECT_EQ(match.rightPaddleY, match.leftPaddleY);
        EXPECT_EQ(scene.leftPaddle.centre.y, match.leftPaddleY);
        EXPECT_EQ(scene.rightPaddle.centre.y, match.rightPaddleY);
    }

    Reset();
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    keysHeld = {keyUp};
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    // One second would carry the paddle to 5, so it stops at the limit. The comparison is exact
    // because the paddle rests on the limit itself, not on a sum of steps.
    EXPECT_EQ(match.leftPaddleY, 3.95f);
    keysHeld = {keyDown};
    for (int i = 0; i < 20; ++i)
        Frame(0.1f);
    EXPECT_EQ(match.rightPaddleY, -3.95f);
}

// A match controls both sides unless told otherwise. With the right side given up, 0.2 s at 5
// units a second lifts the left paddle by 1 and leaves the right one alone.
TEST_F(MatchTest, KeysMoveOnlyThePaddleThisInstanceControls)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    match.controlsRight = false;
    keysHeld = {keyW};
    Frame(0.2f);
    EXPECT_NEAR(match.leftPaddleY, 1.0f, 1e-5f);
    EXPECT_EQ(match.rightPaddleY, 0.0f);
}

TEST_F(MatchTest, KeysDoNothingOutsideTheRally)
{
    keysHeld = {keyUp};
    for (int stage : {Starting, EndWait, Ending}) {
        Reset();
        // Reset empties the held keys, so they are pressed again for this stage.
        keysHeld = {keyUp};
        match.stage = stage;
        // With the frame below this makes 0.2 s, too short for Starting or Ending to run out and
        // hand over to another stage.
        match.stageTime = 0.1f;
        match.remoteStage = Playing;
        match.controlsRight = false;  // keeps EndWait waiting
        Frame(0.1f);
        EXPECT_EQ(match.leftPaddleY, 0.0f) << "stage " << stage;
    }
}

// In 0.01 s the first ball would get to 4.39 + 2 * 0.01 = 4.41. It is set back to 4.3999 instead,
// with its vertical velocity reversed and its horizontal one untouched.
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
        EXPECT_EQ(match.ballPos.y, c.expectedY);
        EXPECT_EQ(match.ballVel.y, -c.velocity.y);
        EXPECT_EQ(match.ballVel.x, c.velocity.x);
    }
}

// Reseeding makes a failing serve repeatable from the seed in the message. The lower bound on the
// horizontal part matters because a nearly vertical serve would bounce between the walls without
// reaching a player; the small tolerance allows for float rounding.
TEST_F(MatchTest, ServesAreNeverTooSlowOrTooFast)
{
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::srand(seed);
        LaunchBall(match);
        float speed = std::hypot(match.ballVel.x, match.ballVel.y);
        ASSERT_GE(std::fabs(match.ballVel.x), 0.5f) << "seed " << seed;
        ASSERT_GE(speed, 6.5f - 1e-4f) << "seed " << seed;
        ASSERT_LE(speed, 7.0f + 1e-4f) << "seed " << seed;
    }
}

TEST_F(MatchTest, SlowBallGetsItsLastGoodVelocityBackAfterASecond)
{
    StartRally({0.0f, 0.0f}, {3.0f, 1.0f});
    Frame(0.01f);  // remembered as good
    match.ballVel = {0.1f, 0.0f};
    // Four frames of 0.25 s add up to exactly one second, which is not yet enough; the fifth makes
    // 1.25 s and brings the old velocity back.
    for (int i = 0; i < 4; ++i) {
        Frame(0.25f);
        EXPECT_LT(std::hypot(match.ballVel.x, match.ballVel.y), 0.5f) << "frame " << i;
    }
    Frame(0.25f);  // more than a second of slow play
    EXPECT_EQ(match.ballVel.x, 3.0f);
    EXPECT_EQ(match.ballVel.y, 1.0f);
}

TEST_F(MatchTest, SlowBallWithoutAGoodVelocityIsServedAgainByItsOwner)
{
    StartRally({0.0f, 0.0f}, {0.0f, 0.1f});
    // StartRally has stored the slow velocity as good. Zero means there is nothing to restore, so
    // the ball gets a new serve, within the same speed bounds as any other.
    match.lastGoodVel = {0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        Frame(0.25f);
    float speed = std::hypot(match.ballVel.x, match.ballVel.y);
    EXPECT_GE(speed, 6.5f - 1e-4f);
    EXPECT_LE(speed, 7.0f + 1e-4f);
}

// The ball goes from 7.9 to 7.9 + 5 * 0.05 = 8.15 and is out on the right, which is the left
// player's point; the second case mirrors it.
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
        EXPECT_EQ(match.leftPlayerScore, c.left);
        EXPECT_EQ(match.rightPlayerScore, c.right);
        EXPECT_EQ(match.stage, EndWait);
        EXPECT_EQ(match.ballVel.x, 0.0f);
        EXPECT_EQ(match.ballVel.y, 0.0f);
        EXPECT_TRUE(match.pointCounted);
        // Without player names the score is labelled by the exit side, so the left player's count
        // stands behind "Off the right side".
        std::string expected = "Score!\nOff the right side: " + std::to_string(c.left) +
                               "    -    Off the left side: " + std::to_string(c.right) + "\n";
        EXPECT_EQ(console.str(), expected);
    }
}

// Only the ball's movement is capped: 0.5 s at (1, 0.5) gives (0.5, 0.25). The stage time and run
// time take the full three seconds, 1 + 3 = 4 and 0 + 3 = 3.
TEST_F(MatchTest, LongFrameMovesTheBallAtMostHalfASecond)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.5f});
    match.stageTime = 1.0f;
    Frame(3.0f);
    EXPECT_NEAR(match.ballPos.x, 0.5f, 1e-4f);
    EXPECT_NEAR(match.ballPos.y, 0.25f, 1e-4f);
    EXPECT_FLOAT_EQ(match.stageTime, 4.0f);
    EXPECT_FLOAT_EQ(match.runTime, 3.0f);
    EXPECT_EQ(scene.ball.centre.x, match.ballPos.x);
}

TEST_F(MatchTest, UpdateWithoutTimeAdvancesNothing)
{
    StartRally({1.0f, 2.0f}, {3.0f, 1.0f});
    match.stageTime = 0.5f;
    match.runTime = 7.0f;
    // Already past the ten seconds between reports, so an update that counted this frame would
    // print one.
    match.fpsTime = 12.0f;
    keysHeld = {keyUp};
    now += 2 * ticksPerSecond;
    UpdateMatch(match, scene, false);
    EXPECT_EQ(match.ballPos.x, 1.0f);
    EXPECT_EQ(match.ballPos.y, 2.0f);
    EXPECT_EQ(match.stageTime, 0.5f);
    EXPECT_EQ(match.runTime, 7.0f);
    EXPECT_EQ(match.leftPaddleY, 0.0f);
    EXPECT_EQ(console.str(), "");  // no frame-rate report
}

// A held match stands still, keys and all, while the light moves on; the
// time held is no frame time for the update after it.
TEST_F(MatchTest, HeldMatchStandsStillWhileTheLightMoves)
{
    StartRally({1.0f, 2.0f}, {3.0f, 1.0f});
    match.stageTime = 0.5f;
    match.runTime = 7.0f;
    keysHeld = {keyUp};
    const Vector3 lightBefore = scene.lightPos;
    now += 5 * ticksPerSecond;
    // The hold must use up the five seconds. Otherwise the next frame would measure 5.01 s, and
    // even with the half-second cap the ball would fly to 1 + 3 * 0.5 = 2.5.
    HoldMatch(match, scene);
    EXPECT_EQ(match.ballPos.x, 1.0f);
    EXPECT_EQ(match.ballPos.y, 2.0f);
    EXPECT_EQ(match.stageTime, 0.5f);
    EXPECT_EQ(match.leftPaddleY, 0.0f);
    // The run time alone goes on, 7 + 5 = 12, since the light's position follows from it.
    EXPECT_FLOAT_EQ(match.runTime, 12.0f);
    EXPECT_NE(scene.lightPos.x, lightBefore.x);

    keysHeld.clear();
    Frame(0.01f);
    EXPECT_NEAR(match.ballPos.x, 1.03f, 1e-5f);  // one hundredth of a second of flight, not five seconds
    EXPECT_NEAR(match.stageTime, 0.51f, 1e-5f);
}

TEST_F(MatchTest, FrameRateIsReportedEveryTenSeconds)
{
    StartRally({0.0f, 0.0f}, {1.0f, 0.0f});
    Frame(1.0f);  // the match's first frame starts the clock
    // Nine counted seconds are still short of a report; the frame after them completes ten frames
    // in ten seconds, hence a rate of 1.
    for (int i = 0; i < 9; ++i)
        Frame(1.0f);
    EXPECT_EQ(console.str(), "");
    // Each one-second frame moves the ball by the capped 0.5, so it is at 5 by now. Back in the
    // middle, it cannot meet the paddle or score and add to the output.
    match.ballPos = {0.0f, 0.0f};
    Frame(1.0f);
    EXPECT_EQ(console.str(),
              "FPS (last 10 seconds): 1   Resolution: 0x0\nOff the right side: 0    -    Off the left side: 0\n");
    EXPECT_EQ(match.fpsFrames, 0u);
    EXPECT_EQ(match.fpsTime, 0.0f);
}

TEST_F(MatchTest, TheFirstFrameRateCountsOnlyTheMatchNotTheTimeBefore)
{
    // Three quarters of a minute at the console's questions and the window's
    // first second, then forty frames of a quarter second each.
    Frame(45.0f);
    // 40 frames in 10 s make a rate of 4. Had the 45 s before them been counted, the report would
    // have come early and with a lower rate.
    for (int i = 0; i < 40; ++i)
        Frame(0.25f);
    // The match plays on from its starting stage and may print score lines first, so the text is
    // cut at the report. If there is none, find gives npos and substr throws, which fails the
    // test.
    const std::string report = console.str().substr(console.str().find("FPS"));
    EXPECT_EQ(report.substr(0, report.find('\n')), "FPS (last 10 seconds): 4   Resolution: 0x0");
}

TEST_F(MatchTest, StartingStageGrowsTheBallThenServes)
{
    Frame(1.2f);
    EXPECT_EQ(match.stage, Starting);
    EXPECT_NEAR(scene.ball.radius, 2.0f, 1e-3f);
    // 2.2 s have passed in all, yet the new stage starts with a stage time of exactly 2.
    Frame(1.0f);
    EXPECT_EQ(match.stage, StartWait);
    EXPECT_EQ(match.stageTime, 2.0f);
    EXPECT_EQ(scene.ball.radius, 0.5f);
    EXPECT_GE(std::fabs(match.ballVel.x), 0.5f);  // served
    Frame(0.01f);
    EXPECT_EQ(match.stage, Playing);  // single player does not wait
}

TEST_F(MatchTest, NetworkStagesWaitForThePeer)
{
    match.controlsRight = false;
    match.stage = StartWait;
    Frame(0.1f);
    EXPECT_EQ(match.stage, StartWait);  // no record of the peer yet
    match.remoteStage = StartWait;
    Frame(0.1f);
    EXPECT_EQ(match.stage, Playing);

    struct Case {
        int remoteStage;
        int expected;
    };
    // EndWait holds only while the peer is still Playing. A peer in another stage has already seen
    // the point, and waiting for it to show EndWait could last forever.
    for (const Case& c : std::vector<Case>{{Playing, EndWait}, {EndWait, Ending}, {Ending, Ending},
                                           {Starting, Ending}, {StartWait, Ending}}) {
        match.stage = EndWait;
        match.remoteStage = c.remoteStage;
        // The stage changes even in an update that advances no time.
        UpdateMatch(match, scene, false);
        EXPECT_EQ(match.stage, c.expected) << "peer in stage " << c.remoteStage;
    }
}

TEST_F(MatchTest, EndingShrinksTheBallAndSendsThePaddlesHome)
{
    match.stage = Ending;
    match.leftPaddleY = 2.0f;
    match.rightPaddleY = -3.0f;
    Frame(0.5f);
    // The ball shrinks from 0.5 to nothing over one second, so half of it is left after 0.5 s.
    EXPECT_FLOAT_EQ(scene.ball.radius, 0.25f);
    Frame(0.6f);
    EXPECT_EQ(match.stage, Starting);
    // The drift is the way home spread over two seconds: -2 / 2 = -1 for the left paddle and 3 / 2
    // = 1.5 for the right. The two-second frame that follows then ends at 0.
    EXPECT_EQ(match.leftPaddleDrift, -1.0f);
    EXPECT_EQ(match.rightPaddleDrift, 1.5f);
    Frame(2.0f);
    EXPECT_NEAR(match.leftPaddleY, 0.0f, 1e-5f);
    EXPECT_NEAR(match.rightPaddleY, 0.0f, 1e-5f);
}

// A ball at rest has no direction of travel to back out along, so the push has to work without
// one.
TEST_F(MatchTest, BallAtRestInsideAPaddleIsPushedOutWithoutHanging)
{
    StartRally({-6.5f, 0.0f}, {0.0f, 0.0f});
    match.lastGoodVel = {0.0f, 0.0f};
    match.controlsRight = false;
    match.ballAuthority = false;  // nobody nudges it
    match.remoteAuthority = true;
    match.isHost = false;
    Frame(0.01f);
    // Outside the paddle's contact ellipse (1.1 times the contact offset).
    const float r = scene.leftPaddle.radius;
    float dx = match.ballPos.x + 7.0f;
    float dy = match.ballPos.y;
    float length = std::hypot(dx, dy);
    // The point of the ellipse in the ball's direction from the paddle's centre at x = -7: the
    // unit vector times the half-axes, which are narrowed by the stretch in x and doubled in y.
    // The ball's centre must be at least its radius away from it, with a little slack for
    // rounding.
    float edgeX = -7.0f + 1.1f * (dx / length) * r * 1.3f / scene.leftPaddle.stretch;
    float edgeY = 1.1f * (dy / length) * r * 1.3f * 2.0f;
    EXPECT_GE(std::hypot(match.ballPos.x - edgeX, match.ballPos.y - edgeY), scene.ball.radius * 0.999f);
}

TEST_F(MatchTest, BallMovingIntoAPaddleBouncesBack)
{
    StartRally({-5.5f, 0.0f}, {-6.0f, 0.0f});
    // The ball covers 0.06 a frame. Without a bounce, 40 frames would take it to -7.9, past the
    // paddle's centre, and the checks below would fail.
    for (int i = 0; i < 40 && match.ballVel.x < 0.0f; ++i)
        Frame(0.01f);
    EXPECT_GT(match.ballVel.x, 0.0f);
    EXPECT_GT(match.ballPos.x, -7.0f);
    EXPECT_EQ(match.rightPlayerScore, 0);
}

// This instance plays the left side, so it gives the ball up on the right and takes it back on the
// left. A tenth of a second after the last decision the old answer stands; 0.3 s after it, a new
// one is made.
TEST_F(MatchTest, OwnershipFollowsTheBallAtMostFourTimesASecond)
{
    match.controlsRight = false;
    match.ballPos = {3.0f, 0.0f};
    now += ticksPerSecond / 10;
    EXPECT_TRUE(DecideBallOwner(match));  // too soon to decide again
    now += ticksPerSecond / 5;
    EXPECT_FALSE(DecideBallOwner(match));
    match.ballPos = {-3.0f, 0.0f};
    now += ticksPerSecond / 10;
    EXPECT_FALSE(DecideBallOwner(match));
    now += ticksPerSecond / 5;
    EXPECT_TRUE(DecideBallOwner(match));
    match.ballPos = {0.0f, 0.0f};
    now += ticksPerSecond;
    EXPECT_TRUE(DecideBallOwner(match));  // the middle changes nothing
}

TEST_F(MatchTest, RecordsCarryTheStateAndApplyWhatThePeerControls)
{
    StartRally({1.5f, -2.0f}, {4.0f, 3.0f});
    match.leftPaddleY = 1.25f;
    match.rightPaddleY = -0.75f;
    StateRecord packed = PackStateRecord(match);
    // Eight fields of four bytes without padding; a field added or widened changes the size that
    // both players must agree on.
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
    match = MatchState();
    // A default match has no clock or keyboard, so they are supplied again.
    match.inputs = TestInputs();
    match.controlsLeft = false;
    match.ballAuthority = false;
    match.isHost = false;
    match.stage = Playing;
    match.ballPos = {-2.0f, 0.0f};
    StateRecord fromPeer = packed;
    fromPeer.leftPaddleY = 3.0f;
    fromPeer.rightPaddleY = 2.0f;
    // Packing writes 1, but a different nonzero value must count as ownership too.
    fromPeer.ownerFlag = 7;
    EXPECT_TRUE(ApplyStateRecord(match, scene, fromPeer));
    EXPECT_EQ(match.leftPaddleY, 3.0f);
    EXPECT_EQ(match.rightPaddleY, 0.0f);  // ours
    EXPECT_EQ(match.ballPos.x, 1.5f);     // taken whole: our ball was at rest
    EXPECT_EQ(match.ballVel.x, 4.0f);
    EXPECT_TRUE(match.remoteAuthority);
    EXPECT_EQ(match.remoteStage, Playing);
    EXPECT_EQ(scene.leftPaddle.centre.y, 3.0f);

    // Our ball in motion: positions are averaged, the owner's velocity taken.
    fromPeer.ballX = 0.5f;
    fromPeer.ballVelX = -1.0f;
    EXPECT_TRUE(ApplyStateRecord(match, scene, fromPeer));
    // The average of our 1.5 and the peer's 0.5.
    EXPECT_EQ(match.ballPos.x, 1.0f);
    EXPECT_EQ(match.ballVel.x, -1.0f);
    EXPECT_EQ(match.ballVel.y, 3.0f);

    // While we own the ball, the peer's ball changes nothing of ours.
    match.ballPos = {-2.0f, 0.0f};
    match.ballVel = {-6.0f, 1.0f};
    // The record still claims the ball for the peer, and our own authority wins. The sides are
    // swapped as well, so now the right paddle is the one taken from the record.
    match.ballAuthority = true;
    match.controlsLeft = true;
    match.controlsRight = false;
    EXPECT_TRUE(ApplyStateRecord(match, scene, fromPeer));
    EXPECT_EQ(match.ballPos.x, -2.0f);
    EXPECT_EQ(match.ballVel.x, -6.0f);
    EXPECT_EQ(match.rightPaddleY, 2.0f);
}

// Our own copy would leave on the right, 7.95 + 5 * 0.05 = 8.2, and give Ann the point. The record
// already shows EndWait with the ball at -8.1, so the point goes to Bob and both sides keep the
// same score.
TEST_F(MatchTest, PointFollowsThePeerThatCountedItFirst)
{
    // The connecting side, which believes it owns its copy of the ball at the
    // right end while the listener has already counted the ball out on the left.
    StartRally({7.95f, 0.0f}, {5.0f, 0.0f});
    match.controlsLeft = false;
    match.leftPlayerName = "Ann";
    match.rightPlayerName = "Bob";
    StateRecord counted;
    counted.ownerFlag = 1;
    counted.stage = EndWait;
    counted.ballX = -8.1f;
    counted.ballY = 1.0f;
    ASSERT_TRUE(ApplyStateRecord(match, scene, counted));
    EXPECT_EQ(match.ballPos.x, 7.95f);  // ours, not averaged

    Frame(0.05f);
    EXPECT_EQ(match.stage, EndWait);
    EXPECT_EQ(match.rightPlayerScore, 1);
    EXPECT_EQ(match.leftPlayerScore, 0);
    EXPECT_EQ(console.str(), "Score!\nAnn: 0    -    Bob: 1\n");
}

TEST_F(MatchTest, PointRunsTheAfterPointHookWithTheBallStillMoving)
{
    StartRally({7.9f, 0.0f}, {5.0f, 0.0f});
    std::vector<StateRecord> sent;
    // The hook runs after the stage has changed but before the ball is stopped, so a record packed
    // in it still shows the peer on which side the ball went out.
    match.afterPoint = [this, &sent] { sent.push_back(PackStateRecord(match)); };
    Frame(0.05f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stage, EndWait);
    EXPECT_GT(sent[0].ballX, 8.0f);
    EXPECT_EQ(sent[0].ballVelX, 5.0f);
    EXPECT_EQ(match.ballVel.x, 0.0f);
}

TEST_F(MatchTest, RecordsWithImpossibleNumbersAreDroppedWhole)
{
    TestSupport::ErrorLogCapture log;
    match.controlsLeft = false;
    match.ballAuthority = false;
    // NaN compares false with every limit, so a test such as value > limit would let it through.
    const float nan = std::nanf("");
    const float infinity = HUGE_VALF;
    struct Case {
        const char* what;
        StateRecord record;
    };
    StateRecord good;
    // The peer controls the left paddle here, so a record applied in part would show up as a
    // paddle at 1.
    good.leftPaddleY = 1.0f;
    std::vector<Case> cases;
    for (int field = 0; field < 6; ++field) {
        for (float bad : {nan, infinity, -infinity, 1e20f, -1001.0f}) {
            StateRecord r = good;
            // The pointers are taken anew for each copy, so that the index picks which one of its
            // six numbers to spoil. That makes 6 * 5 = 30 cases, and the three stages below bring
            // them to 33.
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
        MatchState before = match;
        EXPECT_FALSE(ApplyStateRecord(match, scene, c.record)) << c.what;
        EXPECT_EQ(match.leftPaddleY, before.leftPaddleY) << c.what;
        EXPECT_EQ(match.ballPos.x, before.ballPos.x) << c.what;
        EXPECT_EQ(match.remoteStage, before.remoteStage) << c.what;
    }
    std::string expectedLine = "Ignored a state record of the other player with a number out of range.\n";
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i)
        expected += expectedLine;
    EXPECT_EQ(log.Text(), expected);

    EXPECT_TRUE(ApplyStateRecord(match, scene, good));
    EXPECT_EQ(match.leftPaddleY, 1.0f);

    // A copy that flew on for minutes while its owner was silent is still a
    // record a table can produce.
    StateRecord farButHonest = good;
    // Exactly 1000 is accepted, while the -1001 above is refused. At 7 units a second, the fastest
    // serve, a ball needs about 143 s to get that far.
    farButHonest.ballX = -1000.0f;
    farButHonest.ballVelX = -7.0f;
    farButHonest.leftPaddleY = 2.0f;
    EXPECT_TRUE(ApplyStateRecord(match, scene, farButHonest));
    EXPECT_EQ(match.leftPaddleY, 2.0f);
}

// With the peer absent the match stays in StartWait, and the light moves all the same. After 2 s
// its angles are 2 * 0.25 = 0.5 for x and 2 * 0.444 = 0.888 for z; the sine within a sine keeps x
// within 10 * sin(1), about 8.41.
TEST_F(MatchTest, LightCirclesWithTheRunTime)
{
    match.stage = StartWait;
    match.controlsRight = false;
    Frame(0.0f);
    EXPECT_FLOAT_EQ(scene.lightPos.x, 0.0f);
    EXPECT_FLOAT_EQ(scene.lightPos.y, 5.0f * std::sin(1.0f));
    EXPECT_FLOAT_EQ(scene.lightPos.z, -10.0f);
    Frame(2.0f);
    EXPECT_FLOAT_EQ(scene.lightPos.x, 10.0f * std::sin(std::sin(0.5f)));
    EXPECT_FLOAT_EQ(scene.lightPos.z, 4.0f * std::sin(0.888f) - 10.0f);
}

}  // namespace

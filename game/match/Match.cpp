#include "game/match/Match.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/graphics/Window.h"
#include "klyx/input/KeyCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

const float paddleLimit = 3.95f;
const float wallLimit = 4.4f;
const float wallReturn = 4.3999f;
const float outOfPlayX = 8.0f;
const float paddleSpeed = 5.0f;
const float smallestHorizontalSpeed = 0.5f;
const float slowBallSpeed = 0.5f;
const float slowBallPatience = 1.0f;
const float largestSlowBallStep = 0.25f;
const float largestFrameTime = 0.5f;
const float subStep = 0.01f;
const double ownerDecisionInterval = 0.25;
const float startingLength = 2.0f;
const float endingLength = 1.0f;
const float reportInterval = 10.0f;
// Nothing on the table comes near these. A ball copy that flies on while its
// owner is silent travels about 7 units a second, so a peer's honest record
// stays inside for minutes of silence, and squares of these numbers stay far
// from the float range in the renderer's intersection arithmetic.
const float farthestReportedPosition = 1000.0f;
const float fastestReportedSpeed = 1000.0f;
// A ball that cannot leave the paddle by its own velocity within this many
// push-out turns is put just outside it.
const int largestPushOutTurns = 20000;

const KLYX::KeyCode upKeys[] = {KLYX::Key::Up, KLYX::Key::W, KLYX::Key::Comma};
const KLYX::KeyCode downKeys[] = {KLYX::Key::Down, KLYX::Key::S, KLYX::Key::O};

// 0 to 32767, whatever the C library's range.
float Random()
{
    return static_cast<float>(std::rand() & 0x7FFF);
}

double SecondsBetween(const MatchInputs& inputs, uint64_t earlier, uint64_t later)
{
    return static_cast<double>(static_cast<int64_t>(later - earlier)) / static_cast<double>(inputs.counterFrequency());
}

bool AnyKeyDown(const MatchInputs& inputs, const KLYX::KeyCode (&keys)[3])
{
    return std::any_of(std::begin(keys), std::end(keys),
                       [&inputs](KLYX::KeyCode key) { return inputs.isKeyDown(key); });
}

void PrintScoreLine(const MatchState& m)
{
    std::cout << m.leftPlayerName << ": " << m.leftPlayerScore << "    -    " << m.rightPlayerName << ": "
              << m.rightPlayerScore << std::endl;
}

void ReportFrameRate(const MatchState& m)
{
    float fps = static_cast<float>(m.fpsFrames) / m.fpsTime;
    std::optional<KLYX::WindowSettings> settings = KLYX::GetWindowSettings();
    std::cout << "FPS (last 10 seconds): " << fps << "   Resolution: " << (settings ? settings->width : 0) << "x"
              << (settings ? settings->height : 0) << "\n";
    PrintScoreLine(m);
}

// The first local update is the match's first frame: its time since the
// program started (the console dialogue, the window's first second) is no
// frame time, so the report's clock starts there.
void CountFrame(MatchState& m, float dt)
{
    if (!m.frameRateClockStarted) {
        m.frameRateClockStarted = true;
        return;
    }
    m.fpsFrames += 1;
    m.fpsTime += dt;
    if (m.fpsTime >= reportInterval) {
        ReportFrameRate(m);
        m.fpsTime = 0.0f;
        m.fpsFrames = 0;
    }
}

void MoveLight(Scene& scene, float t)
{
    scene.lightPos = {10.0f * std::sin(std::sin(0.25f * t)), 5.0f * std::sin(std::cos(0.333f * t)),
                4.0f * std::sin(0.444f * t) - 10.0f};
}

void CopyIntoScene(const MatchState& m, Scene& scene)
{
    scene.leftPaddle.centre.x = -paddleX;
    scene.leftPaddle.centre.y = m.leftPaddleY;
    scene.rightPaddle.centre.x = paddleX;
    scene.rightPaddle.centre.y = m.rightPaddleY;
    scene.ball.centre.x = m.ballPos.x;
    scene.ball.centre.y = m.ballPos.y;
    scene.ball.radius = m.ballRadius;
}

void MovePaddles(MatchState& m, float dt)
{
    if (AnyKeyDown(m.inputs, upKeys)) {
        if (m.controlsLeft)
            m.leftPaddleY += paddleSpeed * dt;
        if (m.controlsRight)
            m.rightPaddleY += paddleSpeed * dt;
    }
    if (AnyKeyDown(m.inputs, downKeys)) {
        if (m.controlsLeft)
            m.leftPaddleY -= paddleSpeed * dt;
        if (m.controlsRight)
            m.rightPaddleY -= paddleSpeed * dt;
    }
    m.leftPaddleY = std::min(m.leftPaddleY, paddleLimit);
    m.rightPaddleY = std::min(m.rightPaddleY, paddleLimit);
    m.leftPaddleY = std::max(m.leftPaddleY, -paddleLimit);
    m.rightPaddleY = std::max(m.rightPaddleY, -paddleLimit);
}

// The paddle's contact ellipse lies a little outside the drawn paddle: 1.3 r / s
// across it and 2.6 r along it.
void TouchPaddle(MatchState& m, const Ellipsoid& paddle, float centreX, float paddleY, float step)
{
    const Vector2 centre{centreX, paddleY};
    const float r = paddle.radius;
    const float s = paddle.stretch;
    const float ballRadius = m.ballRadius;
    Vector2 position = m.ballPos;
    Vector2 velocity = m.ballVel;

    Vector2 n = Unit(Subtract(position, centre));
    Vector2 e{n.x * r * 1.3f / s, n.y * r * 1.3f * 2.0f};
    Vector2 contact = Add(centre, e);
    if (!(ballRadius + 0.2f > Length(Subtract(position, contact))))
        return;

    if (Dot(Unit(velocity), n) < 0.0f) {
        Vector2 k = Unit(Vector2{10.0f * e.x, e.y});
        velocity = Subtract(velocity, Scale(k, 2.0f * Dot(velocity, k)));
    } else {
        velocity = Add(velocity, Scale(Subtract(position, centre), step));
    }

    Vector2 outer = Add(centre, Scale(e, 1.1f));
    int turns = 0;
    while (Length(Subtract(position, outer)) < ballRadius) {
        if (++turns > largestPushOutTurns) {
            // Too slow to get out: put it on the edge, on the paddle's side of nothing.
            position = Add(outer, Scale(n, ballRadius));
            break;
        }
        position = Add(position, Scale(velocity, 0.0001f));
    }

    m.ballPos = position;
    m.ballVel = velocity;
}

void Score(MatchState& m)
{
    if (!m.pointCounted) {
        // Once the peer has counted the rally, the point follows the side its
        // ball left by: both consoles then count alike even when the two
        // copies of the ball differ.
        const float exitX = m.remoteStage == EndWait ? m.remoteBallPos.x : m.ballPos.x;
        if (exitX < 0.0f)
            m.rightPlayerScore += 1;
        else
            m.leftPlayerScore += 1;
    }
    std::cout << "Score!\n";
    PrintScoreLine(m);
    m.pointCounted = true;
    m.stageTime = 0.0f;
    m.stage = EndWait;
    if (m.afterPoint)
        m.afterPoint();
    m.ballVel = {0.0f, 0.0f};
}

void RecoverSlowBall(MatchState& m, float dt)
{
    float speed = Length(m.ballVel);
    if (speed < slowBallSpeed) {
        m.slowBallTime += std::min(dt, largestSlowBallStep);
        if (m.slowBallTime > slowBallPatience) {
            if (Length(m.lastGoodVel) >= slowBallSpeed)
                m.ballVel = m.lastGoodVel;
            else if (m.ballAuthority)
                LaunchBall(m);
        }
    } else {
        m.slowBallTime = 0.0f;
        m.lastGoodVel = m.ballVel;
    }
}

void PlayRally(MatchState& m, const Scene& scene, float frameTime)
{
    RecoverSlowBall(m, frameTime);
    const float dt = std::min(frameTime, largestFrameTime);
    MovePaddles(m, dt);

    float remaining = dt;
    while (remaining > 0.0f) {
        const float step = std::min(remaining, subStep);
        remaining -= step;

        if (DecideBallOwner(m) && std::fabs(m.ballVel.x) < smallestHorizontalSpeed) {
            float nudge = Random() / 32767.0f * step * 0.25f;
            m.ballVel.x += m.ballVel.x < 0.0f ? -nudge : nudge;
        }

        m.ballPos.x += m.ballVel.x * step;
        m.ballPos.y += m.ballVel.y * step;

        if (m.ballPos.y > wallLimit) {
            m.ballPos.y = wallReturn;
            m.ballVel.y = -m.ballVel.y;
        } else if (m.ballPos.y < -wallLimit) {
            m.ballPos.y = -wallReturn;
            m.ballVel.y = -m.ballVel.y;
        }

        if (m.controlsLeft)
            TouchPaddle(m, scene.leftPaddle, -paddleX, m.leftPaddleY, step);
        if (m.controlsRight)
            TouchPaddle(m, scene.rightPaddle, paddleX, m.rightPaddleY, step);

        bool outOfPlay = m.ballPos.x < -outOfPlayX || m.ballPos.x > outOfPlayX;
        if (outOfPlay && (DecideBallOwner(m) || m.remoteStage == EndWait)) {
            Score(m);
            return;
        }
    }
}

void RunStageRule(MatchState& m, const Scene& scene, float dt)
{
    switch (m.stage) {
    case Starting:
        m.ballPos = {0.0f, 0.0f};
        if (m.stageTime > startingLength) {
            m.ballRadius = 0.5f;
            m.pointCounted = false;
            m.stageTime = startingLength;
            m.stage = StartWait;
            if (DecideBallOwner(m) && std::fabs(m.ballVel.x) < smallestHorizontalSpeed)
                LaunchBall(m);
        } else {
            // Grows to 2.0 at 1.2 s and settles at 0.5 at 2.0 s.
            float wave = std::sin(m.stageTime * 0.5f * 3.141592f * 0.8333333f);
            m.ballRadius = 2.0f * wave * wave;
            m.leftPaddleY += m.leftPaddleDrift * dt;
            m.rightPaddleY += m.rightPaddleDrift * dt;
        }
        break;
    case StartWait:
        if ((m.controlsLeft && m.controlsRight) || m.remoteStage >= StartWait)
            m.stage = Playing;
        break;
    case Playing:
        PlayRally(m, scene, dt);
        break;
    case EndWait:
        // Waits only while the peer is still playing the rally.
        if ((m.controlsLeft && m.controlsRight) || m.remoteStage >= EndWait || m.remoteStage <= StartWait)
            m.stage = Ending;
        break;
    case Ending:
        if (m.stageTime > endingLength) {
            m.stageTime = 0.0f;
            m.stage = Starting;
            // The paddles glide back to the middle during the next 2 s.
            m.leftPaddleDrift = -m.leftPaddleY * 0.5f;
            m.rightPaddleDrift = -m.rightPaddleY * 0.5f;
        } else {
            m.ballRadius = (1.0f - m.stageTime) * 0.5f;
        }
        break;
    default:
        break;
    }
}

bool IsWithin(float value, float limit)
{
    return std::isfinite(value) && std::fabs(value) <= limit;
}

// Whether every number of a record is one that a table can produce.
bool IsPlausible(const StateRecord& r)
{
    for (float position : {r.ballX, r.ballY, r.leftPaddleY, r.rightPaddleY}) {
        if (!IsWithin(position, farthestReportedPosition))
            return false;
    }
    for (float speed : {r.ballVelX, r.ballVelY}) {
        if (!IsWithin(speed, fastestReportedSpeed))
            return false;
    }
    return r.stage >= Starting && r.stage <= Ending;
}

}  // namespace

bool DecideBallOwner(MatchState& m)
{
    uint64_t now = m.inputs.readCounter();
    if (SecondsBetween(m.inputs, m.lastOwnerCheckTime, now) > ownerDecisionInterval) {
        m.lastOwnerCheckTime = now;
        if (m.ballPos.x < 0.0f)
            m.ballAuthority = m.controlsLeft;
        else if (m.ballPos.x > 0.0f)
            m.ballAuthority = m.controlsRight;
    }
    return m.ballAuthority;
}

void LaunchBall(MatchState& m)
{
    do {
        float angle = Random() / 32767.0f * 2.0f * 3.14159265f;
        m.ballVel = {std::sin(angle), std::cos(angle)};
        float speed = Random() / 32767.0f * 0.5f + 6.5f;
        m.ballVel.x *= speed;
        m.ballVel.y *= speed;
    } while (std::fabs(m.ballVel.x) < smallestHorizontalSpeed);
}

void UpdateMatch(MatchState& m, Scene& scene, bool local)
{
    float dt = 0.0f;
    if (local) {
        uint64_t now = m.inputs.readCounter();
        dt = static_cast<float>(SecondsBetween(m.inputs, m.lastUpdateTime, now));
        m.lastUpdateTime = now;
        m.runTime += dt;
        CountFrame(m, dt);
    }

    MoveLight(scene, m.runTime);
    m.stageTime += dt;

    // The host takes a ball that nobody owns.
    if (!m.remoteAuthority && !DecideBallOwner(m) && local && m.isHost)
        m.ballAuthority = true;

    RunStageRule(m, scene, dt);
    CopyIntoScene(m, scene);
}

void HoldMatch(MatchState& m, Scene& scene)
{
    const uint64_t now = m.inputs.readCounter();
    m.runTime += static_cast<float>(SecondsBetween(m.inputs, m.lastUpdateTime, now));
    m.lastUpdateTime = now;
    MoveLight(scene, m.runTime);
}

StateRecord PackStateRecord(MatchState& m)
{
    StateRecord record;
    record.ownerFlag = DecideBallOwner(m) ? 1u : 0u;
    record.stage = m.stage;
    record.ballX = m.ballPos.x;
    record.ballY = m.ballPos.y;
    record.ballVelX = m.ballVel.x;
    record.ballVelY = m.ballVel.y;
    record.leftPaddleY = m.leftPaddleY;
    record.rightPaddleY = m.rightPaddleY;
    return record;
}

bool ApplyStateRecord(MatchState& m, Scene& scene, const StateRecord& record)
{
    if (!IsPlausible(record)) {
        KLYX::LogError("Ignored a state record of the other player with a number out of range.\n");
        return false;
    }

    const Vector2 reportedPos{record.ballX, record.ballY};
    if (!DecideBallOwner(m)) {
        // The owner's velocity always, so that both copies fly the same way;
        // its position whole while ours is slow, else halfway, so that a late
        // record does not make the ball jump.
        if (Length(m.ballVel) < slowBallSpeed)
            m.ballPos = reportedPos;
        else
            m.ballPos = Scale(Add(reportedPos, m.ballPos), 0.5f);
        m.ballVel = {record.ballVelX, record.ballVelY};
    }
    if (!m.controlsLeft)
        m.leftPaddleY = record.leftPaddleY;
    if (!m.controlsRight)
        m.rightPaddleY = record.rightPaddleY;
    m.remoteStage = record.stage;
    m.remoteAuthority = record.ownerFlag != 0;
    m.remoteBallPos = reportedPos;

    UpdateMatch(m, scene, false);
    return true;
}

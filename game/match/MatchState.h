#pragma once
// The record of one side's match. The game's entry point owns one and hands
// it down the frame loop; a test can hold two that play each other.
//
// Threads: main thread only; the match rules and the network set-up write it
// unlocked, and afterPoint runs inside UpdateMatch.
#include "game/render/VectorMath.h"

#include <cstdint>
#include <functional>
#include <string>

// What the match reads from outside: whether a key is down, and a
// high-resolution counter with its ticks per second. The game's are the
// keyboard and the system's counter; a test puts in its own.
struct MatchInputs {
    std::function<bool(uint8_t keyCode)> isKeyDown;
    std::function<uint64_t()> readCounter;
    std::function<uint64_t()> counterFrequency;
};

// The keyboard and the system's high-resolution counter.
MatchInputs KeyboardAndClock();

enum MatchStage : int32_t {
    Starting = 0,
    StartWait = 1,
    Playing = 2,
    EndWait = 3,
    Ending = 4,
};

struct MatchState {
    int32_t stage = Starting;
    float stageTime = 0;
    Vector2 ballPos;
    Vector2 ballVel;
    Vector2 lastGoodVel;
    float ballRadius = 0.5f;  // animated by the stages, read back by the paddle contact
    float slowBallTime = 0;
    float leftPaddleY = 0;
    float rightPaddleY = 0;
    float leftPaddleDrift = 0;
    float rightPaddleDrift = 0;
    bool pointCounted = false;
    int32_t leftPlayerScore = 0;   // balls that left past the right end
    int32_t rightPlayerScore = 0;  // balls that left past the left end
    std::string leftPlayerName = "Off the right side";
    std::string rightPlayerName = "Off the left side";
    bool controlsLeft = true;
    bool controlsRight = true;
    bool ballAuthority = true;
    bool isHost = true;
    int32_t remoteStage = Starting;
    bool remoteAuthority = false;
    Vector2 remoteBallPos;  // the ball position in the peer's last record
    float runTime = 0;
    uint32_t fpsFrames = 0;
    float fpsTime = 0;
    // The frame-rate report counts from the match's first frame, not from the
    // program's start.
    bool frameRateClockStarted = false;
    uint64_t lastUpdateTime = 0;
    uint64_t lastOwnerCheckTime = 0;
    // Runs right after a point, so that the peer hears of it at once; empty in
    // single player.
    std::function<void()> afterPoint;
    MatchInputs inputs = KeyboardAndClock();
};

// A match whose clocks start now, read from `inputs`: the game's starts with
// the program, before the console dialogue.
MatchState StartingMatchState(MatchInputs inputs);

#pragma once
// What one instance tells the other about its match, about thirty times a
// second and at every point.
//
// Threads: a plain value, used by whichever thread holds the copy.
#include <cstdint>

struct StateRecord {
    uint32_t ownerFlag = 0;  // 1 when the sender owns the ball; any non-zero value counts as 1
    int32_t stage = 0;
    float ballX = 0;
    float ballY = 0;
    float ballVelX = 0;
    float ballVelY = 0;
    float leftPaddleY = 0;
    float rightPaddleY = 0;
};

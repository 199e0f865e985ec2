#pragma once
// The mouse as the game reads it: buttons held and pressed this frame, the
// pointer's position in the client area (origin at the bottom left, y up),
// this frame's moves and wheel turns.
//
// Threads: main thread only, like the window.
#include "klyx/platform/WindowMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KLYX {

// 1 left, 2 right, 3 middle, 4-13 the extended buttons 0-9; 0 an extended
// button of a number the framework does not know.
using MouseButton = uint8_t;

struct MousePosition {
    int16_t x = 0;
    int16_t y = 0;  // the bottom row is 1, the top row the client height

    bool operator==(const MousePosition&) const = default;
};

namespace Mouse {

bool IsButtonDown(MouseButton button);
// "Left Mouse Button"...; "??? Unknown Mouse Button ???" for 0 and for codes
// past the last button.
std::string GetFriendlyName(MouseButton button);

// Held now, in the order they went down, each once.
const std::vector<MouseButton>& ButtonsDown();
// ButtonsDown as it was at the start of this frame.
const std::vector<MouseButton>& ButtonsDownLastFrame();
// Went down this frame and were not held at its start, each once.
const std::vector<MouseButton>& ButtonsPressed();
// Where the pointer was last seen; kept from frame to frame.
MousePosition Position();
// Every position reported this frame, oldest first.
const std::vector<MousePosition>& Moves();
// Whole wheel notches turned this frame, positive away from the user.
int32_t WheelNotches();

// Registered with the window (see Unified.cpp). The listener takes the
// pointer, button and wheel messages; the hook starts a frame before its
// messages are pumped.
bool MessageListener(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
void FrameHook();

}  // namespace Mouse
}  // namespace KLYX

#pragma once
// The keyboard as the game reads it: which keys are held, which went down this
// frame, and the characters typed this frame. The state follows the window's
// key messages and, for the keys the messages cannot tell apart or do not
// deliver (left and right modifiers, F10), a snapshot of the whole keyboard
// taken every frame.
//
// Threads: main thread only, like the window.
#include "klyx/platform/WindowMessages.h"
#include "klyx/input/KeyCodes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KLYX {

namespace Keyboard {

bool IsButtonDown(KeyCode code);
// The name to show a player, e.g. "Page Up"; "??? Unknown ???" for a code that
// is no key, or outside start-up (priority 8500) and shutdown.
std::string GetFriendlyName(KeyCode code);

// Held now, in the order they went down, each once.
const std::vector<KeyCode>& KeysDown();
// KeysDown as it was at the start of this frame.
const std::vector<KeyCode>& KeysDownLastFrame();
// Went down this frame and were not held at its start, each once.
const std::vector<KeyCode>& KeysPressed();
// The bytes typed this frame; Return reads as '\n'.
const std::vector<uint8_t>& TypedChars();

// Registered with the window (see Unified.cpp). The listener takes the key and
// character messages; the hook starts a frame before its messages are pumped.
bool MessageListener(WindowHandle window, uint32_t message, uintptr_t first, intptr_t second);
void FrameHook();

}  // namespace Keyboard
}  // namespace KLYX

#pragma once
// The framework's own key numbering, the one the game speaks. It is not
// Windows' (see VirtualKey in klyx/platform/WindowMessages.h): it gives each
// side of a modifier and each keypad key a code of its own, and keeps the
// numbers of a key the same whatever Num Lock says.
//
// Threads: constants; any thread.
#include "klyx/platform/KeyTable.h"

#include <cstdint>

namespace KLYX {

using KeyCode = uint8_t;

// The rows of KeyTable.h that the game takes.
namespace Key {
#define KLYX_GAME_KEY(key, keyCode, name, virtualKey, virtualKeyCode, scancode, extended) key = keyCode,
#define KLYX_NO_GAME_KEY(virtualKey, virtualKeyCode, scancode, extended)
enum : KeyCode { KLYX_KEY_TABLE(KLYX_GAME_KEY, KLYX_NO_GAME_KEY) };
#undef KLYX_GAME_KEY
#undef KLYX_NO_GAME_KEY
}  // namespace Key

}  // namespace KLYX

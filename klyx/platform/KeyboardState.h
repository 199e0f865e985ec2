#pragma once
// The state of the whole keyboard at this moment, as Windows' GetKeyboardState
// reports it: one byte per virtual-key code, the high bit (0x80) set while
// that key is held.
//
// Threads: main thread only (the window's thread).
#include <cstdint>

namespace KLYX::Platform {

// Fills all 256 bytes; false when the keyboard cannot be read now.
bool ReadKeyboardState(uint8_t state[256]);

}  // namespace KLYX::Platform

/*
 * Copies the calling thread's 256 virtual-key states into the caller's array.
 */
#include "klyx/platform/KeyboardState.h"

#include <windows.h>

namespace KLYX::Platform {

bool ReadKeyboardState(uint8_t state[256])
{
    return GetKeyboardState(state) != FALSE;
}

}  // namespace KLYX::Platform

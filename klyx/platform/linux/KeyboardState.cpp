// The keyboard state from SDL's, which is kept by scancode and follows the
// events pumped so far.
#include "klyx/platform/KeyboardState.h"

#include "klyx/platform/WindowMessages.h"
#include "klyx/platform/linux/SdlKeyTable.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace KLYX::Platform {

namespace {

void MarkHeld(uint8_t state[256], uint8_t code)
{
    if (code != 0)
        state[code] |= KeyHeldBit;
}

}  // namespace

bool ReadKeyboardState(uint8_t state[256])
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    int scancodeCount = 0;
    const Uint8* held = SDL_GetKeyboardState(&scancodeCount);
    const bool numLockOn = (SDL_GetModState() & KMOD_NUM) != 0;
    std::fill(state, state + 256, 0);
    for (int scancode = 0; scancode < scancodeCount; ++scancode) {
        if (!held[scancode])
            continue;
        // Windows holds a modifier under its side-less code and its sided one.
        MarkHeld(state, VirtualKeyOf(static_cast<SDL_Scancode>(scancode), numLockOn).code);
        MarkHeld(state, SidedVirtualKeyOf(static_cast<SDL_Scancode>(scancode)));
    }
    return true;
}

}  // namespace KLYX::Platform

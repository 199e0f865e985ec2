#pragma once
// SDL's keys as a Windows keyboard reports them: the virtual-key code of each
// scancode and whether Windows marks it as a key of the enhanced keyboard.
#include <SDL2/SDL.h>

#include <cstdint>

namespace KLYX::Platform {

struct VirtualKey {
    uint8_t code = 0;  // 0: no virtual key for this scancode
    bool extended = false;
};

// The key as its key messages name it. The modifiers are the side-less
// Shift (16), Control (17) and Alt (18). The keypad's digits and point depend
// on Num Lock: on, the keypad codes (96-105, 110); off, the navigation keys
// printed on them, not extended, as Windows reports them.
VirtualKey VirtualKeyOf(SDL_Scancode scancode, bool numLockOn);

// The code only the keyboard state knows, telling left from right (160-165),
// for a modifier key; 0 for every other key.
uint8_t SidedVirtualKeyOf(SDL_Scancode scancode);

}  // namespace KLYX::Platform

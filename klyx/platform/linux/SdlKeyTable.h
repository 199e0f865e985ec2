#pragma once
// SDL's keys as a Windows keyboard reports them: the virtual-key code of each
// scancode and whether Windows marks it as a key of the enhanced keyboard.
#include <SDL2/SDL.h>

#include <cstdint>

namespace KLYX::Platform {

struct MessageKey {
    uint8_t code = 0;  // 0: no virtual key for this scancode
    bool extended = false;
};

// The key as its key messages name it. The modifiers are the side-less
// VirtualKey::Shift, Control and Alt. The keypad's digits and point depend on
// Num Lock: on, the keypad codes (Numpad0-9, NumpadPoint); off, the navigation
// keys printed on them, not extended, as Windows reports them.
MessageKey VirtualKeyOf(SDL_Scancode scancode, bool numLockOn);

// The code only the keyboard state knows, telling left from right
// (VirtualKey::LeftShift...RightAlt), for a modifier key; 0 for every other key.
uint8_t SidedVirtualKeyOf(SDL_Scancode scancode);

}  // namespace KLYX::Platform

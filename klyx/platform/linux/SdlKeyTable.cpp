#include "klyx/platform/linux/SdlKeyTable.h"

#include "klyx/graphics/WindowMessages.h"

namespace KLYX::Platform {

namespace {

namespace VK = VirtualKey;

struct KeyRow {
    SDL_Scancode scancode;
    uint8_t code;
    bool extended;
};

const KeyRow keys[] = {
    {SDL_SCANCODE_A, VK::A, false}, {SDL_SCANCODE_B, VK::B, false}, {SDL_SCANCODE_C, VK::C, false},
    {SDL_SCANCODE_D, VK::D, false}, {SDL_SCANCODE_E, VK::E, false}, {SDL_SCANCODE_F, VK::F, false},
    {SDL_SCANCODE_G, VK::G, false}, {SDL_SCANCODE_H, VK::H, false}, {SDL_SCANCODE_I, VK::I, false},
    {SDL_SCANCODE_J, VK::J, false}, {SDL_SCANCODE_K, VK::K, false}, {SDL_SCANCODE_L, VK::L, false},
    {SDL_SCANCODE_M, VK::M, false}, {SDL_SCANCODE_N, VK::N, false}, {SDL_SCANCODE_O, VK::O, false},
    {SDL_SCANCODE_P, VK::P, false}, {SDL_SCANCODE_Q, VK::Q, false}, {SDL_SCANCODE_R, VK::R, false},
    {SDL_SCANCODE_S, VK::S, false}, {SDL_SCANCODE_T, VK::T, false}, {SDL_SCANCODE_U, VK::U, false},
    {SDL_SCANCODE_V, VK::V, false}, {SDL_SCANCODE_W, VK::W, false}, {SDL_SCANCODE_X, VK::X, false},
    {SDL_SCANCODE_Y, VK::Y, false}, {SDL_SCANCODE_Z, VK::Z, false},

    {SDL_SCANCODE_0, VK::Digit0, false}, {SDL_SCANCODE_1, VK::Digit1, false}, {SDL_SCANCODE_2, VK::Digit2, false},
    {SDL_SCANCODE_3, VK::Digit3, false}, {SDL_SCANCODE_4, VK::Digit4, false}, {SDL_SCANCODE_5, VK::Digit5, false},
    {SDL_SCANCODE_6, VK::Digit6, false}, {SDL_SCANCODE_7, VK::Digit7, false}, {SDL_SCANCODE_8, VK::Digit8, false},
    {SDL_SCANCODE_9, VK::Digit9, false},

    {SDL_SCANCODE_F1, VK::F1, false},  {SDL_SCANCODE_F2, VK::F2, false},  {SDL_SCANCODE_F3, VK::F3, false},
    {SDL_SCANCODE_F4, VK::F4, false},  {SDL_SCANCODE_F5, VK::F5, false},  {SDL_SCANCODE_F6, VK::F6, false},
    {SDL_SCANCODE_F7, VK::F7, false},  {SDL_SCANCODE_F8, VK::F8, false},  {SDL_SCANCODE_F9, VK::F9, false},
    {SDL_SCANCODE_F10, VK::F10, false}, {SDL_SCANCODE_F11, VK::F11, false}, {SDL_SCANCODE_F12, VK::F12, false},

    {SDL_SCANCODE_RETURN, VK::Return, false},
    {SDL_SCANCODE_ESCAPE, VK::Escape, false},
    {SDL_SCANCODE_BACKSPACE, VK::Backspace, false},
    {SDL_SCANCODE_TAB, VK::Tab, false},
    {SDL_SCANCODE_SPACE, VK::Space, false},
    {SDL_SCANCODE_MINUS, VK::Minus, false},
    {SDL_SCANCODE_EQUALS, VK::Equals, false},
    {SDL_SCANCODE_LEFTBRACKET, VK::LeftBracket, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK::RightBracket, false},
    {SDL_SCANCODE_BACKSLASH, VK::Backslash, false},
    {SDL_SCANCODE_SEMICOLON, VK::Semicolon, false},
    {SDL_SCANCODE_APOSTROPHE, VK::Apostrophe, false},
    {SDL_SCANCODE_GRAVE, VK::Grave, false},
    {SDL_SCANCODE_COMMA, VK::Comma, false},
    {SDL_SCANCODE_PERIOD, VK::Period, false},
    {SDL_SCANCODE_SLASH, VK::Slash, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK::ExtraBackslash, false},
    {SDL_SCANCODE_CAPSLOCK, VK::CapsLock, false},
    {SDL_SCANCODE_SCROLLLOCK, VK::ScrollLock, false},
    {SDL_SCANCODE_PAUSE, VK::Pause, false},
    {SDL_SCANCODE_PRINTSCREEN, VK::PrintScreen, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK::NumLock, true},
    {SDL_SCANCODE_APPLICATION, VK::Application, true},

    {SDL_SCANCODE_INSERT, VK::Insert, true},
    {SDL_SCANCODE_DELETE, VK::Delete, true},
    {SDL_SCANCODE_HOME, VK::Home, true},
    {SDL_SCANCODE_END, VK::End, true},
    {SDL_SCANCODE_PAGEUP, VK::PageUp, true},
    {SDL_SCANCODE_PAGEDOWN, VK::PageDown, true},
    {SDL_SCANCODE_UP, VK::Up, true},
    {SDL_SCANCODE_DOWN, VK::Down, true},
    {SDL_SCANCODE_LEFT, VK::Left, true},
    {SDL_SCANCODE_RIGHT, VK::Right, true},

    {SDL_SCANCODE_KP_DIVIDE, VK::NumpadDivide, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK::NumpadMultiply, false},
    {SDL_SCANCODE_KP_MINUS, VK::NumpadMinus, false},
    {SDL_SCANCODE_KP_PLUS, VK::NumpadPlus, false},
    {SDL_SCANCODE_KP_ENTER, VK::Return, true},

    {SDL_SCANCODE_LSHIFT, VK::Shift, false},
    {SDL_SCANCODE_RSHIFT, VK::Shift, false},
    {SDL_SCANCODE_LCTRL, VK::Control, false},
    {SDL_SCANCODE_RCTRL, VK::Control, true},
    {SDL_SCANCODE_LALT, VK::Alt, false},
    {SDL_SCANCODE_RALT, VK::Alt, true},
    {SDL_SCANCODE_LGUI, VK::LeftWindows, true},
    {SDL_SCANCODE_RGUI, VK::RightWindows, true},
};

// The keypad's digits and point; with Num Lock off they report the navigation
// keys printed on them instead (see keypadNavigationKeys).
struct KeypadRow {
    SDL_Scancode scancode;
    uint8_t code;
};

const KeypadRow keypad[] = {
    {SDL_SCANCODE_KP_0, VK::Numpad0}, {SDL_SCANCODE_KP_1, VK::Numpad1}, {SDL_SCANCODE_KP_2, VK::Numpad2},
    {SDL_SCANCODE_KP_3, VK::Numpad3}, {SDL_SCANCODE_KP_4, VK::Numpad4}, {SDL_SCANCODE_KP_5, VK::Numpad5},
    {SDL_SCANCODE_KP_6, VK::Numpad6}, {SDL_SCANCODE_KP_7, VK::Numpad7}, {SDL_SCANCODE_KP_8, VK::Numpad8},
    {SDL_SCANCODE_KP_9, VK::Numpad9}, {SDL_SCANCODE_KP_PERIOD, VK::NumpadPoint},
};

uint8_t NavigationKeyOf(uint8_t keypadKey)
{
    for (const KeypadNavigationKey& pair : keypadNavigationKeys) {
        if (pair.keypadKey == keypadKey)
            return pair.navigationKey;
    }
    return keypadKey;
}

struct SidedRow {
    SDL_Scancode scancode;
    uint8_t code;
};

const SidedRow sidedModifiers[] = {
    {SDL_SCANCODE_LSHIFT, VK::LeftShift},  {SDL_SCANCODE_RSHIFT, VK::RightShift},
    {SDL_SCANCODE_LCTRL, VK::LeftControl}, {SDL_SCANCODE_RCTRL, VK::RightControl},
    {SDL_SCANCODE_LALT, VK::LeftAlt},      {SDL_SCANCODE_RALT, VK::RightAlt},
};

}  // namespace

MessageKey VirtualKeyOf(SDL_Scancode scancode, bool numLockOn)
{
    for (const KeypadRow& row : keypad) {
        if (row.scancode == scancode)
            return {numLockOn ? row.code : NavigationKeyOf(row.code), false};
    }
    for (const KeyRow& row : keys) {
        if (row.scancode == scancode)
            return {row.code, row.extended};
    }
    return {};
}

uint8_t SidedVirtualKeyOf(SDL_Scancode scancode)
{
    for (const SidedRow& row : sidedModifiers) {
        if (row.scancode == scancode)
            return row.code;
    }
    return 0;
}

}  // namespace KLYX::Platform

#include "klyx/platform/linux/SdlKeyTable.h"

namespace KLYX::Platform {

namespace {

struct KeyRow {
    SDL_Scancode scancode;
    uint8_t code;
    bool extended;
};

const KeyRow keys[] = {
    {SDL_SCANCODE_A, 65, false}, {SDL_SCANCODE_B, 66, false}, {SDL_SCANCODE_C, 67, false},
    {SDL_SCANCODE_D, 68, false}, {SDL_SCANCODE_E, 69, false}, {SDL_SCANCODE_F, 70, false},
    {SDL_SCANCODE_G, 71, false}, {SDL_SCANCODE_H, 72, false}, {SDL_SCANCODE_I, 73, false},
    {SDL_SCANCODE_J, 74, false}, {SDL_SCANCODE_K, 75, false}, {SDL_SCANCODE_L, 76, false},
    {SDL_SCANCODE_M, 77, false}, {SDL_SCANCODE_N, 78, false}, {SDL_SCANCODE_O, 79, false},
    {SDL_SCANCODE_P, 80, false}, {SDL_SCANCODE_Q, 81, false}, {SDL_SCANCODE_R, 82, false},
    {SDL_SCANCODE_S, 83, false}, {SDL_SCANCODE_T, 84, false}, {SDL_SCANCODE_U, 85, false},
    {SDL_SCANCODE_V, 86, false}, {SDL_SCANCODE_W, 87, false}, {SDL_SCANCODE_X, 88, false},
    {SDL_SCANCODE_Y, 89, false}, {SDL_SCANCODE_Z, 90, false},

    {SDL_SCANCODE_0, 48, false}, {SDL_SCANCODE_1, 49, false}, {SDL_SCANCODE_2, 50, false},
    {SDL_SCANCODE_3, 51, false}, {SDL_SCANCODE_4, 52, false}, {SDL_SCANCODE_5, 53, false},
    {SDL_SCANCODE_6, 54, false}, {SDL_SCANCODE_7, 55, false}, {SDL_SCANCODE_8, 56, false},
    {SDL_SCANCODE_9, 57, false},

    {SDL_SCANCODE_F1, 112, false},  {SDL_SCANCODE_F2, 113, false},  {SDL_SCANCODE_F3, 114, false},
    {SDL_SCANCODE_F4, 115, false},  {SDL_SCANCODE_F5, 116, false},  {SDL_SCANCODE_F6, 117, false},
    {SDL_SCANCODE_F7, 118, false},  {SDL_SCANCODE_F8, 119, false},  {SDL_SCANCODE_F9, 120, false},
    {SDL_SCANCODE_F10, 121, false}, {SDL_SCANCODE_F11, 122, false}, {SDL_SCANCODE_F12, 123, false},

    {SDL_SCANCODE_RETURN, 13, false},
    {SDL_SCANCODE_ESCAPE, 27, false},
    {SDL_SCANCODE_BACKSPACE, 8, false},
    {SDL_SCANCODE_TAB, 9, false},
    {SDL_SCANCODE_SPACE, 32, false},
    {SDL_SCANCODE_MINUS, 189, false},
    {SDL_SCANCODE_EQUALS, 187, false},
    {SDL_SCANCODE_LEFTBRACKET, 219, false},
    {SDL_SCANCODE_RIGHTBRACKET, 221, false},
    {SDL_SCANCODE_BACKSLASH, 220, false},
    {SDL_SCANCODE_SEMICOLON, 186, false},
    {SDL_SCANCODE_APOSTROPHE, 222, false},
    {SDL_SCANCODE_GRAVE, 192, false},
    {SDL_SCANCODE_COMMA, 188, false},
    {SDL_SCANCODE_PERIOD, 190, false},
    {SDL_SCANCODE_SLASH, 191, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, false},
    {SDL_SCANCODE_CAPSLOCK, 20, false},
    {SDL_SCANCODE_SCROLLLOCK, 145, false},
    {SDL_SCANCODE_PAUSE, 19, false},
    {SDL_SCANCODE_PRINTSCREEN, 44, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144, true},
    {SDL_SCANCODE_APPLICATION, 93, true},

    {SDL_SCANCODE_INSERT, 45, true},
    {SDL_SCANCODE_DELETE, 46, true},
    {SDL_SCANCODE_HOME, 36, true},
    {SDL_SCANCODE_END, 35, true},
    {SDL_SCANCODE_PAGEUP, 33, true},
    {SDL_SCANCODE_PAGEDOWN, 34, true},
    {SDL_SCANCODE_UP, 38, true},
    {SDL_SCANCODE_DOWN, 40, true},
    {SDL_SCANCODE_LEFT, 37, true},
    {SDL_SCANCODE_RIGHT, 39, true},

    {SDL_SCANCODE_KP_DIVIDE, 111, true},
    {SDL_SCANCODE_KP_MULTIPLY, 106, false},
    {SDL_SCANCODE_KP_MINUS, 109, false},
    {SDL_SCANCODE_KP_PLUS, 107, false},
    {SDL_SCANCODE_KP_ENTER, 13, true},

    {SDL_SCANCODE_LSHIFT, 16, false},
    {SDL_SCANCODE_RSHIFT, 16, false},
    {SDL_SCANCODE_LCTRL, 17, false},
    {SDL_SCANCODE_RCTRL, 17, true},
    {SDL_SCANCODE_LALT, 18, false},
    {SDL_SCANCODE_RALT, 18, true},
    {SDL_SCANCODE_LGUI, 91, true},
    {SDL_SCANCODE_RGUI, 92, true},
};

struct KeypadRow {
    SDL_Scancode scancode;
    uint8_t numLockOn;
    uint8_t numLockOff;
};

const KeypadRow keypad[] = {
    {SDL_SCANCODE_KP_0, 96, 45},        // Insert
    {SDL_SCANCODE_KP_1, 97, 35},        // End
    {SDL_SCANCODE_KP_2, 98, 40},        // Down
    {SDL_SCANCODE_KP_3, 99, 34},        // Page Down
    {SDL_SCANCODE_KP_4, 100, 37},       // Left
    {SDL_SCANCODE_KP_5, 101, 12},       // Clear
    {SDL_SCANCODE_KP_6, 102, 39},       // Right
    {SDL_SCANCODE_KP_7, 103, 36},       // Home
    {SDL_SCANCODE_KP_8, 104, 38},       // Up
    {SDL_SCANCODE_KP_9, 105, 33},       // Page Up
    {SDL_SCANCODE_KP_PERIOD, 110, 46},  // Delete
};

struct SidedRow {
    SDL_Scancode scancode;
    uint8_t code;
};

const SidedRow sidedModifiers[] = {
    {SDL_SCANCODE_LSHIFT, 160}, {SDL_SCANCODE_RSHIFT, 161}, {SDL_SCANCODE_LCTRL, 162},
    {SDL_SCANCODE_RCTRL, 163},  {SDL_SCANCODE_LALT, 164},   {SDL_SCANCODE_RALT, 165},
};

}  // namespace

VirtualKey VirtualKeyOf(SDL_Scancode scancode, bool numLockOn)
{
    for (const KeypadRow& row : keypad) {
        if (row.scancode == scancode)
            return {numLockOn ? row.numLockOn : row.numLockOff, false};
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

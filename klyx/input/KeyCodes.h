#pragma once
// The framework's own key numbering, the one the game speaks.
// It is not Windows' (see VirtualKey in WindowMessages.h): it gives each side
// of a modifier and each keypad key a code of its own, and keeps the numbers
// of a key the same whatever Num Lock says.
//
// Threads: constants; any thread.
#include <cstdint>

namespace KLYX {

using KeyCode = uint8_t;

// A run of keys with consecutive codes numbers only its first.
namespace Key {
enum : KeyCode {
    Tab = 9,
    Enter = 10,
    Space = 32,
    Apostrophe = 39,
    Comma = 44, Minus, Period, Slash,
    // The digits and letters are their characters.
    Digit0 = '0', Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Semicolon = 59,
    Equals = 61,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftBracket = 91, Backslash, RightBracket,
    Grave = 96,  // named "~" for the player
    Backspace = 130, Escape,
    Up = 140, Down, Left, Right,
    Insert = 150, Delete, Home, End, PageUp, PageDown,
    F1 = 161, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Numpad0 = 200, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
    NumpadDivide, NumpadMultiply, NumpadMinus, NumpadPlus, NumpadPoint, NumpadEnter,
    LeftShift = 230, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
};
}  // namespace Key

}  // namespace KLYX

#pragma once
// Every key the framework knows, listed once. The virtual-key and key-code
// enums, the key names, the keyboard's maps and the SDL backend's scancode
// table are all made from these rows.
//
// GAME_KEY(key, keyCode, name, virtualKey, virtualKeyCode, scancode, extended)
//   key, keyCode      the framework's own numbering (Key::key in KeyCodes.h),
//                     the one the game speaks
//   name              the key's name for the player
//   virtualKey, virtualKeyCode
//                     Windows' virtual key (VirtualKey::virtualKey in
//                     WindowMessages.h) that the key is read from
//   scancode          SDL's scancode of the key, the part after SDL_SCANCODE_
//   extended          whether Windows marks the key as one of the enhanced
//                     keyboard in its key messages
// OTHER_KEY(virtualKey, virtualKeyCode, scancode, extended)
//   a virtual key with no key of the game; UNKNOWN where no scancode of SDL
//   is reported as this virtual key itself.
//
// Threads: a list of constants; any thread.

#define KLYX_KEY_TABLE(GAME_KEY, OTHER_KEY)                                             \
    GAME_KEY(A, 'A', "A", A, 'A', A, false)                                              \
    GAME_KEY(B, 'B', "B", B, 'B', B, false)                                              \
    GAME_KEY(C, 'C', "C", C, 'C', C, false)                                              \
    GAME_KEY(D, 'D', "D", D, 'D', D, false)                                              \
    GAME_KEY(E, 'E', "E", E, 'E', E, false)                                              \
    GAME_KEY(F, 'F', "F", F, 'F', F, false)                                              \
    GAME_KEY(G, 'G', "G", G, 'G', G, false)                                              \
    GAME_KEY(H, 'H', "H", H, 'H', H, false)                                              \
    GAME_KEY(I, 'I', "I", I, 'I', I, false)                                              \
    GAME_KEY(J, 'J', "J", J, 'J', J, false)                                              \
    GAME_KEY(K, 'K', "K", K, 'K', K, false)                                              \
    GAME_KEY(L, 'L', "L", L, 'L', L, false)                                              \
    GAME_KEY(M, 'M', "M", M, 'M', M, false)                                              \
    GAME_KEY(N, 'N', "N", N, 'N', N, false)                                              \
    GAME_KEY(O, 'O', "O", O, 'O', O, false)                                              \
    GAME_KEY(P, 'P', "P", P, 'P', P, false)                                              \
    GAME_KEY(Q, 'Q', "Q", Q, 'Q', Q, false)                                              \
    GAME_KEY(R, 'R', "R", R, 'R', R, false)                                              \
    GAME_KEY(S, 'S', "S", S, 'S', S, false)                                              \
    GAME_KEY(T, 'T', "T", T, 'T', T, false)                                              \
    GAME_KEY(U, 'U', "U", U, 'U', U, false)                                              \
    GAME_KEY(V, 'V', "V", V, 'V', V, false)                                              \
    GAME_KEY(W, 'W', "W", W, 'W', W, false)                                              \
    GAME_KEY(X, 'X', "X", X, 'X', X, false)                                              \
    GAME_KEY(Y, 'Y', "Y", Y, 'Y', Y, false)                                              \
    GAME_KEY(Z, 'Z', "Z", Z, 'Z', Z, false)                                              \
    GAME_KEY(Digit0, '0', "0", Digit0, '0', 0, false)                                    \
    GAME_KEY(Digit1, '1', "1", Digit1, '1', 1, false)                                    \
    GAME_KEY(Digit2, '2', "2", Digit2, '2', 2, false)                                    \
    GAME_KEY(Digit3, '3', "3", Digit3, '3', 3, false)                                    \
    GAME_KEY(Digit4, '4', "4", Digit4, '4', 4, false)                                    \
    GAME_KEY(Digit5, '5', "5", Digit5, '5', 5, false)                                    \
    GAME_KEY(Digit6, '6', "6", Digit6, '6', 6, false)                                    \
    GAME_KEY(Digit7, '7', "7", Digit7, '7', 7, false)                                    \
    GAME_KEY(Digit8, '8', "8", Digit8, '8', 8, false)                                    \
    GAME_KEY(Digit9, '9', "9", Digit9, '9', 9, false)                                    \
    GAME_KEY(Space, 32, "Space", Space, 32, SPACE, false)                                \
    GAME_KEY(Grave, 96, "~", Grave, 192, GRAVE, false)                                   \
    GAME_KEY(LeftBracket, 91, "[", LeftBracket, 219, LEFTBRACKET, false)                 \
    GAME_KEY(RightBracket, 93, "]", RightBracket, 221, RIGHTBRACKET, false)              \
    GAME_KEY(Apostrophe, 39, "'", Apostrophe, 222, APOSTROPHE, false)                    \
    GAME_KEY(Comma, 44, ", ", Comma, 188, COMMA, false)                                  \
    GAME_KEY(Period, 46, ".", Period, 190, PERIOD, false)                                \
    GAME_KEY(Slash, 47, "/", Slash, 191, SLASH, false)                                   \
    GAME_KEY(Backslash, 92, "\\", Backslash, 220, BACKSLASH, false)                      \
    GAME_KEY(Equals, 61, "=", Equals, 187, EQUALS, false)                                \
    GAME_KEY(Minus, 45, "-", Minus, 189, MINUS, false)                                   \
    GAME_KEY(Semicolon, 59, ";", Semicolon, 186, SEMICOLON, false)                       \
    /* Keypad Enter is Return with the extended flag in the key messages. */             \
    GAME_KEY(Enter, 10, "Enter", Return, 13, RETURN, false)                              \
    GAME_KEY(Tab, 9, "Tab", Tab, 9, TAB, false)                                          \
    GAME_KEY(Backspace, 130, "Backspace", Backspace, 8, BACKSPACE, false)                \
    GAME_KEY(Escape, 131, "Escape", Escape, 27, ESCAPE, false)                           \
    GAME_KEY(Up, 140, "Up", Up, 38, UP, true)                                            \
    GAME_KEY(Down, 141, "Down", Down, 40, DOWN, true)                                    \
    GAME_KEY(Left, 142, "Left", Left, 37, LEFT, true)                                    \
    GAME_KEY(Right, 143, "Right", Right, 39, RIGHT, true)                                \
    GAME_KEY(Insert, 150, "Insert", Insert, 45, INSERT, true)                            \
    GAME_KEY(Delete, 151, "Delete", Delete, 46, DELETE, true)                            \
    GAME_KEY(Home, 152, "Home", Home, 36, HOME, true)                                    \
    GAME_KEY(End, 153, "End", End, 35, END, true)                                        \
    GAME_KEY(PageUp, 154, "Page Up", PageUp, 33, PAGEUP, true)                           \
    GAME_KEY(PageDown, 155, "Page Down", PageDown, 34, PAGEDOWN, true)                   \
    GAME_KEY(F1, 161, "F1", F1, 112, F1, false)                                          \
    GAME_KEY(F2, 162, "F2", F2, 113, F2, false)                                          \
    GAME_KEY(F3, 163, "F3", F3, 114, F3, false)                                          \
    GAME_KEY(F4, 164, "F4", F4, 115, F4, false)                                          \
    GAME_KEY(F5, 165, "F5", F5, 116, F5, false)                                          \
    GAME_KEY(F6, 166, "F6", F6, 117, F6, false)                                          \
    GAME_KEY(F7, 167, "F7", F7, 118, F7, false)                                          \
    GAME_KEY(F8, 168, "F8", F8, 119, F8, false)                                          \
    GAME_KEY(F9, 169, "F9", F9, 120, F9, false)                                          \
    GAME_KEY(F10, 170, "F10", F10, 121, F10, false)                                      \
    GAME_KEY(F11, 171, "F11", F11, 122, F11, false)                                      \
    GAME_KEY(F12, 172, "F12", F12, 123, F12, false)                                      \
    /* With Num Lock off the keypad's digits and point report the navigation */         \
    /* keys printed on them (keypadNavigationKeys in WindowMessages.h). */              \
    GAME_KEY(Numpad0, 200, "Numpad 0", Numpad0, 96, KP_0, false)                         \
    GAME_KEY(Numpad1, 201, "Numpad 1", Numpad1, 97, KP_1, false)                         \
    GAME_KEY(Numpad2, 202, "Numpad 2", Numpad2, 98, KP_2, false)                         \
    GAME_KEY(Numpad3, 203, "Numpad 3", Numpad3, 99, KP_3, false)                         \
    GAME_KEY(Numpad4, 204, "Numpad 4", Numpad4, 100, KP_4, false)                        \
    GAME_KEY(Numpad5, 205, "Numpad 5", Numpad5, 101, KP_5, false)                        \
    GAME_KEY(Numpad6, 206, "Numpad 6", Numpad6, 102, KP_6, false)                        \
    GAME_KEY(Numpad7, 207, "Numpad 7", Numpad7, 103, KP_7, false)                        \
    GAME_KEY(Numpad8, 208, "Numpad 8", Numpad8, 104, KP_8, false)                        \
    GAME_KEY(Numpad9, 209, "Numpad 9", Numpad9, 105, KP_9, false)                        \
    GAME_KEY(NumpadDivide, 210, "Numpad /", NumpadDivide, 111, KP_DIVIDE, true)          \
    GAME_KEY(NumpadMultiply, 211, "Numpad *", NumpadMultiply, 106, KP_MULTIPLY, false)   \
    GAME_KEY(NumpadMinus, 212, "Numpad -", NumpadMinus, 109, KP_MINUS, false)            \
    GAME_KEY(NumpadPlus, 213, "Numpad +", NumpadPlus, 107, KP_PLUS, false)               \
    GAME_KEY(NumpadPoint, 214, "Numpad .", NumpadPoint, 110, KP_PERIOD, false)           \
    /* The separator code stands for keypad Enter in the framework's tables; */         \
    /* its key messages name Return, extended. */                                        \
    GAME_KEY(NumpadEnter, 215, "Numpad Enter", NumpadSeparator, 108, KP_ENTER, true)     \
    /* The sided codes exist only in the keyboard snapshot; the key messages */         \
    /* name the side-less Shift, Control and Alt. */                                     \
    GAME_KEY(LeftShift, 230, "Left Shift", LeftShift, 160, LSHIFT, false)                \
    GAME_KEY(RightShift, 231, "Right Shift", RightShift, 161, RSHIFT, false)             \
    GAME_KEY(LeftControl, 232, "Left Control", LeftControl, 162, LCTRL, false)           \
    GAME_KEY(RightControl, 233, "Right Control", RightControl, 163, RCTRL, true)          \
    GAME_KEY(LeftAlt, 234, "Left Alt", LeftAlt, 164, LALT, false)                        \
    GAME_KEY(RightAlt, 235, "Right Alt", RightAlt, 165, RALT, true)                      \
    OTHER_KEY(Clear, 12, UNKNOWN, false) /* keypad 5 with Num Lock off */                \
    OTHER_KEY(Shift, 16, UNKNOWN, false)                                                 \
    OTHER_KEY(Control, 17, UNKNOWN, false)                                               \
    OTHER_KEY(Alt, 18, UNKNOWN, false)                                                   \
    OTHER_KEY(Pause, 19, PAUSE, false)                                                   \
    OTHER_KEY(CapsLock, 20, CAPSLOCK, false)                                             \
    OTHER_KEY(PrintScreen, 44, PRINTSCREEN, true)                                        \
    OTHER_KEY(LeftWindows, 91, LGUI, true)                                               \
    OTHER_KEY(RightWindows, 92, RGUI, true)                                              \
    OTHER_KEY(Application, 93, APPLICATION, true)                                        \
    OTHER_KEY(NumLock, 144, NUMLOCKCLEAR, true)                                          \
    OTHER_KEY(ScrollLock, 145, SCROLLLOCK, false)                                        \
    /* The key beside left Shift on non-US keyboards. */                                 \
    OTHER_KEY(ExtraBackslash, 226, NONUSBACKSLASH, false)

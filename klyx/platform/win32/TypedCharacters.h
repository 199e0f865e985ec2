#pragma once
// Typed characters in the framework's terms: the window is a Unicode one, so
// its character messages carry UTF-16 code units, and the framework takes
// text as UTF-8, one Char message a byte, as the Linux backend delivers SDL's
// text input.
//
// Threads: the thread that created the window.
#include <string>

namespace KLYX::Platform {

class TypedCharacters {
public:
    // The UTF-8 bytes of the character that `unit` completes, as one
    // character message delivers it. Nothing for the first half of a
    // surrogate pair, which waits for the second; nothing for a half without
    // its partner, which is no character.
    std::string Take(wchar_t unit);

private:
    wchar_t pendingHigh = 0;  // the first half of a pair, or 0
};

}  // namespace KLYX::Platform

// stb_truetype's implementation, compiled once for the program. It is a
// library of its own, written in its own style: game/CMakeLists.txt compiles
// this file alone without warnings, so that the rest stays held to -Wall
// -Wextra. Only ScreenText.cpp calls it.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

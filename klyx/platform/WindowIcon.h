#pragma once
// A picture of a window's icon, as the window module hands it to the window
// system: rows from the top, each row from the left, four bytes a pixel (red,
// green, blue and alpha). The bytes belong to the caller.
//
// Threads: a value; any thread.
#include <cstdint>
#include <span>

namespace KLYX {

struct WindowIcon {
    int32_t width = 0;
    int32_t height = 0;
    std::span<const uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace KLYX

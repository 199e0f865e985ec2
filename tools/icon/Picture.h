#pragma once
// An 8-bit RGB picture as image files store it: rows from the top, each row
// from the left, three bytes (red, green, blue) per pixel.
#include <cstdint>
#include <vector>

namespace Icons {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
};

// True when the picture has pixels and exactly three bytes for each.
bool IsWellFormed(const Picture& picture);

}  // namespace Icons

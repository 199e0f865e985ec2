#pragma once
// Windows icon files (.ico): one picture per size, smallest first. Pictures of
// 256 pixels are stored as PNG, as Windows reads them since Vista and as the
// resource compiler passes them on; smaller ones as 32-bit bitmaps, which
// every reader of icons takes.
#include "tools/icon/Picture.h"

#include <cstdint>
#include <vector>

namespace Icons {

// The whole .ico file of the pictures, in the order given; empty, with a
// message to ErrorLog, when there is none, one is not well formed or is wider
// or taller than 256 pixels.
std::vector<uint8_t> EncodeIco(const std::vector<Picture>& pictures);

}  // namespace Icons

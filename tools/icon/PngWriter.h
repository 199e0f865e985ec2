#pragma once
// PNG files of 8-bit RGB pictures. The image data is a zlib stream of stored
// (uncompressed) deflate blocks: no compression library is needed on any
// system the game builds for, and icons are small enough not to mind.
#include "tools/icon/Picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Icons {

// The CRC-32 that PNG chunks end with (the ISO-HDLC polynomial, as zlib's crc32).
uint32_t Crc32(std::span<const uint8_t> bytes);

// The checksum that ends a zlib stream.
uint32_t Adler32(std::span<const uint8_t> bytes);

// The whole PNG file of the picture; empty, with a message to ErrorLog, when
// the picture is not well formed.
std::vector<uint8_t> EncodePng(const Picture& picture);

}  // namespace Icons

/*
 * Turns an RGB picture into a complete PNG file in memory, without compressing it. The pixels are
 * laid out as unfiltered rows, wrapped in a zlib stream of stored blocks, and framed as a chunk
 * between the header and end chunks. Two checksums guard the result: Adler-32 over the rows inside
 * the stream, CRC-32 over each chunk. Byte order differs by layer: PNG fields and the Adler sum
 * are big-endian, the lengths of stored blocks little-endian.
 */
#include "tools/icon/PngWriter.h"

#include "klyx/base/ErrorLog.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace Icons {

namespace {

// Each entry is the CRC step for one byte, worked out bit by bit from the lowest. For n = 128,
// seven shifts bring c to 1, and the eighth turns it into 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crcTable = MakeCrcTable();

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendLittleEndian16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Length, type, data, and the CRC of type and data.
void AppendChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data)
{
    AppendBigEndian32(out, static_cast<uint32_t>(data.size()));
    // Marks where the type begins, so that the CRC leaves out the length before it.
    const size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    AppendBigEndian32(out, Crc32(std::span(out).subspan(typeStart)));
}

// Every row preceded by its filter type, 0 (none).
std::vector<uint8_t> Scanlines(const Picture& picture)
{
    const size_t rowBytes = size_t{3} * picture.width;
    std::vector<uint8_t> lines;
    lines.reserve((rowBytes + 1) * picture.height);
    for (size_t row = 0; row < picture.height; ++row) {
        lines.push_back(0);
        const auto rowStart = picture.rgb.begin() + static_cast<ptrdiff_t>(row * rowBytes);
        lines.insert(lines.end(), rowStart, rowStart + static_cast<ptrdiff_t>(rowBytes));
    }
    return lines;
}

// A zlib stream holding the bytes in stored deflate blocks of at most 65535
// bytes each, the most a block's 16-bit length can say.
std::vector<uint8_t> StoredZlibStream(std::span<const uint8_t> bytes)
{
    const size_t blockLimit = 0xFFFF;
    std::vector<uint8_t> stream{0x78, 0x01};  // deflate, 32 KiB window, no dictionary, fastest level
    size_t start = 0;
    // The body runs at least once, so empty input still gets the final block a stream must have.
    // 65536 bytes give two blocks, of 65535 and 1, and only the second has the final bit.
    do {
        const size_t length = std::min(blockLimit, bytes.size() - start);
        const bool last = start + length == bytes.size();
        stream.push_back(last ? 1 : 0);  // final-block bit, block type 00 (stored), padding to the byte
        AppendLittleEndian16(stream, static_cast<uint16_t>(length));
        // The format repeats the length with its bits inverted, so a reader can detect a damaged
        // block header.
        AppendLittleEndian16(stream, static_cast<uint16_t>(~length));
        stream.insert(stream.end(), bytes.begin() + static_cast<ptrdiff_t>(start),
                      bytes.begin() + static_cast<ptrdiff_t>(start + length));
        start += length;
    } while (start < bytes.size());
    AppendBigEndian32(stream, Adler32(bytes));
    return stream;
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t byte : bytes)
        c = crcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t Adler32(std::span<const uint8_t> bytes)
{
    const uint32_t modulus = 65521;
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : bytes) {
        // Reducing at every step keeps both sums below 65536, so they fit the two halves of the
        // result. The single byte 97 gives a = 98 and b = 98, hence 0x00620062.
        a = (a + byte) % modulus;
        b = (b + a) % modulus;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> EncodePng(const Picture& picture)
{
    // PNG limits each side to 31 bits. A refused picture yields an empty vector, which no
    // successful call returns, as the signature is always there.
    if (!IsWellFormed(picture) || picture.width > 0x7FFFFFFFu || picture.height > 0x7FFFFFFFu) {
        KLYX::LogError("Cannot encode a PNG of a ", std::to_string(picture.width), " x ",
                       std::to_string(picture.height), " picture with ", std::to_string(picture.rgb.size()),
                       " bytes of pixels.\n");
        return {};
    }
    static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(std::begin(signature), std::end(signature));

    std::vector<uint8_t> header;
    AppendBigEndian32(header, picture.width);
    AppendBigEndian32(header, picture.height);
    // 8 bits per sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    AppendChunk(file, "IHDR", header);
    AppendChunk(file, "IDAT", StoredZlibStream(Scanlines(picture)));
    AppendChunk(file, "IEND", {});
    return file;
}

}  // namespace Icons

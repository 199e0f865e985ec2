#include "tools/icon/IconFile.h"

#include "tools/icon/PngWriter.h"
#include "klyx/base/ErrorLog.h"

#include <string>

namespace Icons {

namespace {

const uint32_t largestSide = 256;
const uint32_t directoryHeaderBytes = 6;
const uint32_t directoryEntryBytes = 16;
const uint32_t bitmapHeaderBytes = 40;

void AppendLittleEndian16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendLittleEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    AppendLittleEndian16(out, value & 0xFFFF);
    AppendLittleEndian16(out, value >> 16);
}

// A bitmap as icons hold it: the header says twice the height, for the colour
// rows and the transparency mask below them; rows from the bottom, blue,
// green, red and alpha per pixel; then the 1-bit mask, all zero (opaque), each
// row padded to 4 bytes.
std::vector<uint8_t> IconBitmap(const Picture& picture)
{
    const uint32_t maskRowBytes = (picture.width + 31) / 32 * 4;
    std::vector<uint8_t> bitmap;
    AppendLittleEndian32(bitmap, bitmapHeaderBytes);
    AppendLittleEndian32(bitmap, picture.width);
    AppendLittleEndian32(bitmap, 2 * picture.height);
    AppendLittleEndian16(bitmap, 1);   // planes
    AppendLittleEndian16(bitmap, 32);  // bits per pixel
    for (int field = 0; field < 6; ++field)
        AppendLittleEndian32(bitmap, 0);  // uncompressed; size, resolution and palette unused
    for (uint32_t row = picture.height; row-- > 0;) {
        const uint8_t* pixel = &picture.rgb[size_t{3} * row * picture.width];
        for (uint32_t column = 0; column < picture.width; ++column, pixel += 3)
            bitmap.insert(bitmap.end(), {pixel[2], pixel[1], pixel[0], 0xFF});
    }
    bitmap.resize(bitmap.size() + size_t{maskRowBytes} * picture.height, 0);
    return bitmap;
}

}  // namespace

std::vector<uint8_t> EncodeIco(const std::vector<Picture>& pictures)
{
    if (pictures.empty() || pictures.size() > 0xFFFF) {
        KLYX::LogError("An icon file needs 1 to 65535 pictures, not ", std::to_string(pictures.size()), ".\n");
        return {};
    }
    for (const Picture& picture : pictures) {
        if (!IsWellFormed(picture) || picture.width > largestSide || picture.height > largestSide) {
            KLYX::LogError("An icon cannot hold a ", std::to_string(picture.width), " x ",
                           std::to_string(picture.height), " picture.\n");
            return {};
        }
    }

    std::vector<std::vector<uint8_t>> images;
    for (const Picture& picture : pictures)
        images.push_back(picture.width == largestSide || picture.height == largestSide ? EncodePng(picture)
                                                                                       : IconBitmap(picture));

    std::vector<uint8_t> file;
    AppendLittleEndian16(file, 0);  // reserved
    AppendLittleEndian16(file, 1);  // an icon, not a cursor
    AppendLittleEndian16(file, static_cast<uint32_t>(pictures.size()));
    uint32_t offset = directoryHeaderBytes + directoryEntryBytes * static_cast<uint32_t>(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        file.push_back(static_cast<uint8_t>(pictures[i].width));  // 256 is written as 0
        file.push_back(static_cast<uint8_t>(pictures[i].height));
        file.push_back(0);  // no palette
        file.push_back(0);  // reserved
        AppendLittleEndian16(file, 1);   // planes
        AppendLittleEndian16(file, 32);  // bits per pixel
        AppendLittleEndian32(file, static_cast<uint32_t>(images[i].size()));
        AppendLittleEndian32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::vector<uint8_t>& image : images)
        file.insert(file.end(), image.begin(), image.end());
    return file;
}

}  // namespace Icons

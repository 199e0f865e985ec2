/*
 * Builds C++ source text from a list of pictures. The whole list is checked before any text is
 * made, so a refusal gives an empty string and not half a file. Then one byte array per picture is
 * written, followed by the table that refers to those arrays by name.
 */
#include "tools/icon/WindowIconSource.h"

#include "klyx/base/ErrorLog.h"

#include <cstdio>

namespace Icons {

namespace {

const size_t bytesPerLine = 16;

// Both the array's definition and its table entry take the name from here, so the two always
// agree.
std::string ArrayName(const Picture& picture)
{
    return "pixels" + std::to_string(picture.width) + "x" + std::to_string(picture.height);
}

// Relies on the caller's IsWellFormed check. A 16 x 16 picture has 768 bytes, so 256 pixels,
// written as 1024 bytes on 64 lines.
std::string ByteArray(const Picture& picture)
{
    std::string text = "const uint8_t " + ArrayName(picture) + "[] = {";
    size_t written = 0;
    for (size_t pixel = 0; pixel < picture.rgb.size() / 3; ++pixel) {
        const uint8_t rgba[] = {picture.rgb[3 * pixel], picture.rgb[3 * pixel + 1], picture.rgb[3 * pixel + 2], 0xFF};
        for (uint8_t byte : rgba) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X,", byte);
            // The count is tested before it goes up, so bytes 0, 16, 32 and so on start a new
            // line.
            text += written++ % bytesPerLine == 0 ? "\n    " : " ";
            text += hex;
        }
    }
    return text + "\n};\n\n";
}

}  // namespace

std::string WindowIconSource(const std::vector<Picture>& pictures)
{
    // With no pictures the generated table would be an array without elements, which standard C++
    // does not allow.
    if (pictures.empty()) {
        KLYX::LogError("A window icon needs at least one picture.\n");
        return {};
    }
    for (auto picture = pictures.begin(); picture != pictures.end(); ++picture) {
        if (!IsWellFormed(*picture)) {
            KLYX::LogError("A window icon cannot hold a ", std::to_string(picture->width), " x ",
                           std::to_string(picture->height), " picture with ", std::to_string(picture->rgb.size()),
                           " bytes of pixels.\n");
            return {};
        }
        // Each size names its array.
        for (auto earlier = pictures.begin(); earlier != picture; ++earlier) {
            if (earlier->width == picture->width && earlier->height == picture->height) {
                KLYX::LogError("A window icon holds one picture of each size, not two of ",
                               std::to_string(picture->width), " x ", std::to_string(picture->height), ".\n");
                return {};
            }
        }
    }

    std::string source =
        "// The game window's icon, traced at build time by trace_icons: not to be edited.\n"
        "#include \"game/GameIcon.h\"\n\n"
        "#include <cstdint>\n\n"
        "namespace {\n\n";
    for (const Picture& picture : pictures)
        source += ByteArray(picture);
    source += "const KLYX::WindowIcon pictures[] = {\n";
    for (const Picture& picture : pictures) {
        source += "    {" + std::to_string(picture.width) + ", " + std::to_string(picture.height) + ", " +
                  ArrayName(picture) + "},\n";
    }
    source +=
        "};\n\n"
        "}  // namespace\n\n"
        "std::span<const KLYX::WindowIcon> GameIconPictures()\n"
        "{\n"
        "    return pictures;\n"
        "}\n";
    return source;
}

}  // namespace Icons

// Any bytes drawn as text, as another player's name will be, at any place
// around a small frame and at any size: nothing is written outside the
// image, every pixel stays opaque, and the ink lies within the box that
// TextWidth and the height measure. The first three bytes are the place (left
// and top, signed) and the height; the rest is the text.
#include "game/render/ScreenText.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

const uint32_t width = 48;
const uint32_t height = 24;
const size_t guardBytes = 256;
const uint8_t background = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t left = static_cast<int8_t>(data[0]);
    const int32_t top = static_cast<int8_t>(data[1]);
    const int32_t pixelHeight = data[2];
    const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

    // Kept from input to input, as the game keeps its glyphs from frame to frame.
    static ScreenFont font(FontWeight::Regular);
    std::vector<uint8_t> storage(guardBytes + width * height * bytesPerPixel + guardBytes, background);
    FrameImage image;
    image.width = width;
    image.height = height;
    image.bytes = width * height * bytesPerPixel;
    image.pixels = storage.data() + guardBytes;
    for (size_t i = alphaByte; i < image.bytes; i += bytesPerPixel)
        image.pixels[i] = 255;

    const int32_t textWidth = font.TextWidth(text, pixelHeight);
    const int32_t lineHeight = std::min(pixelHeight, maxTextPixelHeight);
    font.DrawText(image, left, top, pixelHeight, text, TextColour{});

    const auto untouched = [](uint8_t byte) { return byte == background; };
    if (!std::all_of(storage.begin(), storage.begin() + guardBytes, untouched) ||
        !std::all_of(storage.end() - guardBytes, storage.end(), untouched))
        std::abort();
    for (uint32_t rowFromTop = 0; rowFromTop < height; ++rowFromTop) {
        for (uint32_t column = 0; column < width; ++column) {
            const uint8_t* pixel = PixelFromTop(image, static_cast<int32_t>(column), static_cast<int32_t>(rowFromTop));
            if (pixel[alphaByte] != 255)
                std::abort();
            const bool changed = pixel[blueByte] != background || pixel[greenByte] != background ||
                                 pixel[redByte] != background;
            const auto x = static_cast<int32_t>(column);
            const auto y = static_cast<int32_t>(rowFromTop);
            if (changed && (x < left || x >= left + textWidth || y < top || y >= top + lineHeight))
                std::abort();
        }
    }
    return 0;
}

#include "game/render/ScreenPaint.h"

#include <algorithm>


PixelBox BoxInImage(const FrameImage& image, ScreenRect rect)
{
    // An image freed after its first frame keeps its size but not its pixels.
    const uint64_t pixelBytes = uint64_t{image.width} * image.height * bytesPerPixel;
    if (!image.pixels || image.bytes < pixelBytes || rect.width <= 0 || rect.height <= 0)
        return {};
    const int64_t right = int64_t{rect.left} + rect.width;
    const int64_t bottom = int64_t{rect.top} + rect.height;
    PixelBox box;
    box.left = std::max(rect.left, 0);
    box.top = std::max(rect.top, 0);
    box.right = ClampedToInt32(std::min<int64_t>(right, image.width));
    box.bottom = ClampedToInt32(std::min<int64_t>(bottom, image.height));
    return box.Empty() ? PixelBox{} : box;
}

PixelBox Intersection(PixelBox a, PixelBox b)
{
    PixelBox box{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return box.Empty() ? PixelBox{} : box;
}

void ShadeRect(FrameImage& image, ScreenRect rect, uint8_t opacity, TextColour tint)
{
    const PixelBox box = BoxInImage(image, rect);
    if (box.Empty() || opacity == 0)
        return;
    // BlendByte on every byte of a row, its tint's part worked out once: a
    // block of 16 bytes (4 pixels) at a time, whose length the compiler knows,
    // becomes vector operations even at -O2, six times as fast as a pixel at a
    // time; the row's last bytes go one by one.
    constexpr size_t block = 4 * bytesPerPixel;
    const auto keep = static_cast<uint16_t>(255 - opacity);
    uint16_t added[block];
    for (size_t i = 0; i < block; ++i) {
        const size_t channel = i % bytesPerPixel;
        const uint8_t over = channel == blueByte    ? tint.blue
                             : channel == greenByte ? tint.green
                             : channel == redByte   ? tint.red
                                                    : 255;
        added[i] = static_cast<uint16_t>(over * opacity + 128);
    }
    const size_t rowBytes = bytesPerPixel * static_cast<size_t>(box.right - box.left);
    for (int32_t row = box.top; row < box.bottom; ++row) {
        uint8_t* bytes = PixelFromTop(image, box.left, row);
        size_t i = 0;
        for (; i + block <= rowBytes; i += block) {
            for (size_t j = 0; j < block; ++j)
                bytes[i + j] = DividedBy255(static_cast<uint16_t>(bytes[i + j] * keep + added[j]));
        }
        for (; i < rowBytes; ++i)
            bytes[i] = DividedBy255(static_cast<uint16_t>(bytes[i] * keep + added[i % block]));
    }
}

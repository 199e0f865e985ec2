#pragma once
// Painting over the traced frame: the colours and rectangles of what the game
// shows on top of the picture (panels, text), the one blend they all use, and
// darkened panels that keep text readable over the table.
//
// Rectangles are measured in the image's pixels from its TOP-LEFT corner,
// y growing downwards, as a screen's layout is thought of; the image's row 0
// is its BOTTOM row (FrameImage.h), and the painting turns one into the other.
//
// Threads: the main thread, after the frame is traced and before it is
// blitted (as RenderFrame does both), never while the workers trace into the
// same image. Nothing here keeps state.
#include "game/render/FrameImage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

struct TextColour {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
};

// A width or height of 0 or less is an empty rectangle. Any values are
// allowed: what lies outside the image is left out.
struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A sum of at most 255 * 255, divided by 255 and rounded to the nearest
// (the exact quotient never ends in a half), given as the sum plus 128: then
// (y + y / 256) / 256 is that quotient for every such sum, all in 16 bits,
// which lets the compiler blend many bytes with one vector operation.
inline uint8_t DividedBy255(uint16_t sumPlus128)
{
    return static_cast<uint8_t>((sumPlus128 + (sumPlus128 >> 8)) >> 8);
}

// The blend of every painting: `over` laid on `under` with weight
// `amount` / 255, (under * (255 - amount) + over * amount) / 255 rounded to
// the nearest byte, in integers, so every run and system gives the same
// bytes. An amount of 0 leaves `under`, 255 gives `over`.
inline uint8_t BlendByte(uint8_t under, uint8_t over, uint8_t amount)
{
    return DividedBy255(static_cast<uint16_t>(under * (255 - amount) + over * amount + 128));
}

// A rectangle cut to the image: columns left..right-1 and rows top..bottom-1,
// counted from the top, all within the image. Empty (right <= left or
// bottom <= top) when nothing of it is in the image.
struct PixelBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
};

// A 64-bit position or length as the nearest int32_t: the sums of the
// drawing's 32-bit coordinates are made in 64 bits, and what lies beyond
// 32 bits lies outside any image anyway.
inline int32_t ClampedToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The part of `rect` inside the image; an image without pixels has none.
// Sums beyond 32 bits (a left near the largest int32_t plus a width) are
// taken exactly.
PixelBox BoxInImage(const FrameImage& image, ScreenRect rect);

// The part of both boxes.
PixelBox Intersection(PixelBox a, PixelBox b);

// The first byte of the pixel at `column` of the row `rowFromTop`, both in
// the image.
inline uint8_t* PixelFromTop(FrameImage& image, int32_t column, int32_t rowFromTop)
{
    const size_t row = image.height - 1u - static_cast<uint32_t>(rowFromTop);
    return image.pixels + bytesPerPixel * (row * image.width + static_cast<uint32_t>(column));
}

// Blends every pixel of `rect` that lies in the image towards `tint` by
// `opacity` / 255 (BlendByte, each of red, green and blue): 0 changes
// nothing, 255 fills it with the tint. Alpha is blended towards 255, so the
// frame's opaque pixels stay so. An image without pixels, or a rectangle
// outside it, is left as it is.
void ShadeRect(FrameImage& image, ScreenRect rect, uint8_t opacity, TextColour tint = {0, 0, 0});

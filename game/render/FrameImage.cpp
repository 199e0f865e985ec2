/*
 * Allocates and frees the frame's pixel buffer, whose pixels begin one pixel into its storage.
 */
#include "game/render/FrameImage.h"

bool ResizeImage(FrameImage& image, uint32_t width, uint32_t height)
{
    image.width = width;
    image.halfWidth = width >> 1;
    image.height = height;
    image.halfHeight = height >> 1;
    const uint32_t bytes = width * height * bytesPerPixel;
    // Only the byte total counts: going from 640x480 to 480x640 keeps the buffer, with the new
    // dimensions already set.
    if (bytes == image.bytes && image.pixels)
        return false;
    image.bytes = bytes;
    image.storage.reset();
    image.storage.reset(new uint8_t[bytesPerPixel + image.bytes]);
    image.pixels = image.storage.get() + bytesPerPixel;
    return true;
}

void FreeImage(FrameImage& image)
{
    image.storage.reset();
    image.pixels = nullptr;
    image.bytes = 0;
}

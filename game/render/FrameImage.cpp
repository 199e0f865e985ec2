#include "game/render/FrameImage.h"

namespace {

const uint32_t spareFloats = 3;

}  // namespace

bool ResizeImage(FrameImage& image, uint32_t width, uint32_t height)
{
    image.width = width;
    image.halfWidth = width >> 1;
    image.height = height;
    image.halfHeight = height >> 1;
    const uint32_t floats = width * height * 3;
    if (floats == image.floats && image.pixels)
        return false;
    image.floats = floats;
    image.storage.reset();
    image.storage.reset(new float[spareFloats + image.floats]);
    image.pixels = image.storage.get() + spareFloats;
    return true;
}

void FreeImage(FrameImage& image)
{
    image.storage.reset();
    image.pixels = nullptr;
    image.floats = 0;
}

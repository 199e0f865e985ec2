#include "tools/icon/SceneIcon.h"

#include "game/Render.h"

#include <algorithm>
#include <cmath>

namespace Icons {

namespace {

// The game shows the clamped floats; a pixel transfer rounds them to 8 bits.
uint8_t ToByte(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

Picture TraceSceneIcon(uint32_t size)
{
    const Scene scene;
    FrameImage image;
    ResizeImage(image, size, size);
    // RenderFrame flips the parity before each frame, starting from 0. The
    // parity only brightens every other pixel a little; each frame, of either
    // parity, traces every pixel.
    image.parity = 1;
    const FrameTrace frame{scene, image};
    for (uint32_t i = 0; i < size * size; ++i)
        TracePixel(frame, i);

    // The frame's rows start at the bottom, a picture's at the top.
    Picture picture{size, size, std::vector<uint8_t>(size_t{3} * size * size)};
    for (uint32_t row = 0; row < size; ++row) {
        const float* in = image.pixels + size_t{3} * row * size;
        uint8_t* out = &picture.rgb[size_t{3} * (size - 1 - row) * size];
        for (uint32_t i = 0; i < 3 * size; ++i)
            out[i] = ToByte(in[i]);
    }
    return picture;
}

}  // namespace Icons

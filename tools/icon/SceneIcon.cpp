#include "tools/icon/SceneIcon.h"

#include "game/render/Render.h"
#include "tools/icon/Downscale.h"


namespace Icons {

Scene CloseUpScene()
{
    Scene scene;
    scene.ball.centre = {-6.0f, 0.4f, 15.0f};
    return scene;
}

Picture TraceFrameCrop(const Scene& scene, const FrameCrop& crop)
{
    FrameImage image;
    ResizeImage(image, crop.frameSize, crop.frameSize);
    // RenderFrame flips the parity before each frame, starting from 0. The
    // parity only brightens every other pixel a little; each frame, of either
    // parity, traces every pixel.
    image.parity = 1;
    const FrameTrace frame{scene, image};

    // The frame's rows start at the bottom, a picture's at the top.
    Picture picture{crop.side, crop.side, std::vector<uint8_t>(size_t{3} * crop.side * crop.side)};
    for (uint32_t row = 0; row < crop.side; ++row) {
        const uint32_t first = (crop.bottom + row) * crop.frameSize + crop.left;
        uint8_t* out = &picture.rgb[size_t{3} * (crop.side - 1 - row) * crop.side];
        for (uint32_t index = first; index < first + crop.side; ++index) {
            TracePixel(frame, index);
            const uint8_t* in = image.pixels + size_t{bytesPerPixel} * index;
            *out++ = in[redByte];
            *out++ = in[greenByte];
            *out++ = in[blueByte];
        }
    }
    return picture;
}

Picture TraceSceneIcon(uint32_t size)
{
    return TraceFrameCrop(Scene{}, FrameCrop{size, 0, 0, size});
}

Picture TraceCloseUp()
{
    return TraceFrameCrop(CloseUpScene(), closeUp);
}

IconMasters TraceIconMasters()
{
    return {TraceSceneIcon(largestIconSize), TraceCloseUp()};
}

std::optional<Picture> IconAtSize(const IconMasters& masters, uint32_t size)
{
    const Picture& master = size <= largestCloseUpSize ? masters.closeUp : masters.wholeFrame;
    if (size == master.width)
        return master;
    return DownscaleByArea(master, size, size);
}

}  // namespace Icons

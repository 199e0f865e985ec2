/*
 * Turns the scene into a shown frame: workers trace pixel ranges into the shared image, then the
 * main thread composes over it and blits it. Each pixel depends only on its index, the scene and
 * the image's size and parity, so ranges can run in any order.
 */
#include "game/render/Render.h"

#include "game/render/PacketTracer.h"
#include "game/render/PixelBytes.h"
#include "game/render/Shading.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/Profiler.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/OpenGL.h"

namespace {

const char* const renderFile = ".\\Render";

}  // namespace

void TracePixel(const FrameTrace& frame, uint32_t index)
{
    const FrameImage& image = frame.image;
    uint32_t row = index / image.width;
    uint32_t column = index % image.width;
    // The unsigned difference wraps left of the middle and the signed cast restores it: column 0
    // with halfWidth 400 and width 800 gives -400 / 800 = -0.5.
    float dx = static_cast<float>(static_cast<int32_t>(column - image.halfWidth)) / static_cast<float>(image.width);
    float dy = static_cast<float>(static_cast<int32_t>(row - image.halfHeight)) / static_cast<float>(image.height);
    Vector3 colour = TraceRay(frame.scene, Normalized({dx, dy, 1.0f}));
    // Parity flips each frame, so the brightened half alternates; at an even width these pixels
    // form whole columns.
    if ((index + static_cast<uint32_t>(image.parity)) % 2 == 1) {
        colour.x += parityBrightening;
        colour.y += parityBrightening;
        colour.z += parityBrightening;
    }
    StorePixel(image.pixels + bytesPerPixel * static_cast<size_t>(index), colour);
}

void TracePixelItem(uint32_t index, uintptr_t frame)
{
    TracePixel(FromUserValue(frame), index);
}

void RenderFrame(const Scene& scene, FrameImage& image, const ComposeOverFrame& over)
{
    std::optional<KLYX::WindowSettings> settings = KLYX::GetWindowSettings();
    if (!settings)
        return;
    const auto width = static_cast<uint32_t>(settings->width);
    const auto height = static_cast<uint32_t>(settings->height);
    ResizeImage(image, width, height);
    KLYX::Platform::SetViewport(settings->width, settings->height);
    // Flipped before tracing starts, since the workers read it.
    image.parity = (image.parity + 1) % 2;

    KLYX::ProfileStart("Ray Rendering", renderFile);
    const FrameTrace frame{scene, image};
    KLYX::ParallelForRanges(width * height, TracePixelRange, AsUserValue(frame));
    KLYX::ProfileStop("Ray Rendering", renderFile);

    // An empty function would throw if called.
    if (over) {
        KLYX::ProfileStart("Compose Text", renderFile);
        over(image);
        KLYX::ProfileStop("Compose Text", renderFile);
    }

    KLYX::ProfileStart("Blit Image", renderFile);
    KLYX::Platform::DrawPixels(settings->width, settings->height, KLYX::Platform::PixelFormat::Bgra8,
                               image.storage.get(), true);
    KLYX::ProfileStop("Blit Image", renderFile);
}

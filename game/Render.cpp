/*
 * Traces the window's picture into one float buffer and hands it to OpenGL. RenderFrame keeps the
 * order that matters: it sizes the buffer and flips frameParity before tracing, so that both are
 * settled while pixels are written, and draws last. The pixels lie behind a spare one in a single
 * allocation, which imageStorage owns and image points into.
 */
#include "game/Render.h"

#include "game/PacketTracer.h"
#include "game/Scene.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/OpenGL.h"


uint32_t imageWidth = 0;
uint32_t imageHeight = 0;
uint32_t halfWidth = 0;
uint32_t halfHeight = 0;
uint32_t imageFloats = 0;
float* image = nullptr;
int32_t frameParity = 0;

namespace {

// The image, preceded by one spare pixel: the blit skips it, which spares the
// software OpenGL's copy of every frame (see DrawPixelsRgbFloat).
float* imageStorage = nullptr;
const uint32_t spareFloats = 3;

const char* const renderFile = ".\\Render";

}  // namespace

void TracePixel(uint32_t index, uintptr_t)
{
    uint32_t row = index / imageWidth;
    uint32_t column = index % imageWidth;
    // The unsigned difference wraps left of the middle and the cast makes it negative: at width
    // 640, column 0 gives -320 and dx -0.5, column 639 gives 319 and dx just below 0.5.
    float dx = static_cast<float>(static_cast<int32_t>(column - halfWidth)) / static_cast<float>(imageWidth);
    float dy = static_cast<float>(static_cast<int32_t>(row - halfHeight)) / static_cast<float>(imageHeight);
    Vector3 colour = TraceRay(Normalized({dx, dy, 1.0f}));

    float* pixel = image + 3 * static_cast<size_t>(index);
    pixel[0] = colour.x;
    pixel[1] = colour.y;
    pixel[2] = colour.z;
    if ((index + static_cast<uint32_t>(frameParity)) % 2 == 1) {
        pixel[0] += 0.01f;
        pixel[1] += 0.01f;
        pixel[2] += 0.01f;
    }
}

bool ResizeImage(uint32_t width, uint32_t height)
{
    imageWidth = width;
    halfWidth = width >> 1;
    imageHeight = height;
    halfHeight = height >> 1;
    const uint32_t floats = width * height * 3;
    // 640 by 480 and 480 by 640 both need 921600 floats and share a buffer. The null test covers
    // the count of 0 that FreeImage leaves, which an empty window would match.
    if (floats == imageFloats && image)
        return false;
    imageFloats = floats;
    delete[] imageStorage;
    imageStorage = new float[spareFloats + imageFloats];
    image = imageStorage + spareFloats;
    return true;
}

void FreeImage()
{
    // The allocation begins at imageStorage; image lies 3 floats inside it and cannot be deleted.
    delete[] imageStorage;
    imageStorage = nullptr;
    image = nullptr;
    imageFloats = 0;
}

void RenderFrame()
{
    std::optional<KLYX::WindowSettings> settings = KLYX::GetWindowSettings();
    if (!settings)
        return;
    const auto width = static_cast<uint32_t>(settings->width);
    const auto height = static_cast<uint32_t>(settings->height);
    ResizeImage(width, height);
    KLYX::Platform::SetViewport(settings->width, settings->height);
    frameParity = (frameParity + 1) % 2;

    KLYX::ProfileStart("Ray Rendering", renderFile);
    KLYX::ParallelForRanges(width * height, TracePixelRange);
    KLYX::ProfileStop("Ray Rendering", renderFile);

    KLYX::ProfileStart("Blit Image", renderFile);
    KLYX::Platform::DrawPixelsRgbFloat(settings->width, settings->height, imageStorage, true);
    KLYX::ProfileStop("Blit Image", renderFile);
}

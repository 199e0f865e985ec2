#pragma once
// Frame rendering: one primary ray per pixel of the window's client area,
// traced on the worker pool, handed to OpenGL in one pixel transfer.
//
// Threads: RenderFrame on the main thread, never while a frame is traced;
// TracePixel from any thread, for distinct pixels, while the scene and the
// image size stay unchanged.
#include "game/render/FrameImage.h"
#include "game/render/Scene.h"

#include <cstdint>
#include <functional>

// What a frame's tracers read and write: the scene, and the image it is
// traced into.
struct FrameTrace {
    const Scene& scene;
    FrameImage& image;
};

// A FrameTrace as the user value of KLYX::ParallelFor and ParallelForRanges;
// it must outlive the call.
inline uintptr_t AsUserValue(const FrameTrace& frame)
{
    return reinterpret_cast<uintptr_t>(&frame);
}
inline const FrameTrace& FromUserValue(uintptr_t userValue)
{
    return *reinterpret_cast<const FrameTrace*>(userValue);
}

// Draws over the traced frame before it is shown (text, panels), on the
// main thread once every pixel is traced.
using ComposeOverFrame = std::function<void(FrameImage& image)>;

// Traces the scene into the image, composes `over` onto it, and shows it in
// one pixel transfer; does nothing while no window exists. Main thread.
// Sizes the image to the window's client area first (ResizeImage) and
// toggles its parity.
void RenderFrame(const Scene& scene, FrameImage& image, const ComposeOverFrame& over = {});

// Traces pixel `index` of the frame into its image.
void TracePixel(const FrameTrace& frame, uint32_t index);

// TracePixel as a KLYX::ParallelFor work item: `frame` is AsUserValue of a
// FrameTrace.
void TracePixelItem(uint32_t index, uintptr_t frame);

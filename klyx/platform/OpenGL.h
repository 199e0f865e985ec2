#pragma once
// The two OpenGL 1.1 calls the renderer needs.
//
// Threads: the thread on which the window's context is current (the main
// thread).
#include <cstdint>

namespace KLYX::Platform {

void SetViewport(int width, int height);

// The pixel layouts a frame can be handed over in.
enum class PixelFormat {
    RgbFloat,  // 3 floats per pixel: red, green, blue; clamped to 0..1 by the transfer
    Rgba8,     // 4 bytes per pixel: red, green, blue, alpha
    Bgra8,     // 4 bytes per pixel: blue, green, red, alpha (GL_EXT_bgra, in every
               // Windows OpenGL since 1.1 and in OpenGL 1.2)
};

// One pixel transfer of width x height pixels in `format`, bottom row first,
// to the lower-left corner of the back buffer. With a leading pixel, the
// pixels start one pixel into `buffer`.
void DrawPixels(int width, int height, PixelFormat format, const void* buffer, bool leadingPixel = false);

}  // namespace KLYX::Platform

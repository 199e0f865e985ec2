#pragma once
// The two OpenGL 1.1 calls the renderer needs.
//
// Threads: the thread on which the window's context is current (the main
// thread).

namespace KLYX::Platform {

void SetViewport(int width, int height);

// One pixel transfer of width x height RGB float pixels, bottom row first, to
// the lower-left corner of the back buffer; values are clamped to 0..1.
// With a leading pixel, the pixels start one pixel (3 floats) into `buffer`.
void DrawPixelsRgbFloat(int width, int height, const float* buffer, bool leadingPixel = false);

}  // namespace KLYX::Platform

#pragma once
// Frame rendering: one primary ray per pixel of the window's client area,
// traced on the worker pool, handed to OpenGL in one pixel transfer.
//
// Threads: RenderFrame, ResizeImage and FreeImage on the main thread, never
// while a frame is traced; TracePixel from any thread, for distinct pixels,
// while the scene and the image size stay unchanged.
#include <cstdint>

// The frame: 3 floats (red, green, blue) per pixel, pixel index row * width +
// column, row 0 at the bottom. Linear colours; the transfer clamps them.
extern uint32_t imageWidth;
extern uint32_t imageHeight;
extern uint32_t halfWidth;
extern uint32_t halfHeight;
extern uint32_t imageFloats;
extern float* image;
extern int32_t frameParity;  // toggled every frame; brightens alternate pixels

// Traces and shows one frame; does nothing while no window exists. Main thread.
// Sizes the image to the window's client area first (ResizeImage).
void RenderFrame();

// Sizes the frame; the image is replaced only when the pixel count changes.
// True when it was replaced.
bool ResizeImage(uint32_t width, uint32_t height);
void FreeImage();

// Traces pixel `index` into the image; `userValue` is unused. A work item
// for KLYX::ParallelFor.
void TracePixel(uint32_t index, uintptr_t userValue);

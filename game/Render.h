#pragma once
// Frame rendering: one primary ray per pixel of the window's client area,
// traced on the worker pool, handed to OpenGL in one pixel transfer.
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
void RenderFrame();

// Sizes the frame; the image is replaced only when the pixel count changes.
// True when it was replaced.
bool ResizeImage(uint32_t width, uint32_t height);
void FreeImage();

// Traces pixel `index` into the image; `userValue` is unused.
void TracePixel(uint32_t index, uintptr_t userValue);

using WorkItem = void (*)(uint32_t index, uintptr_t userValue);
using RangeWorkItem = void (*)(uint32_t start, uint32_t end, uintptr_t userValue);

// Runs the work item (by default TracePixel) for every index below n on the
// worker pool and returns when all are done. The calling thread runs none
// itself while the pool has workers for it; without a pool (the framework not
// started), or when no worker can be had, it runs them itself.
void ParallelFor(uint32_t n, WorkItem item = TracePixel);

// The same, handing each claimed range start .. end - 1 (never empty) to the
// work item whole, so that it can trace several pixels at once.
void ParallelForRanges(uint32_t n, RangeWorkItem item, uintptr_t userValue = 0);

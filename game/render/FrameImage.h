#pragma once
// The frame that the tracers fill and the blit hands to OpenGL: 3 floats
// (red, green, blue) per pixel, pixel index row * width + column, row 0 at the
// bottom. Linear colours; the transfer clamps them.
//
// Threads: ResizeImage and FreeImage by the owner, never while a frame is
// traced; the tracers write distinct pixels from any thread meanwhile.
#include <cstdint>
#include <memory>

struct FrameImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t halfWidth = 0;   // width >> 1
    uint32_t halfHeight = 0;  // height >> 1
    uint32_t floats = 0;      // in pixels
    float* pixels = nullptr;  // none before the first frame
    int32_t parity = 0;       // toggled every frame; brightens alternate pixels
    // The pixels, preceded by one spare pixel: the blit skips it, which spares
    // the software OpenGL's copy of every frame (see DrawPixelsRgbFloat).
    std::unique_ptr<float[]> storage;
};

// Sizes the frame; the pixels are replaced only when their count changes.
// True when they were replaced. Their contents are not cleared.
bool ResizeImage(FrameImage& image, uint32_t width, uint32_t height);
void FreeImage(FrameImage& image);

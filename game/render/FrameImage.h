#pragma once
// The frame that the tracers fill and the blit hands to OpenGL: 4 bytes per
// pixel in the order blue, green, red, alpha (the order of the window's own
// pixels, which the pixel transfer then copies without rearranging), pixel
// index row * width + column, row 0 at the bottom.
//
// Threads: ResizeImage and FreeImage by the owner, never while a frame is
// traced; the tracers write distinct pixels from any thread meanwhile.
#include <cstdint>
#include <memory>

// Where each channel lies within a pixel's 4 bytes.
constexpr uint32_t bytesPerPixel = 4;
constexpr uint32_t blueByte = 0;
constexpr uint32_t greenByte = 1;
constexpr uint32_t redByte = 2;
constexpr uint32_t alphaByte = 3;

struct FrameImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t halfWidth = 0;      // width >> 1
    uint32_t halfHeight = 0;     // height >> 1
    uint32_t bytes = 0;          // the size of `pixels`
    uint8_t* pixels = nullptr;   // none before the first frame
    int32_t parity = 0;          // toggled every frame; brightens alternate pixels
    // The pixels, preceded by one spare pixel: the blit skips it, which spares
    // the software OpenGL's copy of every frame (see DrawPixels).
    std::unique_ptr<uint8_t[]> storage;
};

// Sizes the frame; the pixels are replaced only when their count changes.
// True when they were replaced. Their contents are not cleared.
bool ResizeImage(FrameImage& image, uint32_t width, uint32_t height);
void FreeImage(FrameImage& image);

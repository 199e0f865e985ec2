#pragma once
// A traced colour as the frame's bytes: each channel clamped to 0..1, times
// 255, rounded to the nearest integer (halves to even), which is how OpenGL
// turns a float into an 8-bit value. The packet tracers do the same
// operations in the same order (see PacketTraceKernel.h), so every tracer
// gives the same bytes.
#include "game/render/FrameImage.h"
#include "game/render/VectorMath.h"

#include <cstdint>

// Added and taken away again, it leaves a value of 0 to 2^22 rounded to an
// integer in the processor's rounding (to nearest, halves to even): above
// 2^23 a float has no fraction bits.
constexpr float roundingBias = 8388608.0f;  // 2^23

inline uint8_t ChannelByte(float value)
{
    if (!(value > 0.0f))  // NaN too
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    const float scaled = value * 255.0f;
    const float rounded = (scaled + roundingBias) - roundingBias;
    return static_cast<uint8_t>(rounded);
}

inline void StorePixel(uint8_t* pixel, Vector3 colour)
{
    pixel[redByte] = ChannelByte(colour.x);
    pixel[greenByte] = ChannelByte(colour.y);
    pixel[blueByte] = ChannelByte(colour.z);
    pixel[alphaByte] = 255;
}

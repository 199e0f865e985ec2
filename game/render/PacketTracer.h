#pragma once
// The choice of pixel tracer: the scalar TracePixel, or a packet tracer that
// traces 8, 16 or 32 adjacent pixels at once with the same pixels. The widest
// this processor runs is chosen at the first frame, unless the environment
// variable LUMIVOLLEY_SIMD names another ("avx512", "avx2", "sse2" or
// "scalar"); the choice is noted in the profile file.
//
// Threads: UsePixelTracer on the main thread between frames; the rest from
// any thread.
#include "game/render/Render.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct PixelTracer {
    const char* name;         // as LUMIVOLLEY_SIMD names it
    const char* description;  // as the profile file shows it
    uint32_t lanes;
    void (*traceRange)(const FrameTrace& frame, uint32_t start, uint32_t end);  // pixels start .. end - 1
};

// The tracers this processor can run, widest first; the scalar one is last.
const std::vector<PixelTracer>& SupportedPixelTracers();

// The tracer in use, chosen at the first call.
const PixelTracer& ActivePixelTracer();

// Traces with the named supported tracer from now on. False, and nothing
// changed, when there is none of that name.
bool UsePixelTracer(std::string_view name);

// A KLYX::ParallelForRanges work item: pixels start .. end - 1 of the frame
// with the active tracer; `frame` is AsUserValue of a FrameTrace.
void TracePixelRange(uint32_t start, uint32_t end, uintptr_t frame);

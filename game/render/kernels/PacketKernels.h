#pragma once
// The packet tracers built into this program, one per instruction set, and
// the list of those this processor can run.
#include "game/render/PacketTracer.h"

#include <cstdint>
#include <vector>

void TracePacketsAvx512(const FrameTrace& frame, uint32_t start, uint32_t end);
void TracePacketsAvx2(const FrameTrace& frame, uint32_t start, uint32_t end);
void TracePacketsSse2(const FrameTrace& frame, uint32_t start, uint32_t end);
uint32_t PacketLanesAvx512();
uint32_t PacketLanesAvx2();
uint32_t PacketLanesSse2();

// Widest first; without the scalar tracer.
std::vector<PixelTracer> PacketTracersOfThisProcessor();

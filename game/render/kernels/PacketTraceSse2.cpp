// The packet tracer built for one instruction set; see PacketTraceKernel.h.
#include "game/render/kernels/PacketKernels.h"
#include "game/render/kernels/PacketTraceKernel.h"

void TracePacketsSse2(const FrameTrace& frame, uint32_t start, uint32_t end)
{
    TracePacketRange(frame, start, end);
}

uint32_t PacketLanesSse2()
{
    return packetLanes;
}

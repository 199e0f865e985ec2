// The packet tracer built for one instruction set; see PacketTraceKernel.h.
#include "game/render/kernels/PacketKernels.h"
#include "game/render/kernels/PacketTraceKernel.h"

void TracePacketsAvx512(const FrameTrace& frame, uint32_t start, uint32_t end)
{
    TracePacketRange(frame, start, end);
}

uint32_t PacketLanesAvx512()
{
    return packetLanes;
}

// Builds without packet tracers (another processor family, or a compiler the
// kernels are not checked with) trace with the scalar tracer alone.
#include "game/render/kernels/PacketKernels.h"

std::vector<PixelTracer> PacketTracersOfThisProcessor()
{
    return {};
}

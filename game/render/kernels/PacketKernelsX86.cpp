// The x86-64 packet tracers. SSE2 is part of every x86-64 processor; the
// wider sets need the processor's and the system's support (the compiler's
// query checks both, the latter through the saved register state).
#include "game/render/kernels/PacketKernels.h"

std::vector<PixelTracer> PacketTracersOfThisProcessor()
{
    __builtin_cpu_init();
    std::vector<PixelTracer> tracers;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma"))
        tracers.push_back({"avx512", "AVX-512", PacketLanesAvx512(), TracePacketsAvx512});
    if (__builtin_cpu_supports("avx2"))
        tracers.push_back({"avx2", "AVX2", PacketLanesAvx2(), TracePacketsAvx2});
    tracers.push_back({"sse2", "SSE2", PacketLanesSse2(), TracePacketsSse2});
    return tracers;
}

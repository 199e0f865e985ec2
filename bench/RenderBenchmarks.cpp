// What players feel of the renderer: traced pixels per second on one core and
// on all of them, and what handing the work to the pool costs.
#include "game/Render.h"
#include "game/Scene.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"

#include <benchmark/benchmark.h>

namespace {

const uint32_t frameSide = 400;
const uint32_t framePixels = frameSide * frameSide;

// The framework's pool, started once for all benchmarks of this program.
void StartFrameworkOnce()
{
    static bool started = false;
    if (!started) {
        KLYX::FrameworkInit();
        started = true;
    }
}

// The baseline: every primary ray of a frame, one after the other, nothing stored.
void TraceRaySerialFrame(benchmark::State& state)
{
    for (auto _ : state) {
        for (uint32_t row = 0; row < frameSide; ++row) {
            for (uint32_t column = 0; column < frameSide; ++column) {
                float dx = static_cast<float>(static_cast<int32_t>(column - frameSide / 2)) / frameSide;
                float dy = static_cast<float>(static_cast<int32_t>(row - frameSide / 2)) / frameSide;
                benchmark::DoNotOptimize(TraceRay(Normalized({dx, dy, 1.0f})));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * framePixels);
}
BENCHMARK(TraceRaySerialFrame)->Unit(benchmark::kMillisecond);

void TracePixelOneCore(benchmark::State& state)
{
    ResizeImage(frameSide, frameSide);
    for (auto _ : state) {
        for (uint32_t i = 0; i < framePixels; ++i)
            TracePixel(i, 0);
        benchmark::ClobberMemory();
    }
    FreeImage();
    state.SetItemsProcessed(state.iterations() * framePixels);
}
BENCHMARK(TracePixelOneCore)->Unit(benchmark::kMillisecond);

void TracePixelAllCores(benchmark::State& state)
{
    StartFrameworkOnce();
    ResizeImage(frameSide, frameSide);
    for (auto _ : state) {
        ParallelFor(framePixels);
        benchmark::ClobberMemory();
    }
    FreeImage();
    state.SetItemsProcessed(state.iterations() * framePixels);
    state.counters["cores"] = KLYX::processorCount;
}
BENCHMARK(TracePixelAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void EmptyWorkItem(uint32_t, uintptr_t) {}

// The hand-over alone: tasks to the pool, the claims, the wait for the last one.
void ParallelForEmptyBody(benchmark::State& state)
{
    StartFrameworkOnce();
    const auto n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        ParallelFor(n, EmptyWorkItem);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ParallelForEmptyBody)->Arg(1)->Arg(framePixels)->UseRealTime();

}  // namespace

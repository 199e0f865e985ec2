#include "game/Render.h"

#include "game/PacketTracer.h"
#include "game/Scene.h"
#include "klyx/base/Event.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/OpenGL.h"

#include <algorithm>
#include <atomic>

uint32_t imageWidth = 0;
uint32_t imageHeight = 0;
uint32_t halfWidth = 0;
uint32_t halfHeight = 0;
uint32_t imageFloats = 0;
float* image = nullptr;
int32_t frameParity = 0;

namespace {

// The image, preceded by one spare pixel: the blit skips it, which spares the
// software OpenGL's copy of every frame (see DrawPixelsRgbFloat).
float* imageStorage = nullptr;
const uint32_t spareFloats = 3;

const char* const renderFile = ".\\Render";

// Set by the worker that finishes the last task of a ParallelFor. It outlives
// every call, so a worker may still be setting it after the call returned.
KLYX::Event lastTaskDone;

struct ParallelForContext {
    RangeWorkItem rangeItem = nullptr;
    WorkItem item = nullptr;  // for each index of a range when there is no range item
    std::atomic<uint32_t> cursor{0};
    uint32_t count = 0;
    std::atomic<uint32_t> remaining{0};
    uintptr_t userValue = 0;
};

// At least one, whatever the system information says.
uint32_t Processors()
{
    return std::max<uint32_t>(KLYX::processorCount, 1);
}

// Claims ranges of indices until none are left: large chunks first, then, past
// four fifths of the pixels, shrinking ones so that the workers finish together.
void ClaimRanges(ParallelForContext& context)
{
    const uint32_t n = context.count;
    uint32_t chunk = std::max<uint32_t>((n / Processors()) / 4, 1);
    const uint32_t threshold = static_cast<uint32_t>(4u * n) / 5u;
    uint32_t start;
    do {
        start = context.cursor.fetch_add(chunk);
        if (start > n)
            break;
        uint32_t end = std::min(start + chunk, n);
        if (start > threshold)
            chunk = chunk / 2 + 1;
        if (context.rangeItem) {
            if (start < end)
                context.rangeItem(start, end, context.userValue);
        } else {
            for (uint32_t i = start; i < end; ++i)
                context.item(i, context.userValue);
        }
    } while (start < n);
}

// One task of a ParallelFor; the last one to finish says so.
void ClaimRangesTask(KLYX::Thread&, void* argument)
{
    auto& context = *static_cast<ParallelForContext*>(argument);
    ClaimRanges(context);
    if (context.remaining.fetch_sub(1) == 1)
        lastTaskDone.Set();
}

}  // namespace

void TracePixel(uint32_t index, uintptr_t)
{
    uint32_t row = index / imageWidth;
    uint32_t column = index % imageWidth;
    float dx = static_cast<float>(static_cast<int32_t>(column - halfWidth)) / static_cast<float>(imageWidth);
    float dy = static_cast<float>(static_cast<int32_t>(row - halfHeight)) / static_cast<float>(imageHeight);
    Vector3 colour = TraceRay(Normalized({dx, dy, 1.0f}));

    float* pixel = image + 3 * static_cast<size_t>(index);
    pixel[0] = colour.x;
    pixel[1] = colour.y;
    pixel[2] = colour.z;
    if ((index + static_cast<uint32_t>(frameParity)) % 2 == 1) {
        pixel[0] += 0.01f;
        pixel[1] += 0.01f;
        pixel[2] += 0.01f;
    }
}

namespace {

void RunParallelFor(ParallelForContext& context)
{
    const uint32_t n = context.count;
    if (n == 0)
        return;
    if (!KLYX::workerPool) {
        ClaimRanges(context);
        return;
    }
    const uint32_t tasks = std::min(n, Processors());
    context.remaining = tasks;
    uint32_t started = 0;
    for (; started < tasks; ++started) {
        KLYX::Worker* worker = KLYX::GetIdleWorker(*KLYX::workerPool);
        if (!worker)
            break;
        KLYX::StartTask(*worker, ClaimRangesTask, &context);
    }
    if (started < tasks) {
        // No worker to be had (the system refuses threads): this thread takes
        // the place of every task that found none, claiming ranges alongside
        // the workers that did start.
        context.remaining.fetch_sub(tasks - started);
        ClaimRanges(context);
    }
    // Sleep until the last task is done instead of polling, which would take
    // a processor from the workers. Reset before looking: a Set from before
    // (possibly a late one of the previous call) is then never taken for
    // this call's end, and this call's own Set cannot be missed.
    while (true) {
        lastTaskDone.Reset();
        if (context.remaining.load() == 0)
            break;
        lastTaskDone.Wait(true);
    }
}

}  // namespace

void ParallelFor(uint32_t n, WorkItem item)
{
    ParallelForContext context;
    context.item = item;
    context.count = n;
    RunParallelFor(context);
}

void ParallelForRanges(uint32_t n, RangeWorkItem item, uintptr_t userValue)
{
    ParallelForContext context;
    context.rangeItem = item;
    context.count = n;
    context.userValue = userValue;
    RunParallelFor(context);
}

bool ResizeImage(uint32_t width, uint32_t height)
{
    imageWidth = width;
    halfWidth = width >> 1;
    imageHeight = height;
    halfHeight = height >> 1;
    const uint32_t floats = width * height * 3;
    if (floats == imageFloats && image)
        return false;
    imageFloats = floats;
    delete[] imageStorage;
    imageStorage = new float[spareFloats + imageFloats];
    image = imageStorage + spareFloats;
    return true;
}

void FreeImage()
{
    delete[] imageStorage;
    imageStorage = nullptr;
    image = nullptr;
    imageFloats = 0;
}

void RenderFrame()
{
    std::optional<KLYX::WindowSettings> settings = KLYX::GetWindowSettings();
    if (!settings)
        return;
    const auto width = static_cast<uint32_t>(settings->width);
    const auto height = static_cast<uint32_t>(settings->height);
    ResizeImage(width, height);
    KLYX::Platform::SetViewport(settings->width, settings->height);
    frameParity = (frameParity + 1) % 2;

    KLYX::ProfileStart("Ray Rendering", renderFile);
    ParallelForRanges(width * height, TracePixelRange);
    KLYX::ProfileStop("Ray Rendering", renderFile);

    KLYX::ProfileStart("Blit Image", renderFile);
    KLYX::Platform::DrawPixelsRgbFloat(settings->width, settings->height, imageStorage, true);
    KLYX::ProfileStop("Blit Image", renderFile);
}

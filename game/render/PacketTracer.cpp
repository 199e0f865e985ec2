/*
 * Picks the function that traces pixel ranges and routes each range to it. The supported tracers
 * are listed once; a default is chosen from that list at first use, from the environment or else
 * the first entry. A later UsePixelTracer stores an override in an atomic pointer, which
 * ActivePixelTracer prefers over the default. Both point into the list, which must therefore never
 * change once built.
 */
#include "game/render/PacketTracer.h"

#include "game/render/kernels/PacketKernels.h"
#include "game/render/Render.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

const char* const tracerVariable = "LUMIVOLLEY_SIMD";

void TraceScalar(const FrameTrace& frame, uint32_t start, uint32_t end)
{
    for (uint32_t i = start; i < end; ++i)
        TracePixel(frame, i);
}

const PixelTracer* FindTracer(std::string_view name)
{
    for (const PixelTracer& tracer : SupportedPixelTracers()) {
        if (name == tracer.name)
            return &tracer;
    }
    return nullptr;
}

const PixelTracer* ChooseTracer()
{
    // The list is never empty, since the scalar tracer is always appended.
    const PixelTracer* chosen = &SupportedPixelTracers().front();
    // An empty variable counts as unset; an unknown name is logged and the default stays.
    if (const char* wanted = std::getenv(tracerVariable); wanted && *wanted) {
        if (const PixelTracer* named = FindTracer(wanted))
            chosen = named;
        else
            KLYX::LogError(std::string(tracerVariable) + " names no tracer this processor runs: \"" + wanted +
                           "\"; tracing with " + chosen->description + ".\n");
    }
    KLYX::ProfileNote(std::string("Pixel tracer: ") + chosen->description + ", " + std::to_string(chosen->lanes) +
                      (chosen->lanes == 1 ? " pixel" : " pixels") + " at once.");
    return chosen;
}

// Set by UsePixelTracer; until then the tracer chosen at the first use serves.
std::atomic<const PixelTracer*> usedTracer{nullptr};

}  // namespace

const std::vector<PixelTracer>& SupportedPixelTracers()
{
    static const std::vector<PixelTracer> tracers = [] {
        std::vector<PixelTracer> list = PacketTracersOfThisProcessor();
        list.push_back({"scalar", "scalar", 1, TraceScalar});
        return list;
    }();
    return tracers;
}

const PixelTracer& ActivePixelTracer()
{
    // Initialized once even when several threads trace their first range together, so the choice
    // is logged and noted a single time.
    static const PixelTracer* const chosen = ChooseTracer();
    const PixelTracer* used = usedTracer.load();
    return used ? *used : *chosen;
}

bool UsePixelTracer(std::string_view name)
{
    const PixelTracer* tracer = FindTracer(name);
    if (!tracer)
        return false;
    ActivePixelTracer();  // the first choice is made (and noted) only once
    usedTracer.store(tracer);
    return true;
}

void TracePixelRange(uint32_t start, uint32_t end, uintptr_t frame)
{
    // Looked up for each range, so an override stored in the middle of a frame would split that
    // frame between two tracers.
    ActivePixelTracer().traceRange(FromUserValue(frame), start, end);
}

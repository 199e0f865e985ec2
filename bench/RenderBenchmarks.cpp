// What players feel of the renderer: traced pixels per second on one core and
// on all of them, what handing the work to the pool costs, and what text over
// the frame adds.
#include "bench/support/BenchmarkWindow.h"
#include "game/render/PacketTracer.h"
#include "game/render/Render.h"
#include "game/render/Scene.h"
#include "game/render/ScreenText.h"
#include "game/screen/ScreenPainter.h"
#include "game/screen/StartScreen.h"
#include "klyx/base/ParallelFor.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/base/SystemInfo.h"
#include "klyx/base/WorkerPool.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/OpenGL.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    const Scene scene;
    for (auto _ : state) {
        for (uint32_t row = 0; row < frameSide; ++row) {
            for (uint32_t column = 0; column < frameSide; ++column) {
                float dx = static_cast<float>(static_cast<int32_t>(column - frameSide / 2)) / frameSide;
                float dy = static_cast<float>(static_cast<int32_t>(row - frameSide / 2)) / frameSide;
                benchmark::DoNotOptimize(TraceRay(scene, Normalized({dx, dy, 1.0f})));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * framePixels);
}
BENCHMARK(TraceRaySerialFrame)->Unit(benchmark::kMillisecond);

// Frame sizes: the game's opening window and a large one.
const std::pair<uint32_t, uint32_t> benchmarkSizes[] = {{400, 400}, {1280, 720}, {1920, 1080}};

void ShowSizeAndTracer(benchmark::State& state, const PixelTracer& tracer, uint32_t width, uint32_t height)
{
    state.SetLabel(std::string(tracer.description) + ", " + std::to_string(width) + " x " + std::to_string(height));
    state.counters["lanes"] = tracer.lanes;
}

// One core: the tracer over the whole frame as one range.
void TraceFrameOneCore(benchmark::State& state, const PixelTracer& tracer, uint32_t width, uint32_t height)
{
    const Scene scene;
    FrameImage image;
    ResizeImage(image, width, height);
    const FrameTrace frame{scene, image};
    for (auto _ : state) {
        tracer.traceRange(frame, 0, width * height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    ShowSizeAndTracer(state, tracer, width, height);
}

// All cores: ranges claimed on the pool, as a frame of the game traces them.
void TraceFrameAllCores(benchmark::State& state, const PixelTracer& tracer, uint32_t width, uint32_t height)
{
    StartFrameworkOnce();
    const Scene scene;
    FrameImage image;
    ResizeImage(image, width, height);
    const FrameTrace frame{scene, image};
    UsePixelTracer(tracer.name);
    for (auto _ : state) {
        KLYX::ParallelForRanges(width * height, TracePixelRange, AsUserValue(frame));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["cores"] = KLYX::systemInfo.processorCount;
    ShowSizeAndTracer(state, tracer, width, height);
}

// The game's window on the current X display (none: the frame benchmarks say so).
bool OpenWindow(uint32_t width, uint32_t height)
{
    StartFrameworkOnce();
    return OpenBenchmarkWindow(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// RenderFrame (trace and blit), then the pump that swaps: a whole frame of the game.
void WholeFrame(benchmark::State& state, const PixelTracer& tracer, uint32_t width, uint32_t height)
{
    if (!OpenWindow(width, height)) {
        state.SkipWithError("no window of that size on this display");
        return;
    }
    UsePixelTracer(tracer.name);
    const Scene scene;
    FrameImage image;
    for (auto _ : state) {
        RenderFrame(scene, image);
        KLYX::PumpWindow();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    ShowSizeAndTracer(state, tracer, width, height);
}

// The presentation path alone: the blit of a traced frame and the pump, with
// the frame in each layout the transfer takes: the floats the frame once was,
// and bytes in two orders. The frame changes every time, as the game's do (a
// repeated image is cheaper).
void BlitAndPump(benchmark::State& state, KLYX::Platform::PixelFormat format, uint32_t width, uint32_t height)
{
    if (!OpenWindow(width, height)) {
        state.SkipWithError("no window of that size on this display");
        return;
    }
    const Scene scene;
    FrameImage image;
    RenderFrame(scene, image);
    const size_t pixels = static_cast<size_t>(width) * height;
    // One leading pixel, as the game's frame has.
    std::vector<float> floats(3 + 3 * pixels);
    std::vector<uint8_t> bytes(bytesPerPixel + image.bytes);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* pixel = image.pixels + bytesPerPixel * i;
        float* rgb = &floats[3 + 3 * i];
        uint8_t* out = &bytes[bytesPerPixel * (i + 1)];
        const bool bgra = format == KLYX::Platform::PixelFormat::Bgra8;
        rgb[0] = pixel[redByte] / 255.0f;
        rgb[1] = pixel[greenByte] / 255.0f;
        rgb[2] = pixel[blueByte] / 255.0f;
        out[0] = bgra ? pixel[blueByte] : pixel[redByte];
        out[1] = pixel[greenByte];
        out[2] = bgra ? pixel[redByte] : pixel[blueByte];
        out[3] = 255;
    }
    const bool inFloats = format == KLYX::Platform::PixelFormat::RgbFloat;
    const void* frame = inFloats ? static_cast<const void*>(floats.data()) : bytes.data();
    for (auto _ : state) {
        if (inFloats)
            floats[3] = floats[3] == 0.0f ? 1.0f : 0.0f;
        else
            bytes[4] ^= 0xFF;
        KLYX::Platform::DrawPixels(static_cast<int>(width), static_cast<int>(height), format, frame, true);
        KLYX::PumpWindow();
    }
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height));
}

void PumpOnly(benchmark::State& state, uint32_t width, uint32_t height)
{
    if (!OpenWindow(width, height)) {
        state.SkipWithError("no window of that size on this display");
        return;
    }
    for (auto _ : state)
        KLYX::PumpWindow();
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height));
}

// One benchmark per tracer this processor runs and per size.
[[maybe_unused]] const bool registered = [] {
    for (auto [width, height] : benchmarkSizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const PixelTracer& tracer : SupportedPixelTracers()) {
            const std::string suffix = std::string("/") + tracer.name + "/" + size;
            benchmark::RegisterBenchmark(("TraceFrameOneCore" + suffix).c_str(), TraceFrameOneCore, tracer, width,
                                         height)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("TraceFrameAllCores" + suffix).c_str(), TraceFrameAllCores, tracer,
                                         width, height)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    for (auto [width, height] : benchmarkSizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        for (const PixelTracer& tracer : SupportedPixelTracers()) {
            benchmark::RegisterBenchmark(("WholeFrame/" + std::string(tracer.name) + "/" + size).c_str(), WholeFrame,
                                         tracer, width, height)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        const std::pair<const char*, KLYX::Platform::PixelFormat> formats[] = {
            {"RgbFloat", KLYX::Platform::PixelFormat::RgbFloat},
            {"Rgba8", KLYX::Platform::PixelFormat::Rgba8},
            {"Bgra8", KLYX::Platform::PixelFormat::Bgra8},
        };
        for (auto [name, format] : formats) {
            benchmark::RegisterBenchmark(("BlitAndPump/" + std::string(name) + "/" + size).c_str(), BlitAndPump,
                                         format, width, height)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("PumpOnly/" + size).c_str(), PumpOnly, width, height)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

// A screen of text over the frame, as a start screen or a message shows it:
// a darkened panel of a third of the image, a bold title and seven lines
// below it, at heights that scale with the window's.
const char* const screenLines[] = {
    "Player 1 \u2014 7 : 5 \u2014 Player 2",
    "Up arrow, W or comma: up",
    "Down arrow, S or O: down",
    "The first to eleven wins the match.",
    "Waiting for Bob to return\u2026",
    "Invite code: KJ7-Q4P-ZX2",
    "Press Space to serve, Escape to leave.",
};

struct TextScreen {
    explicit TextScreen(uint32_t width, uint32_t height)
        : panel{static_cast<int32_t>(width / 6), static_cast<int32_t>(height / 4), static_cast<int32_t>(width * 2 / 3),
                static_cast<int32_t>(height / 2)},
          titleHeight(static_cast<int32_t>(height / 14)),
          lineHeight(static_cast<int32_t>(height / 24))
    {
        ResizeImage(image, width, height);
        std::fill(image.pixels, image.pixels + image.bytes, uint8_t{150});
    }

    void DrawPanel() { ShadeRect(image, panel, 160); }

    void DrawLines(ScreenFont& title, ScreenFont& text)
    {
        const int32_t left = panel.left + lineHeight;
        int32_t top = panel.top + lineHeight / 2;
        title.DrawText(image, left, top, titleHeight, "Lumivolley", TextColour{255, 220, 90});
        top += title.LineHeight(titleHeight);
        for (const char* line : screenLines) {
            text.DrawText(image, left, top, lineHeight, line, TextColour{});
            top += text.LineHeight(lineHeight);
        }
    }

    FrameImage image;
    ScreenRect panel;
    int32_t titleHeight;
    int32_t lineHeight;
};

void ShowSize(benchmark::State& state, uint32_t width, uint32_t height)
{
    state.SetLabel(std::to_string(width) + " x " + std::to_string(height));
}

// The whole screen, with its glyphs kept from the frames before.
void ComposeTextScreen(benchmark::State& state, uint32_t width, uint32_t height)
{
    TextScreen screen(width, height);
    ScreenFont title(FontWeight::Bold);
    ScreenFont text(FontWeight::Regular);
    screen.DrawLines(title, text);
    for (auto _ : state) {
        screen.DrawPanel();
        screen.DrawLines(title, text);
        benchmark::ClobberMemory();
    }
    ShowSize(state, width, height);
}

// Its parts: the panel alone, and the text alone.
void ShadeTextPanel(benchmark::State& state, uint32_t width, uint32_t height)
{
    TextScreen screen(width, height);
    for (auto _ : state) {
        screen.DrawPanel();
        benchmark::ClobberMemory();
    }
    const auto pixels = static_cast<int64_t>(screen.panel.width) * screen.panel.height;
    state.SetItemsProcessed(state.iterations() * pixels);
    ShowSize(state, width, height);
}

void DrawTextLines(benchmark::State& state, uint32_t width, uint32_t height)
{
    TextScreen screen(width, height);
    ScreenFont title(FontWeight::Bold);
    ScreenFont text(FontWeight::Regular);
    screen.DrawLines(title, text);
    for (auto _ : state) {
        screen.DrawLines(title, text);
        benchmark::ClobberMemory();
    }
    ShowSize(state, width, height);
}

// The frame after a resize: every glyph of the screen rasterised anew at the
// new heights (fresh fonts, as no glyph of a new height is kept).
void TextScreenFirstFrame(benchmark::State& state, uint32_t width, uint32_t height)
{
    TextScreen screen(width, height);
    for (auto _ : state) {
        ScreenFont title(FontWeight::Bold);
        ScreenFont text(FontWeight::Regular);
        screen.DrawPanel();
        screen.DrawLines(title, text);
        benchmark::ClobberMemory();
    }
    ShowSize(state, width, height);
}

// The game's own start screen (its first page, and a join's page full of
// lines with its advice), and the score over a match, as the window draws
// them each frame.
void StartScreenPage(benchmark::State& state, uint32_t width, uint32_t height, bool joining)
{
    TextScreen screen(width, height);
    ScreenPainter painter;
    StartScreen page = FirstPage("Ann");
    if (joining) {
        page.page = ScreenPage::Connecting;
        for (int attempt = 0; attempt < 4; ++attempt) {
            page.lines.push_back("Attempting to connect to remote: 203.0.113.7:4523...");
            page.lines.push_back("Connection attempt failed.");
        }
    }
    painter.DrawStartScreen(screen.image, page);
    for (auto _ : state) {
        painter.DrawStartScreen(screen.image, page);
        benchmark::ClobberMemory();
    }
    ShowSize(state, width, height);
}

void MatchScore(benchmark::State& state, uint32_t width, uint32_t height)
{
    TextScreen screen(width, height);
    ScreenPainter painter;
    const MatchOverlay overlay{"Ann 3 : 5 Bob", ""};
    painter.DrawMatch(screen.image, overlay);
    for (auto _ : state) {
        painter.DrawMatch(screen.image, overlay);
        benchmark::ClobberMemory();
    }
    ShowSize(state, width, height);
}

[[maybe_unused]] const bool textRegistered = [] {
    const std::pair<uint32_t, uint32_t> sizes[] = {{400, 400}, {1920, 1080}};
    for (auto [width, height] : sizes) {
        const std::string size = "/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(("ComposeTextScreen" + size).c_str(), ComposeTextScreen, width, height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ShadeTextPanel" + size).c_str(), ShadeTextPanel, width, height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("DrawTextLines" + size).c_str(), DrawTextLines, width, height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("TextScreenFirstFrame" + size).c_str(), TextScreenFirstFrame, width, height)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("StartScreen/menu" + size).c_str(), StartScreenPage, width, height, false)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("StartScreen/joining" + size).c_str(), StartScreenPage, width, height, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("MatchScore" + size).c_str(), MatchScore, width, height)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

void EmptyWorkItem(uint32_t, uintptr_t) {}

// The hand-over alone: tasks to the pool, the claims, the wait for the last one.
void ParallelForEmptyBody(benchmark::State& state)
{
    StartFrameworkOnce();
    const auto n = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        KLYX::ParallelFor(n, EmptyWorkItem);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ParallelForEmptyBody)->Arg(1)->Arg(framePixels)->UseRealTime();

}  // namespace

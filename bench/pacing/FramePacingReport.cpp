// Plays single-player matches in the game's own frame loop, paced and
// uncapped, in windows of three sizes, and prints what each costs: the
// processor time the game used per second of play, and the intervals between
// the frames it showed. The sizes are the game's opening window, a 720p one and
// a full-HD one, where showing the frame costs more than tracing it.
//
//   lumivolley_pacing [SECONDS]     each match lasts SECONDS (default 30)
//
// Needs a display that takes a 1920 x 1080 window.
#include "bench/support/BenchmarkWindow.h"
#include "game/FrameLoop.h"
#include "game/match/MatchState.h"
#include "game/network/NetworkGame.h"
#include "game/render/FrameImage.h"
#include "game/render/Scene.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
    int width;
    int height;
    std::optional<unsigned> maxFps;  // as --max-fps: none paces at the display's rate
};

struct Figures {
    double framesPerSecond = 0.0;
    double processorShare = 0.0;  // of one core
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double largestMs = 0.0;
    double pacerRate = 0.0;
    bool pacerPacedItself = false;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

std::optional<Figures> Play(const Run& run, double seconds)
{
    if (!OpenBenchmarkWindow(run.width, run.height))
        return std::nullopt;
    MatchState match = StartingMatchState(KeyboardAndClock());
    Scene scene;
    FrameImage image;
    NetworkGame network;
    KLYX::FramePacer pacer = PaceFrames(run.maxFps);

    const double frequency = static_cast<double>(KLYX::Platform::HighResolutionFrequency());
    std::vector<uint64_t> shown;
    shown.reserve(static_cast<size_t>(seconds * 2000));
    const uint64_t start = KLYX::Platform::ReadHighResolutionCounter();
    const double processorAtStart = KLYX::Platform::ProcessorSecondsUsed();
    auto afterFrame = [&] {
        const uint64_t now = KLYX::Platform::ReadHighResolutionCounter();
        shown.push_back(now);
        return static_cast<double>(now - start) / frequency < seconds;
    };

    // The match's own console lines would bury the report.
    std::ostringstream matchOutput;
    std::streambuf* console = std::cout.rdbuf(matchOutput.rdbuf());
    RunFrameLoop(match, scene, image, network, pacer, afterFrame);
    std::cout.rdbuf(console);

    const double played = static_cast<double>(KLYX::Platform::ReadHighResolutionCounter() - start) / frequency;
    const double processor = KLYX::Platform::ProcessorSecondsUsed() - processorAtStart;
    FreeImage(image);

    std::vector<double> intervalsMs;
    for (size_t i = 1; i < shown.size(); ++i)
        intervalsMs.push_back(static_cast<double>(shown[i] - shown[i - 1]) * 1000.0 / frequency);
    Figures figures;
    figures.framesPerSecond = static_cast<double>(shown.size()) / played;
    figures.processorShare = processor / played;
    figures.medianMs = Percentile(intervalsMs, 0.5);
    figures.p99Ms = Percentile(intervalsMs, 0.99);
    figures.largestMs = intervalsMs.empty() ? 0.0 : *std::max_element(intervalsMs.begin(), intervalsMs.end());
    figures.pacerRate = pacer.FramesPerSecond();
    figures.pacerPacedItself = pacer.PacesItself();
    return figures;
}

std::string Describe(const Run& run, const Figures& figures)
{
    if (run.maxFps && *run.maxFps == 0)
        return "uncapped";
    char text[64];
    std::snprintf(text, sizeof text, "paced %.0f Hz, %s", figures.pacerRate,
                  figures.pacerPacedItself ? "own waits" : "by the display");
    return text;
}

}  // namespace

int main(int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 30.0;
    KLYX::FrameworkInit();

    const Run runs[] = {
        {400, 400, std::nullopt},
        {400, 400, 0u},
        {1280, 720, std::nullopt},
        {1280, 720, 0u},
        {1920, 1080, std::nullopt},
        {1920, 1080, 0u},
    };
    std::printf("Single-player matches of %.0f s each in the game's frame loop.\n", seconds);
    std::printf("%-10s %-28s %8s %12s %26s\n", "window", "pacing", "fps", "processor",
                "frame interval (ms)");
    std::printf("%-10s %-28s %8s %12s %8s %8s %8s\n", "", "", "", "(one core)", "median", "p99", "largest");
    std::fflush(stdout);
    int exitCode = 0;
    for (const Run& run : runs) {
        const std::string size = std::to_string(run.width) + "x" + std::to_string(run.height);
        std::optional<Figures> figures = Play(run, seconds);
        if (!figures) {
            std::printf("%-10s no window of that size on this display\n", size.c_str());
            exitCode = 1;
            continue;
        }
        std::printf("%-10s %-28s %8.1f %11.0f%% %8.2f %8.2f %8.2f\n", size.c_str(), Describe(run, *figures).c_str(),
                    figures->framesPerSecond, figures->processorShare * 100.0, figures->medianMs, figures->p99Ms,
                    figures->largestMs);
        std::fflush(stdout);
    }

    KLYX::ShutdownWindow();
    KLYX::FrameworkShutdown();
    return exitCode;
}

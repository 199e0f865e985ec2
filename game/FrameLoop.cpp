#include "game/FrameLoop.h"

#include "game/match/Match.h"
#include "game/match/WindowTitle.h"
#include "game/render/Render.h"
#include "klyx/base/Profiler.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <iostream>

namespace {

// When the system does not say how fast its display refreshes.
const unsigned usualRefreshRate = 60;

}  // namespace

KLYX::FramePacer PaceFrames(std::optional<unsigned> maxFramesPerSecond)
{
    if (maxFramesPerSecond) {
        KLYX::RequestVerticalSync(false);
        return KLYX::FramePacer(*maxFramesPerSecond, false);
    }
    const bool displayMayPace = KLYX::RequestVerticalSync(true);
    const int refreshRate = KLYX::DisplayRefreshRate();
    return KLYX::FramePacer(refreshRate > 0 ? refreshRate : usualRefreshRate, displayMayPace);
}

void RunFrameLoop(MatchState& match, Scene& scene, FrameImage& image, NetworkGame& network, KLYX::FramePacer& pacer,
                  const AfterFrame& afterFrame)
{
    std::cout << "Starting game in 1s!" << std::endl;
    uint64_t startTime = KLYX::Platform::ReadHighResolutionCounter();
    std::cout << "Running..." << std::endl;

    while (KLYX::windowExists && !KLYX::Platform::Interrupted()) {
        // The wait comes before the input is taken, so that a key pressed
        // while waiting moves the paddle in the very next frame shown.
        pacer.WaitForNextFrame();
        KLYX::ProfileScope frame("Frame Update", ".\\main");
        KLYX::PumpWindowMessages();
        // A window closed during the pump leaves nothing to draw into.
        if (KLYX::windowExists) {
            // The first second shows the table standing still.
            if (KLYX::ElapsedSeconds(startTime, false) > 1.0)
                UpdateMatch(match, scene, true);
            RenderFrame(scene, image);
            KLYX::SwapWindowBuffers();
        }
        if (network.ready && !ExchangeState(network, match, scene, false, true)) {
            std::cout << "Lost connection to other player." << std::endl;
            break;
        }
        // The score where the player looks; the title changes with a point.
        KLYX::SetWindowTitle(ScoreTitle(match));
        if (afterFrame && !afterFrame())
            break;
        KLYX::Platform::SleepMilliseconds(0);
    }
}

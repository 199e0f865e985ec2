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

const char* const lostConnectionText = "Lost connection to other player.";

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

FrameLoopEnd RunFrameLoop(MatchState& match, Scene& scene, FrameImage& image, NetworkGame& network,
                          KLYX::FramePacer& pacer, const AfterFrame& afterFrame, const ComposeOverFrame& over)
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
        // What the peer sent while this side waited shows in this frame, and
        // the state this frame makes leaves in it.
        if (network.ready && TendLink(network, match, scene) == LinkState::Lost) {
            std::cout << lostConnectionText << std::endl;
            return FrameLoopEnd::LostConnection;
        }
        // The first second shows the table standing still. A window closed
        // during the pump leaves nothing to draw into.
        if (KLYX::windowExists && KLYX::ElapsedSeconds(startTime, false) > 1.0) {
            if (network.ready && MatchHeld(network))
                HoldMatch(match, scene);
            else
                UpdateMatch(match, scene, true);
        }
        if (network.ready && !network.paused && !SendState(network, match, false) &&
            PauseOrLose(network) == LinkState::Lost) {
            std::cout << lostConnectionText << std::endl;
            return FrameLoopEnd::LostConnection;
        }
        if (KLYX::windowExists) {
            RenderFrame(scene, image, over);
            KLYX::SwapWindowBuffers();
        }
        // The score where the player looks; the title changes with a point.
        KLYX::SetWindowTitle(network.ready && network.paused ? WaitingTitle(network.peerName, PauseSecondsLeft(network))
                                                             : ScoreTitle(match));
        if (afterFrame && !afterFrame())
            return FrameLoopEnd::Stopped;
        KLYX::Platform::SleepMilliseconds(0);
    }
    return KLYX::Platform::Interrupted() ? FrameLoopEnd::Interrupted : FrameLoopEnd::WindowClosed;
}

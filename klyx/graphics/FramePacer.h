#pragma once
// Keeps a frame loop from drawing more frames than it is asked for: the loop
// calls WaitForNextFrame at the top of every frame, before it takes input.
//
// The pacer waits for its own deadlines, one frame interval apart. A loop
// whose swaps wait for the display (vertical sync that the driver honours)
// is already paced: then the pacer only watches, and starts waiting itself
// once frames come clearly faster than the display's rate, as they do where a
// driver accepts vertical sync and ignores it (software OpenGL, virtual
// displays, many virtual machines). Frames that take longer than the interval
// follow each other at once: a slow frame is never made slower.
//
// Threads: the thread of the frame loop.
#include <cstdint>
#include <functional>
#include <optional>

namespace KLYX {

// The time the pacer reads and waits on; tests bring their own.
struct PacingClock {
    std::function<uint64_t()> readCounter;
    std::function<void(uint64_t counter)> sleepUntil;
    uint64_t frequency = 1;
};

// The system's high-resolution counter and its precise sleep.
PacingClock SystemPacingClock();

class FramePacer {
public:
    // framesPerSecond 0 never waits. displayMayPace: the swaps were asked to
    // wait for the display, so the pacer watches before it waits.
    FramePacer(double framesPerSecond, bool displayMayPace, PacingClock clock = SystemPacingClock());

    // Returns when the next frame is due.
    void WaitForNextFrame();

    // The pacer waits for its own deadlines (it no longer leaves that to the display).
    bool PacesItself() const { return pacesItself; }
    double FramesPerSecond() const { return framesPerSecond; }

private:
    void WatchTheDisplay(uint64_t now);

    double framesPerSecond;
    PacingClock clock;
    uint64_t interval = 0;  // counter ticks between frames; 0 never waits
    bool pacesItself;
    std::optional<uint64_t> nextFrameDue;  // none before the first frame
    // Watching the display: the frames of the current round and how many of
    // them came much sooner than the interval.
    std::optional<uint64_t> lastFrameStart;
    int framesWatched = 0;
    int quickFrames = 0;
};

}  // namespace KLYX

#include "klyx/graphics/FramePacer.h"

#include "klyx/platform/Clock.h"

namespace KLYX {

namespace {

// Frames watched before deciding whether the display paces the loop: half a
// second at 60 Hz, enough to look past a slow first frame or two.
const int framesPerRound = 30;

// A frame the display paced comes an interval after the one before, give or
// take the jitter of waking up; one that comes within three quarters of that
// did not wait for the display.
bool CameQuickly(uint64_t sinceLastFrame, uint64_t interval)
{
    return sinceLastFrame * 4 < interval * 3;
}

}  // namespace

PacingClock SystemPacingClock()
{
    return PacingClock{Platform::ReadHighResolutionCounter, Platform::SleepUntilCounter,
                       Platform::HighResolutionFrequency()};
}

FramePacer::FramePacer(double framesPerSecond, bool displayMayPace, PacingClock pacingClock)
    : framesPerSecond(framesPerSecond), clock(std::move(pacingClock)), pacesItself(!displayMayPace)
{
    if (framesPerSecond > 0.0)
        interval = static_cast<uint64_t>(static_cast<double>(clock.frequency) / framesPerSecond + 0.5);
    if (interval == 0)
        pacesItself = false;
}

void FramePacer::WaitForNextFrame()
{
    if (interval == 0)
        return;
    uint64_t now = clock.readCounter();
    if (!pacesItself) {
        WatchTheDisplay(now);
        if (!pacesItself)
            return;
    }

    uint64_t due = nextFrameDue.value_or(now);
    if (now < due) {
        clock.sleepUntil(due);
        now = due;
    }
    // The next deadline follows this one, not the moment of waking, so that
    // waking late does not lower the rate. A frame late by a whole interval
    // or more starts the deadlines afresh, instead of hurrying the frames
    // after it to catch up.
    if (now - due >= interval)
        due = now;
    nextFrameDue = due + interval;
}

void FramePacer::WatchTheDisplay(uint64_t now)
{
    if (lastFrameStart) {
        framesWatched += 1;
        if (CameQuickly(now - *lastFrameStart, interval))
            quickFrames += 1;
    }
    lastFrameStart = now;
    if (framesWatched < framesPerRound)
        return;
    // Most frames of the round did not wait for the display: it does not pace.
    if (quickFrames * 2 > framesWatched)
        pacesItself = true;
    framesWatched = 0;
    quickFrames = 0;
}

}  // namespace KLYX

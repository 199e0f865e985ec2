#pragma once
// Tells a connection that has stopped from one that is merely slow: nothing
// has moved, in one direction, for longer than the limit. Time counts from the
// last progress seen when this side looked, so a stall of this side's own
// loop (a window being dragged, a debugger) is no silence: what the peer sent
// meanwhile is waiting when it looks again.
//
// Threads: one thread at a time.
#include <cstdint>

// How long a match waits on a peer that sends nothing or takes nothing.
constexpr double linkSilenceSeconds = 10.0;

class ProgressWatch {
public:
    // now and the times below are ticks of a counter with `frequency` per second.
    void Progressed(uint64_t now) { lastProgress = now; }
    double SecondsStill(uint64_t now, uint64_t frequency) const
    {
        return now > lastProgress ? static_cast<double>(now - lastProgress) / static_cast<double>(frequency) : 0.0;
    }
    bool Expired(uint64_t now, uint64_t frequency, double limitSeconds = linkSilenceSeconds) const
    {
        return SecondsStill(now, frequency) > limitSeconds;
    }

private:
    uint64_t lastProgress = 0;
};

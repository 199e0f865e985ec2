#pragma once
// When this side's state records leave: thirty a second, on a schedule of its
// own rather than a fixed time after the last send. Records leave only
// between frames, and frames rarely fall on the schedule: paced at 60 a second
// two frames are 1/30 s apart give or take each frame's work, so a rule of
// "1/30 s since the last send" would slip to the third frame about half the
// time. Kept on schedule, a record leaves in the first frame at or after each
// point of it, thirty a second at any frame rate of at least thirty.
//
// The schedule may run at most one interval behind the clock: a frame that
// comes a little early at 30 frames a second sends in the next frame instead,
// and the schedule is not lost. After a longer stall (a window being dragged)
// it catches up with one extra record, not with a burst of them.
//
// Threads: one thread at a time. Pure: the caller reads the clock.
#include <cstdint>

constexpr unsigned stateRecordsPerSecond = 30;

struct SendSchedule {
    // The point of the schedule that the last record served (not the moment it
    // left), in ticks of a counter.
    uint64_t lastSendTime = 0;

    // From now on; the first record is due at once.
    void Start(uint64_t now, uint64_t frequency)
    {
        const uint64_t interval = Interval(frequency);
        lastSendTime = now > interval ? now - interval : 0;
    }

    // True when a record is due at `now`; the schedule then moves on by one.
    bool Due(uint64_t now, uint64_t frequency)
    {
        const uint64_t interval = Interval(frequency);
        if (now < lastSendTime || now - lastSendTime < interval)
            return false;
        lastSendTime += interval;
        if (now - lastSendTime > interval)
            lastSendTime = now - interval;
        return true;
    }

    static uint64_t Interval(uint64_t frequency) { return frequency / stateRecordsPerSecond; }
};

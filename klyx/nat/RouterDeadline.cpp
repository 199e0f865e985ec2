/*
 * Works out how long a router operation may still wait, from an optional end on the steady clock
 * and a flag for requests to end the program. SecondsLeft weighs both at the moment of the call,
 * so code that waits has to ask again.
 */
#include "klyx/nat/RouterDeadline.h"

#include "klyx/platform/Interruption.h"

#include <algorithm>
#include <limits>

namespace KLYX {

namespace {

std::chrono::steady_clock::time_point SecondsFromNow(double seconds)
{
    // Negative or absurdly long limits are clamped before the conversion,
    // which would overflow the clock's count.
    const double clamped = std::clamp(seconds, 0.0, 1.0e6);
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(clamped));
}

}  // namespace

RouterDeadline RouterDeadline::In(double seconds)
{
    RouterDeadline deadline;
    deadline.end = SecondsFromNow(seconds);
    return deadline;
}

RouterDeadline RouterDeadline::Uninterruptible()
{
    RouterDeadline deadline;
    deadline.interruptible = false;
    return deadline;
}

RouterDeadline RouterDeadline::Within(double seconds) const
{
    // The copy keeps the interruptible flag. With 2 s left of a shared deadline, Within(6) still
    // ends in 2 s and Within(0.75) in 0.75 s.
    RouterDeadline narrower = *this;
    const Clock::time_point own = SecondsFromNow(seconds);
    narrower.end = end ? std::min(*end, own) : own;
    return narrower;
}

double RouterDeadline::SecondsLeft() const
{
    // Tested before the end time, so that a deadline without a limit is ended too.
    if (interruptible && Platform::Interrupted())
        return 0;
    if (!end)
        return std::numeric_limits<double>::infinity();
    return std::max(0.0, std::chrono::duration<double>(*end - Clock::now()).count());
}

}  // namespace KLYX

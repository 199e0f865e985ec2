#pragma once
// The time that a task made of several router operations may take together:
// the listening game's search, mappings, probe and external address share
// one, so that a router that answers late or not at all holds the player for
// that time and no longer, however many operations it stalls. The caller
// makes the deadline once for the whole task and hands it to each operation;
// each operation clamps its own limit to what is left (RouterDeadline::Within).
//
// An operation whose deadline has passed gives up at once, before it sends
// anything: it fails as it would with a router that never answers, with the
// log line it writes then. One that is waiting when the deadline passes stops
// waiting within a few milliseconds, the same way.
//
// A request to end the program (Platform::Interrupted: Ctrl+C, SIGTERM,
// SIGHUP, a closed console) ends every deadline at once, except the one made
// by Uninterruptible: the removals of mappings take that, so that what was
// mapped is removed, within each removal's own limit, also after Ctrl+C.
//
// Threads: a deadline is a value; copies may be used on any thread.
#include <chrono>
#include <optional>

namespace KLYX {

class RouterDeadline {
public:
    // No shared limit, only each operation's own; a request to end the
    // program ends it.
    RouterDeadline() = default;
    // Passes `seconds` from now, or when the program is asked to end.
    static RouterDeadline In(double seconds);
    // No shared limit, and a request to end the program does not end it.
    static RouterDeadline Uninterruptible();

    // This deadline, or `seconds` from now when that comes first: an
    // operation's own limit within the shared time.
    RouterDeadline Within(double seconds) const;

    // Seconds until it passes, never below 0: 0 once it has passed or the
    // program has been asked to end (unless uninterruptible). Without a
    // limit, infinity until then.
    double SecondsLeft() const;
    bool Passed() const { return SecondsLeft() <= 0; }

private:
    using Clock = std::chrono::steady_clock;

    std::optional<Clock::time_point> end;
    bool interruptible = true;
};

}  // namespace KLYX

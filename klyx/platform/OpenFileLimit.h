#pragma once
// How many files and sockets the process may hold open at once. A server of
// thousands of connections needs more than the usual start of 1024 on Linux.
//
// Threads: any thread.
#include <cstdint>
#include <limits>

namespace KLYX::Platform {

constexpr uint64_t noOpenFileLimit = std::numeric_limits<uint64_t>::max();

// Raises the process's limit to at least `wanted` where it is lower: as far
// as the system lets this process (on Linux, a privileged process may lift
// the ceiling too; any other goes up to the ceiling). Gives the limit that
// holds afterwards, noOpenFileLimit where there is none (Windows bounds
// sockets by memory alone), or 0 when the limit cannot be read.
uint64_t RaiseOpenFileLimit(uint64_t wanted);

}  // namespace KLYX::Platform

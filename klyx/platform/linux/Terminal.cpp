#include "klyx/platform/Terminal.h"

#include <cstdlib>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace KLYX::Platform {

bool RunsInOwnTerminal()
{
    // A terminal emulator runs its command in a session of its own; a shell
    // leads its session and runs the program inside it.
    return getsid(0) == getpid() && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool IsWindowProgram()
{
    // A Linux program file does not say whether it wants a terminal: the
    // desktop entry does.
    return false;
}

void DiscardTypedInput()
{
    if (isatty(STDIN_FILENO))
        tcflush(STDIN_FILENO, TCIFLUSH);
}

std::string UserCacheFolder()
{
    // A relative XDG_CACHE_HOME is invalid and to be ignored.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache";
    return std::string();
}

std::string ProgramName()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return std::string();
    const std::string whole(path.data(), static_cast<size_t>(length));
    return whole.substr(whole.rfind('/') + 1);
}

}  // namespace KLYX::Platform

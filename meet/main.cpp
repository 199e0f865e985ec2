// lumivolley-meet: the meeting point, a program of its own that players'
// games reach by an invite code (docs/meeting-wire.md).
#include "meet/MeetPoint.h"

#include "klyx/base/Console.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/net/TCPServer.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"

#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int cannotListenExitCode = 1;
constexpr int badArgumentsExitCode = 2;
// Short enough that a relayed match feels no delay, long enough to leave the
// processor idle between turns.
constexpr unsigned turnMilliseconds = 2;

const char* const usageText =
    "Usage: lumivolley-meet [--port N]\n"
    "The meeting point of Lumivolley: hands hosts invite codes, tells a host\n"
    "and its guest where the other is, and relays them when they cannot\n"
    "reach each other.\n"
    "  --port N    listen on TCP port N (default 4524)\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

bool ReadPort(std::string_view text, uint16_t& port)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

int Mistake(const std::string& what)
{
    std::cerr << "lumivolley-meet: " << what << "\n" << usageText << std::flush;
    return badArgumentsExitCode;
}

int Serve(uint16_t port)
{
    KLYX::TCPServer* server = KLYX::TCPServer::Listen(port);
    if (!server) {
        std::cout << "The meeting point cannot listen on port " << port
                  << ": it may be in use, or not be this program's to open." << std::endl;
        return cannotListenExitCode;
    }
    std::cout << "Meeting point listening on port " << port << std::endl;
    MeetPoint point(server);
    const uint64_t frequency = KLYX::Platform::HighResolutionFrequency();
    while (!KLYX::Platform::Interrupted()) {
        point.Tend(KLYX::Platform::ReadHighResolutionCounter(), frequency);
        // Each line shows as it happens: whoever runs the point (a service
        // manager's journal, a terminal) reads the log as it is written.
        KLYX::FlushConsole();
        KLYX::Platform::SleepMilliseconds(turnMilliseconds);
    }
    point.Close();
    std::cout << "Meeting point closed." << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    uint16_t port = defaultMeetPort;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--help") {
            std::cout << usageText << std::flush;
            return 0;
        }
        if (argument == "--version") {
            // LUMIVOLLEY_VERSION comes from the build, for this file alone.
            std::cout << "lumivolley-meet " LUMIVOLLEY_VERSION " (meeting protocol version "
                      << static_cast<int>(meetProtocolVersion) << ")" << std::endl;
            return 0;
        }
        if (argument == "--port") {
            if (index + 1 >= argc || !ReadPort(argv[index + 1], port))
                return Mistake("--port needs a port number from 1 to 65535");
            ++index;
            continue;
        }
        return Mistake("unknown argument: " + std::string(argument));
    }

    KLYX::Platform::CatchInterruptions();
    KLYX::FrameworkInit();
    auto* console = new KLYX::RouterOutputStdout;
    if (KLYX::ErrorLog)
        KLYX::ErrorLog->AddOutput(console);

    const int exitCode = Serve(port);

    delete console;
    KLYX::FrameworkShutdown();
    if (KLYX::Platform::Interrupted())
        KLYX::Platform::EndAsInterrupted();
    return exitCode;
}

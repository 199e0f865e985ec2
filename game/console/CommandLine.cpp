#include "game/console/CommandLine.h"

#include "game/console/RemoteAddress.h"

#include <algorithm>

namespace {

// One way to start the program: an option and the operands that follow it.
struct StartForm {
    const char* option;
    CommandLineRequest request;
    std::optional<GameMode> mode;
    std::optional<NetworkRole> role;
    size_t operandCount;  // the player name is always the last operand
    const char* operandsNamed;
};

const StartForm startForms[] = {
    {"--help", CommandLineRequest::ShowUsage, std::nullopt, std::nullopt, 0, ""},
    {"--version", CommandLineRequest::ShowVersion, std::nullopt, std::nullopt, 0, ""},
    {"--single", CommandLineRequest::Play, GameMode::SinglePlayer, std::nullopt, 0, ""},
    {"--host", CommandLineRequest::Play, GameMode::NetworkMatch, NetworkRole::Listener, 1, "a player name"},
    {"--join", CommandLineRequest::Play, GameMode::NetworkMatch, NetworkRole::Connector, 2,
     "an address and a player name"},
};

const StartForm* FindStartForm(const std::string& option)
{
    for (const StartForm& form : startForms) {
        if (option == form.option)
            return &form;
    }
    return nullptr;
}

// Where an operand may stand, only "--" marks an option (a forgotten operand),
// so that a name such as "-=Ann=-" can still be given.
bool MarksOption(const std::string& argument)
{
    return argument.rfind("--", 0) == 0;
}

CommandLine Mistake(std::string text)
{
    CommandLine result;
    result.request = CommandLineRequest::Mistake;
    result.mistake = std::move(text);
    return result;
}

CommandLine ParseStartForm(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return CommandLine();

    const std::string& option = arguments.front();
    const StartForm* form = FindStartForm(option);
    if (!form) {
        if (option.rfind('-', 0) == 0)
            return Mistake("unknown option '" + option + "'");
        return Mistake("unexpected argument '" + option + "'");
    }

    auto operandsEnd = std::find_if(arguments.begin() + 1, arguments.end(), MarksOption);
    const std::vector<std::string> operands(arguments.begin() + 1, operandsEnd);
    if (operands.size() < form->operandCount)
        return Mistake("'" + option + "' needs " + form->operandsNamed);
    if (operands.size() > form->operandCount)
        return Mistake("unexpected argument '" + operands[form->operandCount] + "'");
    if (operandsEnd != arguments.end()) {
        if (*operandsEnd == option)
            return Mistake("'" + option + "' is given twice");
        if (FindStartForm(*operandsEnd))
            return Mistake("'" + option + "' and '" + *operandsEnd + "' cannot be combined");
        return Mistake("unknown option '" + *operandsEnd + "'");
    }

    CommandLine result;
    result.request = form->request;
    result.mode = form->mode;
    result.networkAnswers.role = form->role;
    if (operands.size() == 2) {
        if (operands.front().empty())
            return Mistake("the address must not be empty");
        const std::string problem = RemoteAddressProblem(operands.front());
        if (problem.rfind("Not a port number: ", 0) == 0)
            return Mistake("the port in '" + operands.front() + "' is not a number from 1 to 65535");
        if (!problem.empty())
            return Mistake("'" + operands.front() + "' is not an address: " + problem);
        result.networkAnswers.remoteHost = operands.front();
    }
    if (!operands.empty()) {
        if (operands.back().empty())
            return Mistake("the player name must not be empty");
        result.networkAnswers.name = operands.back();
    }
    return result;
}

const char* const maxFpsOption = "--max-fps";
// The match advances by at most half a second a frame: below about two frames
// a second the ball would slow down and the two sides' matches drift apart,
// and below thirty the state records (thirty a second, one a frame at most)
// would leave less often. 0 stands for no limit.
const unsigned smallestMaxFps = 30;
// Beyond what any display shows; a larger number is more likely a slip.
const unsigned largestMaxFps = 1000;

// 0, or a whole number from smallestMaxFps to largestMaxFps, digits only.
std::optional<unsigned> FramesPerSecondNamed(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    if (value != 0 && (value < smallestMaxFps || value > largestMaxFps))
        return std::nullopt;
    return value;
}

// Takes --max-fps and its number out of the arguments, wherever they stand.
// The mistake, or none.
std::optional<std::string> TakeMaxFps(std::vector<std::string>& arguments, std::optional<unsigned>& maxFps)
{
    auto option = std::find(arguments.begin(), arguments.end(), maxFpsOption);
    if (option == arguments.end())
        return std::nullopt;
    if (option + 1 == arguments.end())
        return "'" + std::string(maxFpsOption) + "' needs a number of frames a second";
    maxFps = FramesPerSecondNamed(*(option + 1));
    if (!maxFps)
        return "'" + *(option + 1) + "' is not 0 or a number of frames a second from " +
               std::to_string(smallestMaxFps) + " to " + std::to_string(largestMaxFps);
    arguments.erase(option, option + 2);
    if (std::find(arguments.begin(), arguments.end(), maxFpsOption) != arguments.end())
        return "'" + std::string(maxFpsOption) + "' is given twice";
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& givenArguments)
{
    std::vector<std::string> arguments = givenArguments;
    std::optional<unsigned> maxFps;
    if (std::optional<std::string> mistake = TakeMaxFps(arguments, maxFps))
        return Mistake(*mistake);
    CommandLine result = ParseStartForm(arguments);
    if (result.request == CommandLineRequest::Play)
        result.maxFramesPerSecond = maxFps;
    return result;
}

const char* UsageText()
{
    return "Usage: lumivolley [--single | --host NAME | --join ADDRESS NAME] [--max-fps N]\n"
           "       lumivolley --help | --version\n"
           "\n"
           "Without an option the game asks in the console for the game mode and, for a\n"
           "network match, for your name, whether to listen or connect, and the address.\n"
           "\n"
           "  --single              single player: one keyboard moves both paddles\n"
           "  --host NAME           network match as NAME, waiting for the other player\n"
           "  --join ADDRESS NAME   network match as NAME, connecting to ADDRESS: an IPv4 or\n"
           "                        IPv6 address or a host name, with :PORT when the host's\n"
           "                        router forwards another port than 4523; for example\n"
           "                        203.0.113.7, 203.0.113.7:40123, lumi.example.org,\n"
           "                        2001:db8::1, [2001:db8::1]:4523, or fe80::1%eth0 (a\n"
           "                        link-local address with its zone, on the same link)\n"
           "  --max-fps N           draw at most N frames a second, from 30 to 1000; 0 draws\n"
           "                        as many as the computer can (without it: as many as\n"
           "                        the display shows)\n"
           "  --help                show this text\n"
           "  --version             show the version and the network protocol version\n";
}

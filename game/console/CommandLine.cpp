#include "game/console/CommandLine.h"

#include "game/console/RemoteAddress.h"
#include "game/network/MeetLink.h"

#include "meet/InviteCode.h"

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

// What is wrong with the address --join names, an invite code or an
// address, or none.
std::optional<std::string> JoinAddressMistake(const std::string& address)
{
    if (address.empty())
        return "the address must not be empty";
    if (LooksLikeInviteCode(address)) {
        if (!ReadInviteCode(address))
            return "'" + address + "' is not an invite code: a plus sign and ten letters and digits";
        return std::nullopt;
    }
    const std::string problem = RemoteAddressProblem(address);
    if (problem.rfind("Not a port number: ", 0) == 0)
        return "the port in '" + address + "' is not a number from 1 to 65535";
    if (!problem.empty())
        return "'" + address + "' is not an address: " + problem;
    return std::nullopt;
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
        const std::string& address = operands.front();
        if (std::optional<std::string> mistake = JoinAddressMistake(address))
            return Mistake(*mistake);
        result.networkAnswers.remoteHost = address;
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

// Takes an option that may stand anywhere and its value out of the
// arguments: the value, or none when the option is not given. The mistake,
// or none.
std::optional<std::string> TakeAnywhereOption(std::vector<std::string>& arguments, const std::string& name,
                                              const char* valueNamed, std::optional<std::string>& value)
{
    auto option = std::find(arguments.begin(), arguments.end(), name);
    if (option == arguments.end())
        return std::nullopt;
    if (option + 1 == arguments.end())
        return "'" + name + "' needs " + valueNamed;
    value = *(option + 1);
    arguments.erase(option, option + 2);
    if (std::find(arguments.begin(), arguments.end(), name) != arguments.end())
        return "'" + name + "' is given twice";
    return std::nullopt;
}

// Takes --max-fps and its number out of the arguments, wherever they stand.
// The mistake, or none.
std::optional<std::string> TakeMaxFps(std::vector<std::string>& arguments, std::optional<unsigned>& maxFps)
{
    std::optional<std::string> text;
    if (std::optional<std::string> mistake =
            TakeAnywhereOption(arguments, maxFpsOption, "a number of frames a second", text))
        return mistake;
    if (!text)
        return std::nullopt;
    maxFps = FramesPerSecondNamed(*text);
    if (!maxFps)
        return "'" + *text + "' is not 0 or a number of frames a second from " + std::to_string(smallestMaxFps) +
               " to " + std::to_string(largestMaxFps);
    return std::nullopt;
}

const char* const meetOption = "--meet";

// Takes --meet and its meeting point out of the arguments, wherever they
// stand. The mistake, or none.
std::optional<std::string> TakeMeet(std::vector<std::string>& arguments, std::optional<std::string>& meetingPoint)
{
    if (std::optional<std::string> mistake =
            TakeAnywhereOption(arguments, meetOption, "a meeting point, HOST or HOST:PORT", meetingPoint))
        return mistake;
    if (!meetingPoint)
        return std::nullopt;
    const std::string problem = MeetingPointProblem(*meetingPoint);
    if (!problem.empty())
        return "'" + *meetingPoint + "' is not a meeting point: " + problem;
    return std::nullopt;
}

const char* const windowOption = "--window";

// Takes --window out of the arguments, wherever it stands. The mistake, or none.
std::optional<std::string> TakeWindow(std::vector<std::string>& arguments, bool& window)
{
    auto option = std::find(arguments.begin(), arguments.end(), windowOption);
    if (option == arguments.end())
        return std::nullopt;
    arguments.erase(option);
    if (std::find(arguments.begin(), arguments.end(), windowOption) != arguments.end())
        return std::string("'") + windowOption + "' is given twice";
    window = true;
    return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& givenArguments)
{
    std::vector<std::string> arguments = givenArguments;
    std::optional<unsigned> maxFps;
    if (std::optional<std::string> mistake = TakeMaxFps(arguments, maxFps))
        return Mistake(*mistake);
    std::optional<std::string> meetingPoint;
    if (std::optional<std::string> mistake = TakeMeet(arguments, meetingPoint))
        return Mistake(*mistake);
    bool window = false;
    if (std::optional<std::string> mistake = TakeWindow(arguments, window))
        return Mistake(*mistake);
    CommandLine result = ParseStartForm(arguments);
    if (result.request == CommandLineRequest::Play) {
        result.maxFramesPerSecond = maxFps;
        result.window = window;
        result.networkAnswers.meetingPoint = meetingPoint;
    }
    return result;
}

void UseMeetingPointVariable(CommandLine& commandLine, const char* value)
{
    if (commandLine.request != CommandLineRequest::Play || commandLine.networkAnswers.meetingPoint || !value ||
        !*value)
        return;
    const std::string problem = MeetingPointProblem(value);
    if (!problem.empty()) {
        commandLine = Mistake(std::string(meetingPointVariable) + " '" + value + "' is not a meeting point: " + problem);
        return;
    }
    commandLine.networkAnswers.meetingPoint = value;
}

const char* UsageText()
{
    return "Usage: lumivolley [--single | --host NAME | --join ADDRESS NAME] [--max-fps N]\n"
           "                  [--meet HOST[:PORT]] [--window]\n"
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
           "                        link-local address with its zone, on the same link);\n"
           "                        or the host's invite code, +XXXXX-XXXXX, with --meet\n"
           "  --max-fps N           draw at most N frames a second, from 30 to 1000; 0 draws\n"
           "                        as many as the computer can (without it: as many as\n"
           "                        the display shows)\n"
           "  --meet HOST[:PORT]    the meeting point that hands out invite codes and\n"
           "                        relays matches no router lets through; a host shows\n"
           "                        its code, a guest joins by it (LUMIVOLLEY_MEET also\n"
           "                        names one; the port is 4524 unless given)\n"
           "  --window              play from the game's window: its start screen asks what\n"
           "                        the console would, and comes back after each match\n"
           "  --help                show this text\n"
           "  --version             show the version and the network protocol version\n";
}

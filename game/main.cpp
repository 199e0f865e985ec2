// Lumivolley: the console front end and the life of the program.
#include "game/console/CommandLine.h"
#include "game/console/GameModeDialogue.h"
#include "game/console/NetworkSetupDialogue.h"
#include "game/FrameLoop.h"
#include "game/GameIcon.h"
#include "game/match/MatchState.h"
#include "game/match/WindowTitle.h"
#include "game/network/HandshakeWire.h"
#include "game/network/NetworkGame.h"
#include "game/render/Scene.h"
#include "game/screen/WindowFrontEnd.h"
#include "klyx/base/Console.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/Clock.h"
#include "klyx/platform/Interruption.h"
#include "klyx/platform/Terminal.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// As other command-line programs answer arguments they cannot use.
constexpr int badArgumentsExitCode = 2;
// The game could not be played: no window or no OpenGL context.
constexpr int noWindowExitCode = 1;
// What to do then, for a player without a console (as the README says it).
const char* const noWindowAdvice =
    "The game window or its OpenGL context could not be made. Install the system's OpenGL library and "
    "display driver, or start the game from a desktop session.";

std::vector<std::string> ArgumentsAfterProgramName(int argc, char* argv[])
{
    if (argc < 2)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Help, the version and a mistake end the program before anything is set up.
// The exit code then, or none when the game is to run.
std::optional<int> AnswerWithoutPlaying(const CommandLine& commandLine)
{
    switch (commandLine.request) {
    case CommandLineRequest::ShowUsage:
        std::cout << UsageText() << std::flush;
        return 0;
    case CommandLineRequest::ShowVersion:
        // LUMIVOLLEY_VERSION comes from the build, for this file alone.
        std::cout << "Lumivolley " LUMIVOLLEY_VERSION " (network protocol version " << ProtocolVersion << ")"
                  << std::endl;
        return 0;
    case CommandLineRequest::Mistake:
        std::cerr << "lumivolley: " << commandLine.mistake << "\n" << UsageText() << std::flush;
        return badArgumentsExitCode;
    case CommandLineRequest::Play:
        break;
    }
    return std::nullopt;
}

// Opens the game window minimised, then restores it. False when it could not be made.
bool OpenGameWindow()
{
    KLYX::WindowSettings settings;
    settings.width = 400;
    settings.height = 400;
    settings.title = gameTitle;
    settings.minimized = true;
    if (!KLYX::ApplyWindowSettings(settings))
        return false;
    KLYX::SetWindowIcon(GameIconPictures());
    settings.minimized = false;
    return KLYX::ApplyWindowSettings(settings);
}

void PrintFinalScore(const MatchState& match)
{
    std::cout << FinalScoreText(match) << std::endl;
}

// A terminal that came with the program (a desktop menu's, or the console
// window of a double-click) closes when it ends, and the final score with it:
// it stays until the player presses Enter. In a terminal of the player's own
// the lines stay anyway, and a script has nobody to wait for.
void LetThePlayerReadTheEnd()
{
    if (!KLYX::Platform::RunsInOwnTerminal()) {
        KLYX::Platform::SleepMilliseconds(1000);
        return;
    }
    // Keys typed during the match are no answer to this.
    KLYX::Platform::DiscardTypedInput();
    std::cout << "Press Enter to close this window." << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char* argv[])
{
    CommandLine commandLine = ParseCommandLine(ArgumentsAfterProgramName(argc, argv));
    UseMeetingPointVariable(commandLine, std::getenv(meetingPointVariable));
    if (std::optional<int> exitCode = AnswerWithoutPlaying(commandLine))
        return *exitCode;
    // The window program has no console to ask in; --window asks for the
    // same, and its profile then goes where the window program's does.
    if (KLYX::Platform::IsWindowProgram())
        commandLine.window = true;
    if (commandLine.window)
        KLYX::ProfileAsWindowProgram();

    // The game's state, handed down the frame loop. The match and network
    // clocks start now, before the console dialogue.
    MatchState match = StartingMatchState(KeyboardAndClock());
    NetworkGame network;
    Scene scene;
    FrameImage image;

    // Ctrl+C, a closed terminal or a termination request end the program as
    // closing the window does: the router's port mapping removed, the profile
    // written, the score shown.
    KLYX::Platform::CatchInterruptions();
    KLYX::ConsoleOutput consoleOutput;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::cout << "Setting up..." << std::endl;

    KLYX::FrameworkInit();
    auto* console = new KLYX::RouterOutputStdout;
    if (KLYX::ErrorLog)
        KLYX::ErrorLog->AddOutput(console);

    bool played = false;
    bool noWindow = false;
    if (commandLine.window) {
        // Everything is asked in the window, which opens at once.
        if (OpenGameWindow()) {
            played = PlayFromWindow(commandLine, scene, image);
        } else {
            noWindow = true;
            // Nobody may be looking at a console: the system says it.
            KLYX::ShowErrorBox(gameTitle, noWindowAdvice);
        }
    } else {
        auto setupNetworkGame = [&] { return SetupNetworkGame(network, match, commandLine.networkAnswers); };
        GameModeChoice choice = RunGameModeDialogue(std::cin, std::cout, setupNetworkGame, commandLine.mode);
        if (choice != GameModeChoice::NoGame && !KLYX::Platform::Interrupted()) {
            if (OpenGameWindow()) {
                KLYX::FramePacer pacer = PaceFrames(commandLine.maxFramesPerSecond);
                RunFrameLoop(match, scene, image, network, pacer);
                played = true;
            } else {
                noWindow = true;
            }
        }
    }

    // Asked to end before a match began, there is no score worth showing.
    // Asked while a prompt waited, the rest starts on a line of its own.
    if (KLYX::Platform::Interrupted() && !consoleOutput.AtLineStart())
        std::cout << std::endl;
    // The window printed each of its matches' scores as it ended.
    if (!commandLine.window && (played || !KLYX::Platform::Interrupted()))
        PrintFinalScore(match);
    std::cout << "Shutting down..." << std::endl;
    FreeImage(image);
    KLYX::ShutdownWindow();
    CloseGameConnection(network);

    delete console;
    KLYX::FrameworkShutdown();
    std::cout << "\nDone." << std::endl;

    // Time to read the last lines; not when the player asked to end, nor
    // after a game played from its window, which showed the end there.
    if (!KLYX::Platform::Interrupted() && !commandLine.window)
        LetThePlayerReadTheEnd();
    if (KLYX::Platform::Interrupted()) {
        // Ending by the signal skips static clean-up, which writes the profile.
        KLYX::FinishProfile();
        KLYX::Platform::EndAsInterrupted();
    }
    return noWindow ? noWindowExitCode : 0;
}

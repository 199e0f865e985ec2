// Lumivolley: the console front end and the life of the program.
#include "game/GameModeDialogue.h"
#include "game/Match.h"
#include "game/MatchState.h"
#include "game/NetworkGame.h"
#include "game/Render.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/Profiler.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/Clock.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace {

// Opens the game window minimised, then restores it. False when it could not be made.
bool OpenGameWindow()
{
    KLYX::WindowSettings settings;
    settings.width = 400;
    settings.height = 400;
    settings.title = "Lumivolley";
    settings.minimized = true;
    if (!KLYX::ApplyWindowSettings(settings))
        return false;
    settings.minimized = false;
    return KLYX::ApplyWindowSettings(settings);
}

// Plays and renders frames until the window is closed.
void RunFrameLoop()
{
    std::cout << "Starting game in 1s!" << std::endl;
    uint64_t startTime = KLYX::Platform::ReadHighResolutionCounter();
    std::cout << "Running..." << std::endl;

    while (KLYX::windowExists) {
        KLYX::ProfileScope frame("Frame Update", ".\\main");
        // The first second shows the table standing still.
        if (KLYX::ElapsedSeconds(startTime, false) > 1.0)
            UpdateMatch(matchState, true);
        RenderFrame();
        KLYX::PumpWindow();
        if (networkGame && !ExchangeState(false, true)) {
            std::cout << "Lost connection to other player." << std::endl;
            break;
        }
        KLYX::Platform::SleepMilliseconds(0);
    }
}

void PrintFinalScore()
{
    std::cout << "Final score:\n"
              << " -" << matchState.leftPlayerName << ": " << matchState.leftPlayerScore << "\n"
              << " -" << matchState.rightPlayerName << ": " << matchState.rightPlayerScore << std::endl;
}

}  // namespace

int main()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::cout << "Setting up..." << std::endl;

    KLYX::FrameworkInit();
    auto* console = new KLYX::RouterOutputStdout;
    if (KLYX::ErrorLog)
        KLYX::ErrorLog->AddOutput(console);

    GameModeChoice choice = RunGameModeDialogue(std::cin, std::cout, SetupNetworkGame);
    if (choice != GameModeChoice::NoGame && OpenGameWindow())
        RunFrameLoop();

    PrintFinalScore();
    std::cout << "Shutting down..." << std::endl;
    FreeImage();
    KLYX::ShutdownWindow();
    CloseGameConnection();

    delete console;
    KLYX::FrameworkShutdown();
    std::cout << "\nDone." << std::endl;

    KLYX::Platform::SleepMilliseconds(1000);
    return 0;
}

// Lumivolley: the console front end and the life of the program.
#include "game/GameModeDialogue.h"
#include "game/MatchState.h"
#include "game/NetworkGame.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"
#include "klyx/platform/Clock.h"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace {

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

    RunGameModeDialogue(std::cin, std::cout, SetupNetworkGame);

    PrintFinalScore();
    std::cout << "Shutting down..." << std::endl;

    delete console;
    KLYX::FrameworkShutdown();
    std::cout << "\nDone." << std::endl;

    KLYX::Platform::SleepMilliseconds(1000);
    return 0;
}

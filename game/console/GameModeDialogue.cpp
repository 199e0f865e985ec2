/*
 * Turns a preset or typed mode into the choice the game acts on. A preset skips the menu; without
 * one, the menu repeats until it gets a usable answer or the input ends. A network match counts as
 * chosen only after the set-up callback succeeds, so the callback runs before the result is known.
 */
#include "game/console/GameModeDialogue.h"

#include "game/console/ConsoleInput.h"

#include "klyx/base/Vary.h"
#include "klyx/platform/Interruption.h"

#include <string>

namespace {

// None when the input ends first.
std::optional<GameMode> AskGameMode(std::istream& in, std::ostream& out)
{
    while (true) {
        out << "\nGame mode:\n" << " 1. Single player.\n" << " 2. Multiplayer." << std::endl;

        std::string line;
        if (!ReadAnswer(in, line))
            return std::nullopt;

        // An answer that yields neither 1 nor 2 leaves the switch, and the loop prints the menu
        // again.
        switch (KLYX::Vary(line).GetInt()) {
        case 1:
            return GameMode::SinglePlayer;
        case 2:
            return GameMode::NetworkMatch;
        default:
            break;
        }
    }
}

}  // namespace

GameModeChoice RunGameModeDialogue(std::istream& in, std::ostream& out, const std::function<bool()>& setupNetworkGame,
                                   std::optional<GameMode> presetMode)
{
    const std::optional<GameMode> mode = presetMode ? presetMode : AskGameMode(in, out);
    if (!mode)
        return GameModeChoice::NoGame;
    if (*mode == GameMode::SinglePlayer)
        return GameModeChoice::SinglePlayer;
    if (setupNetworkGame())
        return GameModeChoice::NetworkMatch;
    // Asked to end, the player knows why there is no game.
    if (!KLYX::Platform::Interrupted())
        out << "Failed to set up network game." << std::endl;
    return GameModeChoice::NoGame;
}

/*
 * Asks for the game mode until a line is read as 1 or 2, repeating the menu for anything else; the
 * end of the input gives NoGame.
 */
#include "game/GameModeDialogue.h"

#include "klyx/base/Vary.h"

#include <string>

GameModeChoice RunGameModeDialogue(std::istream& in, std::ostream& out, bool (*setupNetworkGame)())
{
    while (true) {
        out << "\nGame mode:\n" << " 1. Single player.\n" << " 2. Multiplayer." << std::endl;

        std::string line;
        if (!std::getline(in, line))
            return GameModeChoice::NoGame;

        switch (KLYX::Vary(line).GetInt()) {
        case 1:
            return GameModeChoice::SinglePlayer;
        case 2:
            // A failed setup ends the dialogue instead of showing the menu again.
            if (setupNetworkGame())
                return GameModeChoice::NetworkMatch;
            out << "Failed to set up network game." << std::endl;
            return GameModeChoice::NoGame;
        default:
            break;
        }
    }
}

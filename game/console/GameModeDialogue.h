#pragma once
// The console dialogue that chooses how the game is played.
//
// Threads: any thread, with streams no other thread uses; setupNetworkGame
// runs on the calling thread (the game's is main-thread only).
#include <functional>
#include <istream>
#include <optional>
#include <ostream>

enum class GameMode { SinglePlayer, NetworkMatch };

enum class GameModeChoice {
    SinglePlayer,
    NetworkMatch,  // the network game is set up and connected
    NoGame,        // the network set-up failed, or the input ended
};

// Asks until the answer is 1 or 2, unless presetMode already answers (it was
// given on the command line). A network match runs setupNetworkGame; when it
// fails, says so (unless the program was asked to end) and answers NoGame.
GameModeChoice RunGameModeDialogue(std::istream& in, std::ostream& out, const std::function<bool()>& setupNetworkGame,
                                   std::optional<GameMode> presetMode = std::nullopt);

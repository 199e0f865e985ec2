#pragma once
// The network set-up of a game played from its window: the console's own
// SetupNetworkGame, with the player's answers given in advance, run on a
// thread of its own so that the window goes on drawing and taking keys while
// the set-up waits for routers, for the other player and for the handshake.
// What the set-up says goes to the console as before, and line by line to
// the screen (Lines).
//
// The network game and the match are the set-up's while it runs: the owner
// touches neither until Finished is true (or Stop has returned), which also
// makes what the set-up wrote visible to the owner's thread.
//
// Threads: made, asked and stopped on one thread (the main thread); the
// set-up runs on its own.
#include "game/console/NetworkSetupDialogue.h"
#include "game/match/MatchState.h"
#include "game/network/NetworkGame.h"
#include "game/screen/ConsoleLines.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class NetworkSetupTask {
public:
    // Starts the set-up at once. `answers` must hold the name and the role,
    // and for a guest the address: nothing is read from the console.
    NetworkSetupTask(NetworkGame& network, MatchState& match, NetworkSetupAnswers answers);
    // Stops the set-up if it still runs.
    ~NetworkSetupTask();
    NetworkSetupTask(const NetworkSetupTask&) = delete;
    NetworkSetupTask& operator=(const NetworkSetupTask&) = delete;

    bool Finished() const { return finished; }
    // Once finished: whether the match can start.
    bool Succeeded() const { return succeeded; }
    // The whole lines the set-up has said so far, in order.
    std::vector<std::string> Lines() const { return output.Lines(); }
    // Ends every wait of the set-up (as Ctrl+C would, without ending the
    // program) and returns once the set-up has ended. It then counts as
    // failed; a set-up that had already succeeded keeps its result.
    void Stop();

private:
    void Run(NetworkGame& network, MatchState& match, NetworkSetupAnswers answers);

    ConsoleLines output;
    std::atomic<bool> finished{false};
    std::atomic<bool> succeeded{false};
    std::thread thread;
};

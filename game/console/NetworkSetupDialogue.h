#pragma once
// The console dialogue of a network match.
//
// Threads: main thread only.
#include "game/match/MatchState.h"
#include "game/network/NetworkGame.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>

// Answers of the network dialogue given before it starts (on the command
// line); what is set is not asked. They are taken as if typed: a long name is
// cut and announced, and an empty text counts as not given.
struct NetworkSetupAnswers {
    std::optional<std::string> name;
    std::optional<NetworkRole> role;
    std::optional<std::string> remoteHost;  // used when connecting: an address or an invite code
    // The meeting point (--meet or LUMIVOLLEY_MEET): a host asks it for an
    // invite code, a guest may give one. Unset: neither is said or asked.
    std::optional<std::string> meetingPoint;
};

// The console dialogue of a network match: name, listen or connect, the
// handshake, which takes the roles and names into the match and has every
// point sent at once (its afterPoint). True when the match can start; false when the reason has been
// printed, the input ended, or the program was asked to end (Ctrl+C), which
// every wait here looks at. Listening opens the game port on the router
// (ListenOnOpenPort) and asks it for the internet address, all of that within
// one deadline of 20 s that the router steps share, or until Ctrl+C, which
// prints no address; then it waits for the peer without a time limit. The
// server, with the router's mapping, then goes to the match (network.gate),
// which keeps it until the match ends; after Ctrl+C it is closed at once,
// which removes the mapping;
// connecting retries once a second until it works.
bool SetupNetworkGame(NetworkGame& network, MatchState& match, const NetworkSetupAnswers& preset = {});
bool SetupNetworkGame(NetworkGame& network, MatchState& match, std::istream& in, std::ostream& out,
                      const NetworkSetupAnswers& preset = {});

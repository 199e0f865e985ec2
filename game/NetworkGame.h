#pragma once
// Network play: two instances joined by one TCP connection on the game port.
// Both run the same handshake (protocol version, then names), then exchange
// state records about thirty times a second.
//
// Threads: main thread only, between frames: gameConnection and the match are
// unlocked, and applying a peer's record writes the scene (see Match.h).
#include "game/HandshakeWire.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace KLYX {
class TCPClient;
}

constexpr uint16_t GamePort = 4523;

// The match's one connection, null when none; closed by CloseGameConnection.
extern KLYX::TCPClient* gameConnection;
// Set once the handshake has succeeded: the frame loop exchanges state.
extern bool networkGame;

enum class NetworkRole { Listener, Connector };

// Answers of the network dialogue given before it starts (on the command
// line); what is set is not asked. They are taken as if typed: a long name is
// cut and announced, and an empty text counts as not given.
struct NetworkSetupAnswers {
    std::optional<std::string> name;
    std::optional<NetworkRole> role;
    std::optional<std::string> remoteHost;  // used when connecting
};

// The console dialogue of a network match: name, listen or connect, the
// handshake. True when the match can start; false when the reason has been
// printed, the input ended, or the program was asked to end (Ctrl+C), which
// every wait here looks at. Listening opens the game port on the router
// (ListenOnOpenPort), asks it for the internet address and waits for the
// peer without a time limit, then closes the server, which removes the
// router's mapping; connecting retries once a second until it works.
bool SetupNetworkGame(const NetworkSetupAnswers& preset = {});
bool SetupNetworkGame(std::istream& in, std::ostream& out, const NetworkSetupAnswers& preset = {});

// The handshake over gameConnection: version, then names; sets the roles and
// names of the match. False when the peer is unsuitable, silent or gone.
bool ExchangeInitialInformation(NetworkRole role, const std::string& ownName, std::ostream& out);

// Sends this instance's state (at most 30 times a second, or now when forced)
// and applies the whole records that have arrived, in arrival order, at most
// 64 in one call (when receiving); the rest wait for the next frame. Never
// waits: what the system cannot take now leaves in later calls, a newer state
// replacing an older one that has not started to leave. False when there is
// no connection, it is gone, or it has stopped: nothing came from the peer
// (checked when receiving), or the system took none of this side's data, for
// ten seconds; the error log says which.
bool ExchangeState(bool forceSend, bool receive);

void CloseGameConnection();


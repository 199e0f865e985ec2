#pragma once
// Network play: two instances joined by one TCP connection on the game port.
// Both run the same handshake (protocol version, then names), then exchange
// state records about thirty times a second.
//
// Threads: main thread only, between frames: the connection and the match are
// unlocked, and applying a peer's record writes the scene (see Match.h).
#include "game/match/MatchState.h"
#include "game/network/HandshakeWire.h"
#include "game/network/ProgressWatch.h"
#include "game/network/RecordOutbox.h"
#include "game/network/SendSchedule.h"
#include "game/render/Scene.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace KLYX {
class TCPClient;
}

constexpr uint16_t GamePort = 4523;

// How long a match waits, in seconds, on a peer that sends nothing and on one
// that takes none of this side's data.
struct LinkLimits {
    double nothingHeard = linkSilenceSeconds;
    double nothingTaken = linkSilenceSeconds;
};

// One side's network match, owned by the entry point: the connection, and the
// state of the records on it. A test shortens the limits or stands in for
// the system's send.
struct NetworkGame {
    NetworkGame() = default;
    NetworkGame(const NetworkGame&) = delete;
    NetworkGame& operator=(const NetworkGame&) = delete;

    // The match's one connection, null when none; closed by CloseGameConnection.
    KLYX::TCPClient* connection = nullptr;
    // Set once the handshake has succeeded: the frame loop exchanges state.
    bool ready = false;
    // How long each handshake read waits for the peer.
    double handshakeTimeLimit = 10.0;
    LinkLimits linkLimits;
    // Hands records to the connection without waiting; when empty, the
    // connection's SendWithoutWaiting.
    RecordOutbox::SendSome recordSender;

    // The link, from the handshake on: what waits to leave, and when each
    // direction last moved. A link found stopped stays stopped.
    SendSchedule sendSchedule;  // started by the handshake
    RecordOutbox outbox;
    ProgressWatch heardFromPeer;
    ProgressWatch takenBySystem;
    bool linkStopped = false;
};

enum class NetworkRole { Listener, Connector };

// The handshake over the network's connection: version, then names; sets the
// roles and names of the match. False when the peer is unsuitable, silent or
// gone.
bool ExchangeInitialInformation(NetworkGame& network, MatchState& match, NetworkRole role, const std::string& ownName,
                                std::ostream& out);

// One frame's halves, in the frame loop's order: the peer's records are
// applied before the match is updated, so that a record that arrived while
// the frame waited shows in that very frame, and this side's state leaves
// once the update has made it. Neither waits.
//
// ReceiveState applies the whole records that have arrived, in arrival
// order, at most 64 in one call; the rest wait for the next frame. Applied
// records write the match and the scene.
//
// SendState queues this side's state when it is due (thirty times a second,
// SendSchedule.h) or now when forced, and hands the system what it takes
// now: what it cannot take leaves in later calls, a newer state replacing an
// older one that has not started to leave.
//
// Both return false when there is no connection, it is gone, or it has
// stopped: nothing came from the peer (checked by ReceiveState), or the
// system took none of this side's data (checked by SendState), for the link
// limits; the error log says which.
bool ReceiveState(NetworkGame& network, MatchState& match, Scene& scene);
bool SendState(NetworkGame& network, MatchState& match, bool forceSend);

// SendState, then ReceiveState when asked to receive.
bool ExchangeState(NetworkGame& network, MatchState& match, Scene& scene, bool forceSend, bool receive);

void CloseGameConnection(NetworkGame& network);


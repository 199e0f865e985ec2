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
#include "game/network/ReturnDial.h"
#include "game/network/ReturnGate.h"
#include "game/network/SendSchedule.h"
#include "game/render/Scene.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <iostream>
#include <ostream>
#include <string>

namespace KLYX {
class TCPClient;
class TCPServer;
}  // namespace KLYX

constexpr uint16_t GamePort = 4523;

// How long a paused match waits for the other player to come back.
constexpr double pauseLimitSeconds = 60.0;
// How early in the match the guest may register for a return.
constexpr double registrationSeconds = 30.0;
// A match that can wait for its player holds the ball once nothing has come
// from the peer for this long: neither side plays on alone, and neither
// counts a point the other never sees.
constexpr double holdAfterSilenceSeconds = 1.0;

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

    // Keeping the match over a lost connection, when both games can (they
    // agreed on a secret as the match started): the host keeps its port
    // (gate), the guest redials it (dial). Paused: the connection is gone
    // and the other player has been awaited since `pause` last progressed.
    std::unique_ptr<ReturnGate> gate;
    ReturnDial dial;
    // Set when the match was made through a meeting point: registering and
    // coming back go through it (MeetRelayDial.h).
    std::optional<MeetRoute> meetRoute;
    std::string peerName;  // as shown
    // Where the pause, the return and the end of a kept match are told.
    std::ostream* console = &std::cout;
    double pauseLimit = pauseLimitSeconds;  // tests shorten it
    bool paused = false;
    ProgressWatch pause;
    bool peerLeft = false;  // its leave notice came: the match is over
    // Set by a listener's handshake that found, instead of a player, a guest
    // of an earlier match trying to come back: the listener goes on waiting.
    bool strayReturn = false;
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

// The listener's server, with what opening its port asked of the routers,
// kept for the whole match (ReturnGate.h); after the handshake, the guest it
// made may register.
void KeepGamePort(NetworkGame& network, KLYX::TCPServer* server, const std::optional<KLYX::OpenedPort>& opened);

// How the match stands with the other player this frame.
enum class LinkState { Up, Paused, Lost };

// The start of each frame of a network match: serves the host's port and
// the guest's redial, takes a proven return as the match's connection (at
// once, even over one not yet known to be gone), and receives the peer's
// records (ReceiveState). A connection lost now pauses the match when both
// games can wait (PauseOrLose); a pause ends Lost after its limit.
// Lost also when the peer sent its leave notice. Each change is told once,
// on the console; the reason for a pause goes to the error log.
LinkState TendLink(NetworkGame& network, MatchState& match, Scene& scene);
// After a lost connection (SendState or ReceiveState false): Paused when both
// games can wait for each other, with the reason logged; Lost otherwise.
LinkState PauseOrLose(NetworkGame& network);
// Whether the match stands still this frame: paused, or able to wait and
// silent for holdAfterSilenceSeconds.
bool MatchHeld(const NetworkGame& network);
// Seconds left of the pause's wait, rounded up.
int PauseSecondsLeft(const NetworkGame& network);

// Ends the match's connection: between two games that can wait for each
// other, a leave notice goes first, so that the other side ends at once.
// Closes the host's port too, removing the router's mapping.
// `leaving` false closes the connection alone (a lost one, before a pause).
void CloseGameConnection(NetworkGame& network, bool leaving = true);


#pragma once
// After the meeting point's Meet: the race for the match's connection
// (docs/meeting-wire.md, "After Meet").
//
// Both sides dial the other at once: from the port their connection to the
// meeting point uses, to the address the meeting point saw the other come
// from, so that the two connection requests cross in the two NATs (a
// simultaneous open); and to each local address the other reported, for two
// players behind one router. A request that the other side's NAT answers
// with a reset is tried again, a few times a second, while the direct way
// is open. Without a direct connection after a few seconds, each side also
// asks the meeting point to relay it, under the Meet's ticket.
//
// The guest decides: the first connection that comes up on its side is the
// match's, and it speaks first on it (the handshake). The host takes the
// connection on which the guest's first bytes arrive, whichever way it came,
// and closes the rest; a connection that comes up on the host's side only
// (the guest has already chosen another) carries nothing and is dropped.
//
// Threads: main thread only; nothing here waits.
#include "game/network/MeetRelayDial.h"

#include "meet/MeetWire.h"

#include "klyx/net/NetAddress.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace KLYX {
class PendingConnect;
class TCPClient;
}  // namespace KLYX

enum class RendezvousRole { Host, Guest };
enum class MatchRoute { Direct, Relayed };

struct RendezvousLimits {
    double directSeconds = 3.0;    // before the relay is asked for
    double wholeSeconds = 20.0;    // from Meet to a connection, or the join fails
    double redialSeconds = 0.25;   // after a direct request was answered with a reset
};

class Rendezvous {
public:
    // `controlPort`: the local port of this side's connection to the meeting
    // point, which stays open meanwhile; `meetingPoint`: where that
    // connection went, for the relay. `now` is a counter of `frequency`
    // ticks a second.
    Rendezvous(RendezvousRole role, const MeetMessage& meet, uint16_t controlPort,
               const KLYX::NetAddress& meetingPoint, uint64_t now, uint64_t frequency,
               const RendezvousLimits& limits = {});
    Rendezvous(const Rendezvous&) = delete;
    Rendezvous& operator=(const Rendezvous&) = delete;
    // Closes whatever was not taken.
    ~Rendezvous();

    enum class Outcome { Pending, Won, Failed };
    // Moves every attempt on, without waiting.
    Outcome Tend(uint64_t now);
    // Host: a connection that came to the game port meanwhile, taken as one
    // more way the guest may have come (a player on the same network).
    void Offer(KLYX::TCPClient* connection);
    // Once Won: the match's connection, which the caller then owns, and how
    // it came.
    KLYX::TCPClient* TakeWinner();
    MatchRoute Route() const { return route; }
    // Where the two find each other again after a lost connection, whichever
    // way they first met: through the meeting point, by the same ticket.
    const MeetRoute& WayBack() const { return wayBack; }

private:
    struct Dial {
        KLYX::PendingConnect* attempt = nullptr;
        KLYX::NetAddress to;
        uint16_t from = 0;        // 0: a port of the system's choice
        uint64_t redialAt = 0;    // a simultaneous open that failed starts again then
    };
    struct Candidate {
        KLYX::TCPClient* connection = nullptr;
        MatchRoute route = MatchRoute::Direct;
    };

    uint64_t Ticks(double seconds) const;
    void TendDials(uint64_t now);
    void TendRelay();
    void Consider(KLYX::TCPClient* connection, MatchRoute route);
    void PickSpokenCandidate();
    void Win(KLYX::TCPClient* connection, MatchRoute route);
    void CloseAll();
    bool AnythingLeft() const;

    RendezvousRole role;
    MeetRoute wayBack;
    uint64_t frequency;
    uint64_t started;
    RendezvousLimits limits;
    std::vector<Dial> dials;
    std::vector<Candidate> candidates;  // host: up, not yet spoken on
    std::unique_ptr<MeetRelayDial> relay;
    bool relayAsked = false;
    bool relayOver = false;  // refused, failed, or taken
    KLYX::TCPClient* winner = nullptr;
    bool won = false;
    MatchRoute route = MatchRoute::Direct;
    bool failed = false;
};
